// The memory group tree, the group name dialog and the group chooser (see
// memorytree.h).
#include "memorytree.h"

#include <algorithm>
#include <cstring>

#include "k418windowdata.h"
#include "memoryitemedit.h"
#include "mybitmap.h"
#include "memorylook.h"
#include "mybutton.h"
#include "mydrawing.h"
#include "myedit.h"
#include "mylabel.h"
#include "myregistry.h"
#include "mystyles.h"
#include "mytreeview.h"
#include "texttable.h"

namespace {

using memlook::UseScheme;

// Shows a memory database's groups, and on request its memories, as a tree, and adds the dialogs
// that name a group and choose one. Each tree node owns a small heap record with a type (1 group,
// 0 memory) and a pointer into the database; OnNodeDeleted frees it. Two maps lead back from
// database objects to nodes, so that the listener calls can find what to update. Nodes of deleted
// memories wait in DeletedNodes with a null pointer, so RemoveDeletedNodes has to run before
// anything reads or sorts the records. Open groups, selection and the show-all state are kept in
// the registry between runs.
TMemoryNodeRecord* RecordOf(const TTreeNode* node) {
  return node ? reinterpret_cast<TMemoryNodeRecord*>(node->GetData()) : nullptr;
}

// The three 16 x 16 pictures the view tints: a closed group, an open one
// and a memory, each on the colour of its top-left pixel (transparent).
TmyBitmap32* DrawPicture(int kind) {
  auto* picture = new TmyBitmap32(16, 16);
  HDC dc = picture->GetDC();
  RECT all = {0, 0, 16, 16};
  // White fills the picture to its corner and so becomes the transparent colour; the shapes start
  // at x 1 and y 2 or further in, which leaves the top-left pixel white.
  HBRUSH key = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, key);
  DeleteObject(key);
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(60, 60, 60));
  HBRUSH body = CreateSolidBrush(kind == 1 ? RGB(200, 200, 200) : RGB(150, 150, 150));
  HGDIOBJ oldPen = SelectObject(dc, outline), oldBrush = SelectObject(dc, body);
  if (kind == 2) {
    // A memory: a tuning mark, a dot on a short stem.
    Ellipse(dc, 4, 2, 12, 10);
    MoveToEx(dc, 8, 10, nullptr);
    LineTo(dc, 8, 15);
  } else {
    // A group: a folder with its tab; the open one has its lid raised.
    Rectangle(dc, 1, 3, 7, 6);
    // Drawn after the tab, so the body covers the tab's lower edge.
    Rectangle(dc, 1, 5, 15, 14);
    if (kind == 1) {
      POINT lid[4] = {{3, 8}, {15, 8}, {13, 14}, {1, 14}};
      Polygon(dc, lid, 4);
    }
  }
  // The old objects go back in first: GDI does not delete a pen or brush that is still selected
  // into a DC.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(outline);
  DeleteObject(body);
  return picture;
}

// Negative, 0 or positive by the callsigns' narrow texts in the user's locale.
int CompareTexts(const TmyString& a, const TmyString& b) { return lstrcmpA(a.GetText(), b.GetText()); }

}  // namespace

// Groups come before memories. Groups go by name; memories without a callsign come first by
// frequency, then the named ones by text. The id settles ties, so equal names keep a fixed order.
// Both nodes need a live pointer, hence the purge of waiting nodes before a sort.
int CompareMemoryNodes(TTreeView* view, TTreeNode* a, TTreeNode* b) {
  (void)view;
  const TMemoryNodeRecord* ra = RecordOf(a);
  const TMemoryNodeRecord* rb = RecordOf(b);
  if (ra->type != rb->type) return ra->type == 1 ? -1 : 1;
  if (ra->type == 1) {
    const int order = CompareTexts(a->GetText(), b->GetText());
    if (order) return order;
    const uint32_t ia = ra->Folder()->GetId(), ib = rb->Folder()->GetId();
    // Compared rather than subtracted, as a difference of unsigned ids would wrap: 1 - 2 is a huge
    // number.
    return ia < ib ? -1 : ia > ib ? 1 : 0;
  }
  const TMemoryItem* ma = ra->Item();
  const TMemoryItem* mb = rb->Item();
  const bool ca = ma->Data.callsign[0] != 0, cb = mb->Data.callsign[0] != 0;
  if (ca != cb) return ca ? 1 : -1;
  if (!ca) {
    // By number and not by the shown text, which would put "14.200000 MHz" ahead of "7.100000
    // MHz".
    if (ma->Data.frequency != mb->Data.frequency) return ma->Data.frequency < mb->Data.frequency ? -1 : 1;
  } else if (const int order = CompareTexts(a->GetText(), b->GetText())) {
    return order;
  }
  return ma->Data.id < mb->Data.id ? -1 : ma->Data.id > mb->Data.id ? 1 : 0;
}

// ---- the tree pane ---------------------------------------------------------------

TMemoryTreeView::TMemoryTreeView(TMemory* memory, TmyString keyPath, DWORD style, DWORD exStyle, int x, int y,
                                 int width, int height, HWND parent)
    : TmyComponent("", style, exStyle, x, y, width, height, parent), KeyPath(keyPath) {
  RegisterTypeId(this, 0, "MemoryTreeView");
  if (memory) memory->AddListener(this);
  for (int i = 0; i < 3; ++i) Bitmaps[i] = DrawPicture(i);
  View = new TTreeView(handle, 0, 0, width, height);
  View->SetBitmaps(Bitmaps[0], Bitmaps[1], Bitmaps[2]);
  // Bound before the first node exists, because the node records are freed in this handler.
  View->OnNodeDeleted.Bind(&TMemoryTreeView::OnNodeDeleted, this);
  View->OnSelectionChanged.Bind(&TMemoryTreeView::OnNodeSelected, this);
  struct Button { Tmy_Btn2** member; unsigned text; int width; };
  int bx = 5;
  for (const Button& b : {Button{&NewButton, 562, 70}, Button{&EditButton, 433, 60}, Button{&DeleteButton, 434, 60},
                          Button{&ShowAllButton, 563, 60}}) {
    *b.member = new Tmy_Btn2(TableText(b.text), this, bx, 0, b.width, kButtonHeight);
    UseScheme(*b.member, "Buttons");
    (*b.member)->OnClick.Bind(&TMemoryTreeView::OnButtonClick, this);
    bx += b.width;
  }
  // Alone in its group and allowed to be up, so it works as a toggle.
  ShowAllButton->SetGroup(0x4E00);
  ShowAllButton->SetAllowAllUp(1);
  EditButton->SetEnabled(false);
  DeleteButton->SetEnabled(false);

  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  // Without a stored key the members keep their initial values and the tree starts from those.
  if (key.OpenKey(KeyPath, 0, KEY_ALL_ACCESS)) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.GetKey(), "Expanded", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size >= 4) {
      // Rounded up so that the buffer holds every byte of an odd size: 10 bytes get room for 3
      // ids, and the resize below keeps the 2 whole ones.
      std::vector<uint32_t> ids((size + 3) / 4, 0);
      DWORD got = size;
      if (RegQueryValueExA(key.GetKey(), "Expanded", nullptr, &type, reinterpret_cast<BYTE*>(ids.data()), &got) ==
          ERROR_SUCCESS) {
        ids.resize(got / 4);
        ExpandedIds = ids;
      }
    }
    // The default of -1 becomes the id 4294967295, which stands for no stored selection.
    SelectedId = static_cast<uint32_t>(key.ReadInteger("SelectedId", -1));
    SelectedType = key.ReadInteger("SelectedType", 1);
    // Has to be set before Rebuild, since AddFolderNode asks this button whether to add the
    // memories.
    ShowAllButton->SetDown(key.ReadInteger("ShowAll", 0) ? 1 : 0, 0);
  }
  DoOnResize();
  Rebuild();
  SortAll();
  // The stored ids have done their work in the first build; SaveSettings gathers a new list from
  // the view.
  ExpandedIds.clear();
  Invalidate();
}

TMemoryTreeView::~TMemoryTreeView() {
  // Must come first: it reads the open groups and the selection from the view that is deleted
  // next.
  SaveSettings();
  // The view's nodes go first, while the records they point at still live.
  delete View;
  View = nullptr;
  // After the view, which was given these pictures to draw with.
  for (TmyBitmap32*& b : Bitmaps) {
    delete b;
    b = nullptr;
  }
}

// Goes below closed groups too, so a group left open inside a closed one is remembered. Memory
// nodes are passed over.
void TMemoryTreeView::CollectExpanded(TTreeNode* node) {
  for (; node; node = node->GetNextSibling()) {
    TMemoryNodeRecord* record = RecordOf(node);
    if (!record || record->type != 1) continue;
    if (node->IsExpanded()) ExpandedIds.push_back(record->Folder()->GetId());
    CollectExpanded(node->GetFirstChild());
  }
}

void TMemoryTreeView::SaveSettings() {
  RemoveDeletedNodes();
  ExpandedIds.clear();
  if (View) CollectExpanded(View->GetFirstRoot());
  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  if (!key.OpenKey(KeyPath, 1, KEY_ALL_ACCESS)) return;
  // An empty list removes the value, so that the old ids do not come back at the next start.
  if (ExpandedIds.empty()) key.DeleteValue("Expanded");
  else key.WriteBinary("Expanded", ExpandedIds.data(), static_cast<unsigned>(ExpandedIds.size() * 4), REG_BINARY);
  TMemoryNodeRecord* selected = GetSelection();
  if (selected && selected->type == 1) {
    key.WriteInteger("SelectedId", static_cast<int>(selected->Folder()->GetId()));
    key.WriteInteger("SelectedType", 1);
  } else if (selected) {
    key.WriteInteger("SelectedId", static_cast<int>(selected->Item()->Data.id));
    key.WriteInteger("SelectedType", 0);
  } else {
    // With both values gone the next start reads the defaults and selects nothing from here.
    key.DeleteValue("SelectedId");
    key.DeleteValue("SelectedType");
  }
  key.WriteInteger("ShowAll", ShowAllButton->IsDown() ? 1 : 0);
}

void TMemoryTreeView::DoOnResize() {
  TmyComponent::DoOnResize();
  // There is nothing to lay out before the constructor has made the view or after the destructor
  // has cleared it.
  if (!View) return;
  const int w = GetWidth(), h = GetHeight();
  if (ButtonsVisible) {
    // The buttons take their height and 5 pixels above and below. The lower bound of 0 keeps a
    // very small pane from giving the view a negative height.
    const int viewHeight = std::max(0, h - kButtonHeight - 10);
    View->SetBounds(0, 0, w, viewHeight);
    for (Tmy_Btn2* b : {NewButton, EditButton, DeleteButton, ShowAllButton})
      b->Move(b->GetLeft(), viewHeight + 5);
  } else {
    View->SetBounds(0, 0, w, h);
  }
}

void TMemoryTreeView::SetButtonsVisible(bool visible) {
  if (visible == ButtonsVisible) return;
  ButtonsVisible = visible;
  for (Tmy_Btn2* b : {NewButton, EditButton, DeleteButton, ShowAllButton}) b->SetVisible(visible);
  DoOnResize();
}

// Waiting nodes go first, so the record returned does not carry the null pointer of a deleted
// memory. The record belongs to its node and lasts only as long as that; null means no selection.
TMemoryNodeRecord* TMemoryTreeView::GetSelection() {
  RemoveDeletedNodes();
  return View ? RecordOf(View->GetSelected()) : nullptr;
}

TTreeNode* TMemoryTreeView::FindFolderNode(TMemoryFolder* folder) const {
  auto it = FolderNodes.find(folder);
  return it == FolderNodes.end() ? nullptr : it->second;
}

TTreeNode* TMemoryTreeView::FindItemNode(TMemoryItem* item) const {
  auto it = ItemNodes.find(item);
  return it == ItemNodes.end() ? nullptr : it->second;
}

void TMemoryTreeView::SelectFolder(TMemoryFolder* folder) {
  if (TTreeNode* node = FindFolderNode(folder)) View->SetSelected(node);
}

// DeletedNodes must be emptied as well, or a later purge would hand the view nodes it no longer
// has. Nothing is sorted here; the constructor calls SortAll afterwards.
void TMemoryTreeView::Rebuild() {
  DeletedNodes.clear();  // the view's nodes all go
  View->Clear();
  FolderNodes.clear();
  ItemNodes.clear();
  if (TMemory* memory = GetMemory()) AddFolderNode(nullptr, memory->GetRoot());
  if (TTreeNode* root = View->GetFirstRoot()) root->SetExpanded(true);
}

// Adds a group and, by calling itself, all groups below it. ExpandedIds and the stored selection
// are applied on the way, so they must be loaded before the call.
TTreeNode* TMemoryTreeView::AddFolderNode(TTreeNode* parent, TMemoryFolder* folder) {
  auto* record = new TMemoryNodeRecord{1, folder};
  TTreeNode* node = View->AddChild(parent, folder->GetName(), reinterpret_cast<uintptr_t>(record));
  FolderNodes[folder] = node;
  if (std::find(ExpandedIds.begin(), ExpandedIds.end(), folder->GetId()) != ExpandedIds.end()) node->SetExpanded(true);
  // The type is checked along with the id, so that a memory's stored id does not select a group
  // with the same number.
  if (SelectedType == 1 && folder->GetId() == SelectedId) View->SetSelected(node);
  for (int i = 0; i < folder->GetFolderCount(); ++i) AddFolderNode(node, folder->GetFolder(i));
  if (ShowAllButton->IsDown())
    for (int i = 0; i < folder->GetItemCount(); ++i) {
      TTreeNode* itemNode = AddItemNode(node, folder->GetItem(i));
      if (SelectedType == 0 && folder->GetItem(i)->Data.id == SelectedId) View->SetSelected(itemNode);
    }
  return node;
}

// A memory without a callsign shows its frequency: 7100000 becomes "7.100000 MHz".
TmyString TMemoryTreeView::GetItemNodeText(const TMemoryItem* item) {
  if (item->Data.callsign[0]) return item->GetCallsign();
  TmyString text;
  text.Format("%.6f MHz", static_cast<double>(item->Data.frequency) * 1e-6);
  return text;
}

// Does not look for an existing node: a second call for the same memory would add a second node
// and redirect the map to it.
TTreeNode* TMemoryTreeView::AddItemNode(TTreeNode* parent, TMemoryItem* item) {
  auto* record = new TMemoryNodeRecord{0, item};
  TTreeNode* node = View->AddChild(parent, GetItemNodeText(item), reinterpret_cast<uintptr_t>(record));
  node->SetItemIcon(1);
  ItemNodes[item] = node;
  return node;
}

void TMemoryTreeView::AddItemNodes(TTreeNode* node) {
  TMemoryNodeRecord* record = RecordOf(node);
  if (!record || record->type != 1) return;
  // Counted before anything is added, so the loop covers only the nodes that were there. The
  // memories are expected to be absent, as they are when show-all has just been pressed.
  const int existing = node->GetChildCount();
  for (int i = 0; i < existing; ++i) AddItemNodes(node->GetChild(i));
  TMemoryFolder* folder = record->Folder();
  for (int i = 0; i < folder->GetItemCount(); ++i) AddItemNode(node, folder->GetItem(i));
}

void TMemoryTreeView::RemoveItemNodes(TTreeNode* node) {
  // Every memory node below, removed in one pass of the view.
  std::vector<TTreeNode*> nodes;
  // A list of groups still to visit takes the place of recursion. Nodes are only collected during
  // the walk, so the child indexes stay valid until the single deletion at the end. Waiting nodes
  // must be purged beforehand, or they would be deleted twice.
  std::vector<TTreeNode*> groups = {node};
  while (!groups.empty()) {
    TTreeNode* group = groups.back();
    groups.pop_back();
    for (int i = group->GetChildCount() - 1; i >= 0; --i) {
      TTreeNode* child = group->GetChild(i);
      if (RecordOf(child)->type == 1) groups.push_back(child);
      else nodes.push_back(child);
    }
  }
  View->DeleteNodes(nodes.data(), static_cast<int>(nodes.size()));
}

void TMemoryTreeView::RemoveDeletedNodes() {
  if (DeletedNodes.empty() || !View) return;
  std::vector<TTreeNode*> nodes;
  // Taken out of the member before the deletion, so a nested call, such as a selection handler
  // asking GetSelection, finds an empty list and does not delete the same nodes again.
  nodes.swap(DeletedNodes);
  View->DeleteNodes(nodes.data(), static_cast<int>(nodes.size()));
}

void TMemoryTreeView::SortChildren(TTreeNode* node, bool recursive) {
  // Null is accepted, so an empty tree can be sorted without a test by the caller.
  if (node) node->SortChildren(recursive, CompareMemoryNodes);
}

void TMemoryTreeView::SortAll() { SortChildren(View->GetFirstRoot(), true); }

// Null means nothing is selected: all three buttons go off and OnSelect still gets its call, with
// a null record. The root, at level 0, takes new groups but cannot be renamed or deleted.
void TMemoryTreeView::OnNodeSelected(TmyControl* sender, TTreeNode* node) {
  (void)sender;
  TMemoryNodeRecord* record = RecordOf(node);
  const bool group = record && record->type == 1;
  NewButton->SetEnabled(group);
  EditButton->SetEnabled(group && node->GetLevel() > 0);
  DeleteButton->SetEnabled(group && node->GetLevel() > 0);
  OnSelect.Invoke(this, record);
}

// Runs for a node that leaves the view and is where its record is deleted. The pointer serves only
// as a map key and is not followed, so it may belong to a group already gone. An entry is erased
// only if it still names this node.
void TMemoryTreeView::OnNodeDeleted(TmyControl* sender, TTreeNode* node) {
  (void)sender;
  TMemoryNodeRecord* record = RecordOf(node);
  if (!record) return;
  if (record->type == 1) {
    auto it = FolderNodes.find(record->Folder());
    if (it != FolderNodes.end() && it->second == node) FolderNodes.erase(it);
  } else {
    auto it = ItemNodes.find(record->Item());
    if (it != ItemNodes.end() && it->second == node) ItemNodes.erase(it);
  }
  delete record;
}

// With show-all off there are no memory nodes to keep up, so nothing is added. Otherwise only the
// group concerned is sorted, not the whole tree.
void TMemoryTreeView::OnItemAdded(TMemoryItem* item) {
  RemoveDeletedNodes();
  if (!ShowAllButton->IsDown()) return;
  if (TTreeNode* parent = FindFolderNode(item->GetFolder())) {
    AddItemNode(parent, item);
    SortChildren(parent, false);
  }
}

void TMemoryTreeView::OnItemChanged(TMemoryItem* item) {
  RemoveDeletedNodes();
  if (!ShowAllButton->IsDown()) return;
  if (TTreeNode* node = FindItemNode(item)) {
    node->SetText(GetItemNodeText(item));
    // A new callsign or frequency can change the memory's place in its group.
    SortChildren(node->GetParent(), false);
  }
}

void TMemoryTreeView::OnItemDeleted(TMemoryItem* item) {
  if (!ShowAllButton->IsDown()) return;
  // A removal leaves the others in order: nothing is sorted. The node
  // waits for the end of the database's call, so that a group of many
  // memories leaves the view in one pass rather than one layout each.
  auto it = ItemNodes.find(item);
  if (it == ItemNodes.end()) return;
  TTreeNode* node = it->second;
  // Leaves the map at once, so that no lookup finds the node while it waits; the null pointer
  // likewise keeps it from leading to the deleted memory.
  ItemNodes.erase(it);
  RecordOf(node)->pointer = nullptr;
  DeletedNodes.push_back(node);
}

void TMemoryTreeView::OnFolderContentChanged(TMemoryFolder* folder) {
  (void)folder;
  // One of the points where the nodes queued by OnItemDeleted leave the view together.
  RemoveDeletedNodes();
}

void TMemoryTreeView::OnFolderDeleted(TMemoryFolder* folder) {
  (void)folder;
  RemoveDeletedNodes();
}

void TMemoryTreeView::OnMemoryModified(TMemory* memory) {
  (void)memory;
  RemoveDeletedNodes();
}

void TMemoryTreeView::OnMemoryLoaded(TMemory* memory) { (void)memory; }

void TMemoryTreeView::OnButtonClick(TmyControl* sender) {
  RemoveDeletedNodes();
  if (sender == ShowAllButton) {
    TTreeNode* root = View->GetFirstRoot();
    if (!root) return;
    // The button already has its new state here: down means the memories have just been asked for.
    if (ShowAllButton->IsDown()) AddItemNodes(root);
    else RemoveItemNodes(root);
    SortAll();
  } else if (sender == NewButton) {
    NewGroup();
  } else if (sender == EditButton) {
    EditGroup();
  } else if (sender == DeleteButton) {
    DeleteGroup();
  }
}

// The new node is made here, by the same steps as in AddFolderNode, then sorted into place and
// selected. A refused creation leaves the tree as it was.
void TMemoryTreeView::NewGroup() {
  TMemoryNodeRecord* selected = GetSelection();
  TMemory* memory = GetMemory();
  if (!selected || selected->type != 1 || !memory) return;
  TMemoryFolder* parent = selected->Folder();
  TTreeNode* parentNode = View->GetSelected();
  TmyString name;
  HWND owner = GetTopLevelWindow() ? GetTopLevelWindow()->GetHandle() : nullptr;
  // In this dialog 2 means OK and 1 means cancel, the reverse of the other two memory dialogs.
  if (TFolderEditWindow::Run(nullptr, parent, TableText(564), owner, &name) != 2) return;
  TMemoryFolder* folder = memory->CreateFolder(parent, name, true);
  if (!folder) return;
  auto* record = new TMemoryNodeRecord{1, folder};
  TTreeNode* node = View->AddChild(parentNode, folder->GetName(), reinterpret_cast<uintptr_t>(record));
  FolderNodes[folder] = node;
  SortChildren(parentNode, false);
  View->SetSelected(node);
}

void TMemoryTreeView::EditGroup() {
  TTreeNode* node = View->GetSelected();
  TMemoryNodeRecord* selected = RecordOf(node);
  TMemory* memory = GetMemory();
  if (!selected || selected->type != 1 || node->GetLevel() == 0 || !memory) return;
  TMemoryFolder* folder = selected->Folder();
  TmyString name;
  HWND owner = GetTopLevelWindow() ? GetTopLevelWindow()->GetHandle() : nullptr;
  // The group itself is passed along so that its own present name does not count as a clash.
  if (TFolderEditWindow::Run(folder, folder->GetParent(), TableText(565), owner, &name) != 2) return;
  // The node's text changes only once the database has accepted the name, so the two stay alike.
  if (!memory->RenameFolder(folder, name)) return;
  node->SetText(name);
  SortChildren(node->GetParent(), false);
}

void TMemoryTreeView::DeleteGroup() {
  TTreeNode* node = View->GetSelected();
  TMemoryNodeRecord* selected = RecordOf(node);
  TMemory* memory = GetMemory();
  if (!selected || selected->type != 1 || node->GetLevel() == 0 || !memory) return;
  if (MessageBox(TableText(566), MB_YESNOCANCEL | MB_ICONQUESTION, TableText(557)) != IDYES) return;
  // The database goes first. Its listener calls may purge memory nodes meanwhile, but the group's
  // node stays until the next line, which takes the nodes below it along. No and Cancel both leave
  // the group alone.
  memory->DeleteFolder(selected->Folder());
  node->Delete();
}

// ---- the group name dialog ---------------------------------------------------------

TFolderEditWindow::TFolderEditWindow(TMemoryFolder* group, TMemoryFolder* parent, TmyString title, HWND owner)
    : TmyComponent(title.GetText(), WS_POPUP | WS_DLGFRAME | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                   WS_EX_NOPARENTNOTIFY, -1, -1, 315, 105, owner),
      Group(group), Parent(parent) {
  // Run still reads the name after the modal loop has ended, so the object must outlive its
  // window.
  deleteWhenDestroyed = false;
  Font = memlook::StartWindow(this, nullptr);
  SetClientSize(308, 80);
  Label = new Tmy_Label(TableText(567), this, 15, 20, 0, 0);
  Edit = new Tmy_Edit(this, Label->GetRight() + 10, 0, 250, 20, 0x41);
  // Centres the 20-pixel edit on the label: a label 14 high puts it 3 pixels above the label's
  // top.
  Edit->Move(Edit->GetLeft(), Label->GetTop() + (Label->GetBoundsHeight() - 20) / 2);
  UseScheme(Edit, "Edits");
  Edit->SetMaxLength(32);
  if (group) Edit->SetText(group->GetName());
  CancelButton = new Tmy_Btn2(TableText(14), this, Edit->GetRight() - 60, Edit->GetBottom() + 10, 60, 20);
  OkButton = new Tmy_Btn2(TableText(98), this, CancelButton->GetLeft() - 60, CancelButton->GetTop(), 60, 20);
  UseScheme(OkButton, "Buttons");
  UseScheme(CancelButton, "Buttons");
  OkButton->OnClick.Bind(&TFolderEditWindow::OnOkClick, this);
  CancelButton->OnClick.Bind(&TFolderEditWindow::OnCancelClick, this);
  CenterOnMonitor();
}

TFolderEditWindow::~TFolderEditWindow() {
  if (Font) DeleteObject(Font);
}

// Returns 2 for OK and 1 for cancel. The name is filled in either way, so the caller has to look
// at the result before using it.
int TFolderEditWindow::Run(TMemoryFolder* group, TMemoryFolder* parent, TmyString title, HWND owner,
                           TmyString* name) {
  auto* dialog = new TFolderEditWindow(group, parent, title, owner);
  dialog->PostUserMessage(kMemoryDialogHookMessage, 0, 0);
  const int result = dialog->ShowModal(owner);
  if (name) *name = dialog->GetName();
  delete dialog;
  return result;
}

// Trimmed here for both the checks and the caller, so the name that was checked is the one
// returned: " Home " gives "Home".
TmyString TFolderEditWindow::GetName() const {
  TmyString name = Edit->GetText();
  name.Trim();
  return name;
}

// Three checks in order: empty, unusable in a path, already taken. A failed one shows its message
// and returns, which leaves the dialog open with the text in place.
void TFolderEditWindow::OnOkClick(TmyControl* sender) {
  (void)sender;
  const TmyString name = GetName();
  if (!name.GetLength()) {
    MessageBox(TableText(568), MB_OK | MB_ICONINFORMATION, TableText(569));
    return;
  }
  // Paths join the names with "/": a name holding one would be read back
  // as two groups, and the panel and the scanner could not find it.
  if (!IsMemoryFolderNameUsable(name)) {
    MessageBox(kFolderNameSlashText, MB_OK | MB_ICONINFORMATION, TableText(569));
    return;
  }
  TMemoryFolder* clash = Parent ? Parent->FindSubFolder(name) : nullptr;
  // Finding the group itself is no clash, so OK without a change passes. For a new group Group is
  // null and any hit counts.
  if (clash && clash != Group) {
    MessageBox(TableText(570), MB_OK | MB_ICONINFORMATION, TableText(569));
    return;
  }
  EndModal(2);
}

void TFolderEditWindow::OnCancelClick(TmyControl* sender) {
  (void)sender;
  EndModal(1);
}

void TFolderEditWindow::DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) {
  TmyComponent::DoOnChildKeyDown(child, key, keyFlags);
  if (*key == VK_RETURN) OkButton->PerformClick();
  else if (*key == VK_ESCAPE) CancelButton->PerformClick();
}

void TFolderEditWindow::DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) {
  if (id == static_cast<int>(kMemoryDialogHookMessage)) RunMemoryDialogHook(this);
  else TmyComponent::DoOnUserMessage(id, wParam, lParam);
}

// ---- the group chooser --------------------------------------------------------------

TMemoryTreeWindow::TMemoryTreeWindow(TMemory* memory, TMemoryFolder* preselected, TmyString title, HWND owner,
                                     TK418windowData* data)
    : TmyComponent(title.GetText(), WS_POPUP | WS_DLGFRAME | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                   WS_EX_WINDOWEDGE | WS_EX_NOPARENTNOTIFY | WS_EX_DLGMODALFRAME, -1, -1, 410, 320, owner) {
  deleteWhenDestroyed = false;
  Font = memlook::StartWindow(this, owner);
  // A path of its own keeps the chooser's open groups and selection; the tree reads it when built
  // and writes it when destroyed.
  const TmyString key = (data ? data->SettingsKey : TmyString()) + "\\MemoryManager\\FolderDialog\\Tree";
  Tree = new TMemoryTreeView(memory, key, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 400, 270, handle);
  Tree->SetButtonsVisible(false);
  OkButton = new Tmy_Btn2(TableText(98), this, 0, 0, 60, TMemoryTreeView::kButtonHeight);
  CancelButton = new Tmy_Btn2(TableText(14), this, 0, 0, 60, TMemoryTreeView::kButtonHeight);
  UseScheme(OkButton, "Buttons");
  UseScheme(CancelButton, "Buttons");
  OkButton->OnClick.Bind(&TMemoryTreeWindow::OnOkClick, this);
  CancelButton->OnClick.Bind(&TMemoryTreeWindow::OnCancelClick, this);
  SetClientSize(400, 300);
  DoOnResize();
  CenterOnMonitor();
  // Comes after the tree has restored its stored selection and replaces it. Null, or a group the
  // tree does not have, leaves the stored one.
  if (preselected) Tree->SelectFolder(preselected);
}

TMemoryTreeWindow::~TMemoryTreeWindow() {
  if (Font) DeleteObject(Font);
}

void TMemoryTreeWindow::DoOnResize() {
  TmyComponent::DoOnResize();
  // A resize before the tree and the buttons are made has nothing to place; the constructor lays
  // them out once they exist.
  if (!Tree || !OkButton) return;
  const int w = GetWidth(), h = GetHeight();
  const int treeHeight = std::max(0, h - TMemoryTreeView::kButtonHeight - 10);
  Tree->SetBounds(0, 0, w, treeHeight);
  CancelButton->Move(w - 5 - CancelButton->GetBoundsWidth(), treeHeight + 5);
  OkButton->Move(CancelButton->GetLeft() - OkButton->GetBoundsWidth(), treeHeight + 5);
}

void TMemoryTreeWindow::OnOkClick(TmyControl* sender) {
  (void)sender;
  // Without a selection OK does nothing and the window stays open.
  if (Tree->GetSelection()) EndModal(1);
}

void TMemoryTreeWindow::OnCancelClick(TmyControl* sender) {
  (void)sender;
  EndModal(2);
}

void TMemoryTreeWindow::DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) {
  TmyComponent::DoOnChildKeyDown(child, key, keyFlags);
  if (*key == VK_RETURN) OkButton->PerformClick();
  else if (*key == VK_ESCAPE) CancelButton->PerformClick();
}

void TMemoryTreeWindow::DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) {
  if (id == static_cast<int>(kMemoryDialogHookMessage)) RunMemoryDialogHook(this);
  else TmyComponent::DoOnUserMessage(id, wParam, lParam);
}

// Null means the choice was cancelled. The group is read before the dialog is deleted, because the
// node record goes with the tree while the group itself belongs to the database.
TMemoryFolder* ChooseMemoryFolder(TMemory* memory, TMemoryFolder* preselected, TmyString title, HWND owner,
                                  TK418windowData* data) {
  auto* dialog = new TMemoryTreeWindow(memory, preselected, title, owner, data);
  dialog->PostUserMessage(kMemoryDialogHookMessage, 0, 0);
  const int result = dialog->ShowModal(owner);
  TMemoryFolder* chosen = nullptr;
  if (result == 1)
    if (TMemoryNodeRecord* record = dialog->GetTree()->GetSelection()) chosen = record->Folder();
  delete dialog;
  return chosen;
}
