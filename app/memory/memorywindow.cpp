// The memory manager window and its item list (see memorywindow.h).
#include "memorywindow.h"

#include <algorithm>
#include <cstring>

#include "k418windowdata.h"
#include "memoryitemedit.h"
#include "memorylook.h"
#include "mybutton.h"
#include "mydrawing.h"
#include "mymenu.h"
#include "myscrollbar.h"
#include "myregistry.h"
#include "mysplitter.h"
#include "mystringgrid.h"
#include "mystyles.h"
#include "texttable.h"

namespace {

using memlook::UseScheme;

// Client pixels. The same client size serves as the opening size and as the smallest size WndProc
// allows.
constexpr int kButtonHeight = 20;
constexpr int kClientWidth = 700, kClientHeight = 300;

// caption is a text table number that is resolved through TableText when the grid is built. The
// array index is the grid column and also the column number given to CompareMemoryItems and
// CellText, so a new order here must be matched in both.
struct Column { unsigned caption; int width; int align; };
constexpr Column kColumns[6] = {{399, 100, 0x42}, {443, 80, 0x42}, {417, 60, 0x44},
                                {418, 100, 0x44}, {554, 110, 0x41}, {396, 200, 0x41}};
struct Button { unsigned caption; int width; };
constexpr Button kButtons[6] = {{552, 100}, {433, 60}, {434, 60}, {230, 60}, {551, 60}, {553, 60}};
// These values index both kButtons and TMemoryContent::Buttons, so their order must match the rows
// of kButtons.
enum { kNew, kEdit, kDelete, kCopy, kMove, kTune };

// A pop-up window that leaves its position to the system lands at the
// screen's origin, over the main window's menu. Without a stored placement
// it opens over its owner instead: just inside the owner's client area (the
// menu and caption stay in view), moved back onto the owner's monitor when
// it would run past the work area's right or bottom edge.
void PlaceOverOwner(HWND window, HWND owner) {
  // Without a live owner there is nothing to place against, and the window keeps its present
  // position.
  if (!owner || !IsWindow(owner)) return;
  POINT origin = {0, 0};
  ClientToScreen(owner, &origin);
  const int step = GetSystemMetrics(SM_CYCAPTION);
  RECT r;
  // The rectangle supplies the size alone; its position is discarded.
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int x = origin.x + step, y = origin.y + step;
  MONITORINFO info = {};
  // GetMonitorInfoA rejects a structure whose cbSize is not set.
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT& work = info.rcWork;
    // min pulls the window back from the right edge, then max lets the left edge win when the
    // window is wider than the work area. With a work area from 0 to 1920, a width of 700 and x =
    // 1500, the result is 1220.
    x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
    y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
  }
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Code units compared with A to Z folded, over at most `units`.
int CompareUnits(const uint16_t* a, const uint16_t* b, int units) {
  // Both copies hold 64 units, so a caller must not pass more. The callsign comparison passes 32
  // and the description comparison 64.
  uint16_t x[64], y[64];
  std::memcpy(x, a, static_cast<size_t>(units) * 2);
  std::memcpy(y, b, static_cast<size_t>(units) * 2);
  for (int i = 0; i < units; ++i) {
    uint16_t p = x[i], q = y[i];
    // Just the plain letters are folded, for example 97 to 65. Other units compare by their
    // numeric value.
    if (p >= 'a' && p <= 'z') p = static_cast<uint16_t>(p - 32);
    if (q >= 'a' && q <= 'z') q = static_cast<uint16_t>(q - 32);
    if (p != q) return p < q ? -1 : 1;
    // Equal units that are both zero end the text early. A text that fills its whole field needs
    // no terminator, because the loop stops at units.
    if (!p) return 0;
  }
  return 0;
}

// Both strings must end in a zero, as no length is passed. The unsigned cast puts bytes above 127
// after the plain characters even where char is signed.
int CompareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char p = *a, q = *b;
    if (p >= 'a' && p <= 'z') p = static_cast<char>(p - 32);
    if (q >= 'a' && q <= 'z') q = static_cast<char>(q - 32);
    if (p != q) return static_cast<unsigned char>(p) < static_cast<unsigned char>(q) ? -1 : 1;
    if (!p) return 0;
  }
}

// Callsigns break a tie between equal frequencies. CompareMemoryItems also falls back on this
// order when the chosen column does not decide.
int FrequencyOrder(const TMemoryItem* a, const TMemoryItem* b) {
  if (a->Data.frequency != b->Data.frequency) return a->Data.frequency < b->Data.frequency ? -1 : 1;
  return CompareUnits(a->Data.callsign, b->Data.callsign, 32);
}

// Dialogs get the top-level window as owner, since this control is itself a child window. The
// result is null when there is no top-level control.
HWND OwnerOf(TmyControl* control) {
  TmyControl* top = control->GetTopLevelWindow();
  return top ? top->GetHandle() : nullptr;
}

// The 64-bit argument matters: narrowing a large difference to int could change its sign or turn
// it into zero.
int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// A squelch key: the threshold when its bit is set, else -10000.
int64_t SquelchKey(const TMemoryItemData& d, int which) {
  // Each threshold has its own bit: 2 for level, 4 for noise, 8 for voice. An unset one gets a key
  // below the usual thresholds and so comes first in ascending order.
  switch (which) {
    case 0: return (d.squelchFlags & 2) ? d.levelSquelch : -10000;
    case 1: return (d.squelchFlags & 4) ? d.noiseSquelch : -10000;
    default: return (d.squelchFlags & 8) ? d.voiceSquelch : -10000;
  }
}

// The list's quicksort (middle pivot); descending swaps the comparisons.
void QuickSortItems(TmyList& list, int lo, int hi, int column, bool ascending) {
  // Negating the result reverses the tie-breaks as well, so a descending list is the mirror of the
  // ascending order.
  auto cmp = [&](int i, const TMemoryItem* pivot) {
    const int c = CompareMemoryItems(static_cast<TMemoryItem*>(list.GetItem(static_cast<unsigned>(i))), pivot, column);
    return ascending ? c : -c;
  };
  // The left part is sorted by recursion and the right part by going round this loop again with a
  // new lo.
  while (lo < hi) {
    // The pivot is kept as a pointer to the item, not as an index, so swaps cannot change what the
    // others are compared with.
    const TMemoryItem* pivot = static_cast<TMemoryItem*>(list.GetItem(static_cast<unsigned>((lo + hi) / 2)));
    int i = lo, j = hi;
    do {
      while (cmp(i, pivot) < 0) ++i;
      while (cmp(j, pivot) > 0) --j;
      // Items equal to the pivot are swapped too, which moves both indexes on and ends the loop.
      // Sorting 3, 1, 2 takes 1 as pivot and swaps it with 3, giving 1, 3, 2; the right part 3, 2
      // is then swapped into 1, 2, 3. Equal items may change places.
      if (i <= j) {
        list.Swap(static_cast<unsigned>(i), static_cast<unsigned>(j));
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) QuickSortItems(list, lo, j, column, ascending);
    lo = i;
  }
}

}  // namespace

// Returns a negative number, zero or a positive number in ascending order. For bandwidth, mode and
// squelch, an item without the value comes before one that has it. Column 0 and unknown columns
// use the frequency order.
int CompareMemoryItems(const TMemoryItem* a, const TMemoryItem* b, int column) {
  const TMemoryItemData& x = a->Data;
  const TMemoryItemData& y = b->Data;
  switch (column) {
    case 1: {
      const bool hx = x.flags & kMemoryHasBandwidth, hy = y.flags & kMemoryHasBandwidth;
      if (hx != hy) return hx ? 1 : -1;
      // Widening before the subtraction keeps the difference from wrapping around.
      if (hx && x.bandwidth != y.bandwidth) return Sign(static_cast<int64_t>(x.bandwidth) - y.bandwidth);
      return FrequencyOrder(a, b);
    }
    case 2: {
      const bool hx = x.flags & kMemoryHasMode, hy = y.flags & kMemoryHasMode;
      if (hx != hy) return hx ? 1 : -1;
      if (hx) {
        // Codes without a name ("?") come after every named one.
        const bool nx = x.mode < kMemoryModeNameCount, ny = y.mode < kMemoryModeNameCount;
        if (nx != ny) return nx ? -1 : 1;
        // Names are compared, not codes, so the order matches the text the user sees. Two codes
        // with the same text fall through to the frequency.
        if (const int c = CompareNames(MemoryModeName(x.mode), MemoryModeName(y.mode))) return c;
      }
      return FrequencyOrder(a, b);
    }
    case 3: {
      // Level decides first, then noise, then voice; the first difference ends the comparison.
      const bool hx = x.flags & kMemoryHasSquelch, hy = y.flags & kMemoryHasSquelch;
      if (hx != hy) return hx ? 1 : -1;
      if (hx)
        for (int k = 0; k < 3; ++k)
          if (const int c = Sign(SquelchKey(x, k) - SquelchKey(y, k))) return c;
      return FrequencyOrder(a, b);
    }
    case 4: {
      if (const int c = CompareUnits(x.callsign, y.callsign, 32)) return c;
      // The callsigns are already equal here, so the frequency is all that is left to compare.
      return x.frequency < y.frequency ? -1 : x.frequency > y.frequency ? 1 : 0;
    }
    case 5: {
      if (const int c = CompareUnits(x.description, y.description, 64)) return c;
      return FrequencyOrder(a, b);
    }
    default:
      return FrequencyOrder(a, b);
  }
}

// ---- the item list ---------------------------------------------------------------

TMemoryContent::TMemoryContent(TMemory* memory, DWORD style, DWORD exStyle, int x, int y, int width, int height,
                               HWND parent, TK418windowData* data)
    : TmyComponent("", style, exStyle, x, y, width, height, parent), Data(data), Memory(memory) {
  RegisterTypeId(this, 0, "MemoryContent");
  // The grid starts with a single row, row 0, which holds the captions. Items[i] is shown in row i
  // + 1, and the row arithmetic in this class rests on that.
  Grid = new TmyStringGrid(this, 0, 0, width, height, 6, 1, 100, 0, 1, 0, 1);
  UseScheme(Grid, "String lists");
  for (Tmy_ScrollBar* bar : {Grid->GetHorzScrollBar(), Grid->GetVertScrollBar()}) {
    // A grid may have no bar in one direction, and a bar may lack one of its buttons; both are
    // passed over.
    if (!bar) continue;
    UseScheme(bar, "Panel");
    for (int i = 0; i < 3; ++i)
      if (Tmy_Btn2* button = bar->GetButton(i)) UseScheme(button, "Scroll bar buttons");
  }
  Grid->SetRowHeight(16);
  for (int c = 0; c < 6; ++c) {
    Grid->SetColumnWidth(static_cast<unsigned>(c), kColumns[c].width);
    Grid->SetColumnAlign(static_cast<unsigned>(c), kColumns[c].align);
    Grid->SetCell(0, static_cast<unsigned>(c), TableText(kColumns[c].caption));
  }
  Grid->SetSortOnHeaderClick(1);
  Grid->SetSortColumn(1);
  Grid->SetSortDescending(1);  // the direction flag: set for ascending
  Grid->OnSelect.Bind(&TMemoryContent::OnGridSelect, this);
  Grid->OnHeaderClick.Bind(&TMemoryContent::OnGridHeaderClick, this);
  Grid->OnDblClick.Bind(&TMemoryContent::OnGridDblClick, this);
  Grid->OnRightDown.Bind(&TMemoryContent::OnGridRightDown, this);
  Grid->OnDrawCell.Bind(&TMemoryContent::OnDrawCell, this);
  for (int i = 0; i < 6; ++i) {
    Buttons[i] = new Tmy_Btn2(TableText(kButtons[i].caption), this, 0, 0, kButtons[i].width, kButtonHeight);
    UseScheme(Buttons[i], "Buttons");
    // One handler serves all six buttons and tells them apart by the sender.
    Buttons[i]->OnClick.Bind(&TMemoryContent::OnButtonClick, this);
  }
  // Registration is what brings OnFolderContentChanged here when a folder's content changes.
  if (memory) memory->AddListener(this);
  // A resize during construction is ignored while controls are missing, so the layout has to be
  // done once they all exist.
  DoOnResize();
  EvaluateSelection();
}

TMemoryContent::~TMemoryContent() = default;

void TMemoryContent::DoOnResize() {
  TmyComponent::DoOnResize();
  // Buttons[5] is created last, so when it exists the other buttons do too.
  if (!Grid || !Buttons[5]) return;
  const int w = GetWidth(), h = GetHeight();
  // The grid gives up 30 pixels for the button row. At a height of 300 it gets 270, the buttons
  // start at 275 and end at 295, leaving 5 below them.
  Grid->SetBounds(0, 0, w, std::max(0, h - kButtonHeight - 10));
  // Buttons are laid out from the right, last one first. At a width of 700 the first position
  // worked out is 698 less the width of the last button, so 638 for 60 pixels.
  int right = w - 2;
  for (int i = 5; i >= 0; --i) {
    right -= Buttons[i]->GetBoundsWidth();
    Buttons[i]->Move(right, Grid->GetBoundsHeight() + 5);
  }
}

// Makes the text of one cell. An optional value whose flag is unset gives an empty text, so the
// cell stays blank instead of showing a zero.
TmyString TMemoryContent::CellText(const TMemoryItem* item, int column) {
  const TMemoryItemData& d = item->Data;
  TmyString text;
  switch (column) {
    // The stored frequency is in hertz: 145500000 becomes "145.500000 MHz " with a closing blank.
    case 0: text.Format("%.6f MHz ", static_cast<double>(d.frequency) * 1e-6); break;
    case 1:
      if (d.flags & kMemoryHasBandwidth) text.Format("%.3f kHz ", d.bandwidth * 0.001);
      break;
    case 2:
      if (d.flags & kMemoryHasMode) text = MemoryModeName(d.mode);
      break;
    case 3:
      // Bit 1 switches the whole squelch on, and without it the cell stays empty even when
      // threshold bits are set. Flags 11 with level -90 and voice 20 give "L:-90,V:20"; the comma
      // is added when a part already stands before it.
      if ((d.flags & kMemoryHasSquelch) && (d.squelchFlags & 1)) {
        TmyString part;
        if (d.squelchFlags & 2) {
          part.Format("L:%d", d.levelSquelch);
          text += part;
        }
        if (d.squelchFlags & 4) {
          part.Format("N:%d", d.noiseSquelch);
          if (text.GetLength()) text += ",";
          text += part;
        }
        if (d.squelchFlags & 8) {
          part.Format("V:%d", d.voiceSquelch);
          if (text.GetLength()) text += ",";
          text += part;
        }
      }
      break;
    case 4: text = item->GetCallsign(); break;
    case 5: text = item->GetDescription(); break;
  }
  return text;
}

// The grid holds texts and not items, so this must run after each change of order or content. The
// grid must already have a row for each item.
void TMemoryContent::FillCells() {
  for (int r = 0; r < Items.GetCount(); ++r)
    for (int c = 0; c < 6; ++c)
      Grid->SetCell(static_cast<unsigned>(r + 1), static_cast<unsigned>(c), CellText(GetListItem(r), c));
}

void TMemoryContent::ShowFolder(TMemoryFolder* folder) {
  Folder = folder;
  // Folder and Item exclude each other: one of them names what is shown, and
  // OnFolderContentChanged uses that to choose its answer.
  Item = nullptr;
  if (folder) folder->CollectItems(&Items, false, true);
  else Items.Clear();
  // One row more than there are items, for the captions.
  Grid->SetSize(static_cast<unsigned>(Items.GetCount() + 1), 6);
  Sort();
  Buttons[kNew]->SetEnabled(true);
  // Sort may have selected the row of the formerly selected memory, so the first row is chosen
  // after it.
  if (Items.GetCount()) Grid->SelectRow(1);
  EvaluateSelection();
}

// Shows a single memory. A null item leaves an empty row whose selection yields no item, so the
// item buttons go off.
void TMemoryContent::ShowItem(TMemoryItem* item) {
  Item = item;
  Folder = nullptr;
  Items.Clear();
  if (item) Items.Insert(item, static_cast<unsigned>(-1));
  Grid->SetSize(2, 6);
  // A new memory needs a folder to go into, and NewItem returns at once when Folder is null.
  Buttons[kNew]->SetEnabled(false);
  Sort();
  Grid->SelectRow(1);
  EvaluateSelection();
}

void TMemoryContent::SelectItem(TMemoryItem* item) {
  // A memory that is not in the present list leaves the selection as it is.
  const int index = Items.IndexOf(item);
  if (index >= 0) Grid->SelectRow(static_cast<unsigned>(index + 1));
}

void TMemoryContent::Refresh() {
  if (!Folder) return;
  // Saved first, because resizing the grid may report a selection, and EvaluateSelection would
  // then overwrite SelectedId.
  const uint32_t remembered = SelectedId;
  Folder->CollectItems(&Items, false, true);
  Grid->SetSize(static_cast<unsigned>(Items.GetCount() + 1), 6);
  // The rows show the sorted order: the selected row's memory is read there.
  SortItems();
  bool listed = false;
  for (int i = 0; i < Items.GetCount() && !listed; ++i) listed = GetListItem(i)->Data.id == remembered;
  // When the remembered memory is gone, the one now in the selected row takes its place. After
  // deleting the memory in row 3, that is the one that moved up into row 3; when the row lies past
  // the end, nothing is remembered.
  if (!listed) {
    const int row = Grid->GetSelectedRow();
    SelectedId = row >= 1 && row <= Items.GetCount() ? GetListItem(row - 1)->Data.id : 0xFFFFFFFFu;
  } else {
    SelectedId = remembered;
  }
  // Selects by SelectedId, so it must come after the choice above.
  ShowSorted();
}

void TMemoryContent::Sort() {
  SortItems();
  ShowSorted();
}

void TMemoryContent::SortItems() {
  // The grid's flag goes in as the ascending argument, matching its use in the constructor. Fewer
  // than two items need no sorting, which also keeps the upper index from becoming -1.
  if (Items.GetCount() >= 2) QuickSortItems(Items, 0, Items.GetCount() - 1, Grid->GetSortColumn(), Grid->IsSortDescending() != 0);
}

void TMemoryContent::ShowSorted() {
  FillCells();
  // A copy, since SelectRow can lead back into EvaluateSelection and rewrite SelectedId.
  const uint32_t wanted = SelectedId;
  for (int i = 0; i < Items.GetCount(); ++i)
    if (GetListItem(i)->Data.id == wanted) {
      Grid->SelectRow(static_cast<unsigned>(i + 1));
      break;
    }
  Grid->Invalidate();
}

TMemoryItem* TMemoryContent::SelectedItem() const {
  const int row = Grid->GetSelectedRow();
  // Row 0 is the caption row, and a row past the list can exist when a null item is shown; neither
  // yields a memory.
  return row >= 1 && row <= Items.GetCount() ? GetListItem(row - 1) : nullptr;
}

void TMemoryContent::EvaluateSelection() {
  TMemoryItem* item = SelectedItem();
  // The selection is kept by id, which survives sorting and a fresh collection of the items, where
  // a row number would not. 0xFFFFFFFF stands for no selection.
  SelectedId = item ? item->Data.id : 0xFFFFFFFFu;
  // New is left out, because it depends on having a folder and not on a selected row.
  for (int i : {kTune, kEdit, kDelete, kMove, kCopy}) Buttons[i]->SetEnabled(item != nullptr);
}

void TMemoryContent::OnGridSelect(TmyControl* sender) {
  (void)sender;
  EvaluateSelection();
}

void TMemoryContent::OnGridHeaderClick(TmyControl* sender, int column) {
  (void)sender, (void)column;
  // The new column and direction are read back from the grid inside SortItems.
  Sort();
}

void TMemoryContent::OnFolderContentChanged(TMemoryFolder* folder) {
  // A folder view collects its items again, since some may have come or gone. A single memory just
  // needs its texts rewritten.
  if (Folder && Folder == folder) Refresh();
  else if (Item && folder && folder->ContainsItem(Item)) {
    // The cells hold texts: an edited memory writes its own again.
    FillCells();
    Grid->Invalidate();
  }
}

// Goes through the button, so a call from outside takes the same path as a click.
void TMemoryContent::ClickNew() { Buttons[kNew]->PerformClick(); }

void TMemoryContent::OnButtonClick(TmyControl* sender) {
  if (sender == Buttons[kNew]) NewItem();
  else if (sender == Buttons[kEdit]) EditItem();
  else if (sender == Buttons[kDelete]) DeleteSelectedItem();
  else if (sender == Buttons[kCopy] || sender == Buttons[kMove]) MoveOrCopySelectedItem(sender);
  else if (sender == Buttons[kTune]) TuneItem();
}

void TMemoryContent::NewItem() {
  if (!Folder || !Memory) return;
  // The record starts as zeros and OnFillData may put starting values in before the dialog shows
  // it. Nothing is added unless the dialog is accepted.
  TMemoryItemData record = {};
  OnFillData.Invoke(&record);
  if (TMemoryItemEditWindow::Execute(Memory, &record, TableText(524), OwnerOf(this)))
    Memory->AddItem(Folder, &record, true);
}

void TMemoryContent::EditItem() {
  TMemoryItem* item = SelectedItem();
  if (!item || !Memory) return;
  // The dialog works on a copy, so cancelling leaves the stored memory untouched.
  TMemoryItemData record = item->Data;
  if (TMemoryItemEditWindow::Execute(Memory, &record, TableText(555), OwnerOf(this))) Memory->UpdateItem(item, &record);
}

void TMemoryContent::DeleteSelectedItem() {
  TMemoryItem* item = SelectedItem();
  if (!item || !Memory) return;
  // No and Cancel both leave the memory in place.
  if (MessageBox(TableText(556), MB_YESNOCANCEL | MB_ICONQUESTION, TableText(557)) == IDYES) Memory->DeleteItem(item);
}

void TMemoryContent::MoveOrCopySelectedItem(TmyControl* button) {
  TMemoryItem* item = SelectedItem();
  if (!item || !Memory) return;
  // In the single memory view Folder is null, so the memory's own folder is offered instead.
  TMemoryFolder* preselected = Folder ? Folder : item->GetFolder();
  TMemoryFolder* target = ChooseMemoryFolder(Memory, preselected, TableText(558), OwnerOf(this), Data);
  if (!target) return;
  if (button == Buttons[kMove]) Memory->MoveItem(target, item);
  else Memory->CopyItem(target, item);
}

void TMemoryContent::TuneItem() {
  TMemoryItem* item = SelectedItem();
  if (item && OnTune.IsBound()) OnTune.Invoke(item);
}

void TMemoryContent::OnGridDblClick(TmyControl* sender, int x, int y) {
  (void)sender;
  const TmyGridCell cell = Grid->CellFromPoint(x, y, 1);
  // A double click on the captions or outside the rows does nothing. A hit goes through the Tune
  // button.
  if (cell.row > 0) Buttons[kTune]->PerformClick();
}

void TMemoryContent::OnGridRightDown(TmyControl* sender, int keys, int x, int y) {
  (void)sender, (void)keys;
  const TmyGridCell cell = Grid->CellFromPoint(x, y, 0);
  if (cell.row < 1 || cell.row > Items.GetCount()) return;
  // The row under the pointer is selected before the menu opens, because EditItem and
  // DeleteSelectedItem act on the selection.
  Grid->SelectRow(static_cast<unsigned>(cell.row));
  TMemoryItem* item = GetListItem(cell.row - 1);
  TmyPopupMenu menu;
  const TmyMenuItem edit = menu.InsertItem(TableText(433), -1, 0, nullptr);
  const TmyMenuItem remove = menu.InsertItem(TableText(434), -1, 0, nullptr);
  const TmyMenuItem tune = menu.InsertItem(TableText(559), -1, 0, nullptr);
  POINT p;
  // The menu needs screen coordinates, while x and y were used above to find the cell in the grid.
  GetCursorPos(&p);
  const TmyMenuItem chosen = menu.TrackPopup(p.x, p.y, TPM_LEFTALIGN | TPM_RIGHTBUTTON);
  if (chosen.IsSame(tune)) {
    if (OnTune.IsBound()) OnTune.Invoke(item);
  } else if (chosen.IsSame(edit)) {
    EditItem();
  } else if (chosen.IsSame(remove)) {
    DeleteSelectedItem();
  }
}

void TMemoryContent::OnDrawCell(TmyControl* sender, TmyGridCellInfo* info) {
  (void)sender;
  if (info->row == 0) {
    // The caption row just gets its frame and alignment set here; no background is painted for it.
    info->frameStyle = 7;
    info->align = 0;  // centred
    return;
  }
  if (info->row > Items.GetCount()) return;
  const TMemoryItem* item = GetListItem(info->row - 1);
  // A brush is made and deleted for each cell; without the deletion, every repaint would use up
  // GDI handles.
  HBRUSH back = CreateSolidBrush(info->backColor);
  FillRect(info->dc, &info->rect, back);
  DeleteObject(back);
  const int border = Grid->GetBorderSize();
  InflateRect(&info->rect, -border, -border);
  if (info->col == 0 && (item->Data.flags & kMemoryScanLockout)) {
    // The lock mark: a cross 6 pixels wide at the cell's left edge.
    const int left = info->rect.left;
    // In a row from 0 to 16, m is 6. LineTo leaves out its end point, so the falling stroke covers
    // rows 6 to 11 and the rising one 11 to 6, giving an even 6 by 6 cross.
    const int m = (info->rect.top + info->rect.bottom) / 2 - 2;
    HPEN pen = CreatePen(PS_SOLID, 1, info->textColor);
    HGDIOBJ old = SelectObject(info->dc, pen);
    MoveToEx(info->dc, left, m, nullptr);
    LineTo(info->dc, left + 6, m + 6);
    MoveToEx(info->dc, left, m + 5, nullptr);
    LineTo(info->dc, left + 6, m - 1);
    // The old pen goes back first, since a pen still selected into a device context must not be
    // deleted.
    SelectObject(info->dc, old);
    DeleteObject(pen);
    // Moves the text area past the cross so the frequency does not overprint it.
    info->rect.left += 6;
  }
}

// ---- the window --------------------------------------------------------------------

TMemoryWindow::TMemoryWindow(TMemory* memory, HWND parent, TK418windowData* data)
    : TmyComponent(TableText(571), WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN,
                   0, CW_USEDEFAULT, CW_USEDEFAULT, 700, 400, parent),
      Data(data), Memory(memory) {
  RegisterTypeId(this, 0, "MemoryWindow");
  KeyPath = (data ? data->SettingsKey : TmyString()) + "\\MemoryManager";
  Font = memlook::StartWindow(this, parent);
  // Fixes the client area, which replaces the outer size passed to the base class.
  SetClientSize(kClientWidth, kClientHeight);
  Tree = new TMemoryTreeView(memory, KeyPath + "\\Tree", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 260,
                             GetHeight(), handle);
  Tree->SetAlign(3);
  Tree->OnSelect.Bind(&TMemoryWindow::OnTreeSelect, this);
  Splitter = new TmySplitter2(handle, 3, 5);
  Splitter->SetMinSize(260);
  Splitter->SetMinFillSize(445);
  Content = new TMemoryContent(memory, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 250, GetHeight(), handle, data);
  Content->SetAlign(7);
  AlignChildren();
  // The tree may have chosen its node before Content existed, and OnTreeSelect ignores such a
  // call. This brings the list into step with the tree.
  OnTreeSelect(Tree, Tree->GetSelection());

  // Done before the registry is read, so a stored placement overrides it.
  PlaceOverOwner(handle, parent);
  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  if (key.OpenKey(KeyPath, 0, KEY_ALL_ACCESS)) {
    WINDOWPLACEMENT placement = {};
    unsigned type = 0;
    // A value of another size or type is ignored, and the position over the owner stands.
    if (key.ReadBinary("WindowPlacement", &placement, sizeof placement, &type) == sizeof placement &&
        type == REG_BINARY) {
      placement.length = sizeof placement;
      SetWindowPlacement(handle, &placement);
    }
  }
}

TMemoryWindow::~TMemoryWindow() {
  TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  // The placement can be read just while the window still exists, so it is stored before anything
  // is torn down.
  if (handle && key.OpenKey(KeyPath, 1, KEY_ALL_ACCESS)) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (GetWindowPlacement(handle, &placement))
      key.WriteBinary("WindowPlacement", &placement, sizeof placement, REG_BINARY);
  }
  // The tree goes while Content is still alive, so a selection it reports on its way out finds a
  // valid target.
  delete Tree;
  Tree = nullptr;
  delete Splitter;
  Splitter = nullptr;
  delete Content;
  Content = nullptr;
  // The font is freed last, after the child controls are gone.
  if (Font) DeleteObject(Font);
}

void TMemoryWindow::Select(TMemoryFolder* group, TMemoryItem* item) {
  if (!group && !item) return;
  // A given memory overrides the group, since its row is found in its own folder's list.
  if (item) group = item->GetFolder();
  // Selecting the folder fills the list, and SelectItem can find the memory in it afterwards.
  Tree->SelectFolder(group);
  if (item) Content->SelectItem(item);
}

void TMemoryWindow::Reload() {
  Tree->Rebuild();
  Tree->SortAll();
  // The rebuild replaces the nodes, so the window returns to the root folder.
  if (Memory) Tree->SelectFolder(Memory->GetRoot());
}

void TMemoryWindow::OnTreeSelect(TmyControl* sender, TMemoryNodeRecord* record) {
  (void)sender;
  // The tree can report a selection before Content is built or after it is deleted.
  if (!Content) return;
  if (!record) Content->ShowFolder(nullptr);
  else if (record->type == 0) Content->ShowItem(record->Item());
  else Content->ShowFolder(record->Folder());
}

void TMemoryWindow::DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) {
  // The base class goes first and gets the key by pointer, so the test below sees any change it
  // makes.
  TmyComponent::DoOnChildKeyDown(child, key, keyFlags);
  // F1 is left out of the range. The virtual key code itself is what GetHotkeyItem looks up.
  if (*key >= VK_F2 && *key <= VK_F12 && Memory)
    OnHotKey.Invoke(Memory->GetHotkeyItem(static_cast<unsigned>(*key)));
}

LRESULT TMemoryWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETMINMAXINFO) {
    RECT window, client;
    // An empty client area, as in a minimised window, would give a false frame size, so it is
    // skipped.
    if (GetWindowRect(handle, &window) && ::GetClientRect(handle, &client) && client.right > 0 && client.bottom > 0) {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // Outer size less client size is the frame. A window 716 wide with a client width of 700 has
      // a frame of 16, so its smallest width is 716.
      info->ptMinTrackSize.x = (window.right - window.left) - client.right + kClientWidth;
      info->ptMinTrackSize.y = (window.bottom - window.top) - client.bottom + kClientHeight;
    }
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}
