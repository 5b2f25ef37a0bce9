// The combo boxes: item index rules, the text looked up when the list opens,
// the floating list's events and input routing while it is open, the drop
// button kept beside the box, and the older combo box with its pop-up list
// box (placed above the box where the work area ends).
#include "mycombobox.h"

#include "mybutton.h"
#include "mydrawing.h"
#include "myfloatingselection.h"
#include "mylistbox.h"
#include "myscrollbar.h"
#include "mysysinfo.h"

namespace {

// The index SetItemIndex stores: anything at or past the count (negative
// numbers other than -1 included) becomes the last item.
int ClampItemIndex(int index, unsigned count) {
  if (index != -1 && static_cast<unsigned>(index) >= count) return static_cast<int>(count) - 1;
  return index;
}

// The last item whose text equals text, -1 when none.
int LastIndexOf(const TmyStringList& items, const TmyString& text) {
  for (int i = items.GetCount() - 1; i >= 0; --i)
    if (*items.GetString(static_cast<unsigned>(i)) == text) return i;
  return -1;
}

// When the closed list leaves the box with the focus, the nearest ancestor
// from start up that can take it (the top-level window at the latest) gets
// it. A list closed because the box lost the focus leaves the focus where
// it went.
void FocusAncestor(TmyControl* from, TmyControl* start) {
  if (!from->HasFocus()) return;
  TmyControl* top = from->GetTopLevelWindow();
  TmyControl* c = start;
  while (c && c->GetParent() && !c->TestFlag(TmyControl::kFlagFocusable) && c != top) c = c->GetParent();
  if (c) c->SetFocus();
}

void CloseSelection(TmyFloatingSelection* selection) {
  if (selection && selection->GetHandle()) SendMessageA(selection->GetHandle(), WM_CLOSE, 0, 0);
}

// The pop-up of a drop-down: below the box, as wide as the box without its
// button, one row per item.
TmyFloatingSelection* NewSelection(TmyControl* box, int width, unsigned count) {
  POINT at;
  box->GetScreenPosition(&at, false);
  return new TmyFloatingSelection(box, at.x, at.y + box->GetBoundsHeight(), width, 200, static_cast<int>(count));
}

// The closed box of a drop-down: frame, back, the text just inside, and the
// frame once more over any text running into it.
void PaintBox(TmyControl* box, HDC dc, RECT whole, const TmyString& text, int alignment) {
  RECT inner = whole;
  box->DrawFrame(dc, &inner);
  FillRectColor(dc, &inner, static_cast<COLORREF>(box->GetBackColor()));
  RECT textArea = inner;
  textArea.left += 1;
  textArea.right -= 2;
  box->DrawText(dc, &textArea, text, alignment, box->IsEnabled() ? box->GetTextColor() : box->GetDisabledTextColor());
  box->DrawFrame(dc, &whole, -1, -1, -1, box->GetFaceColor());
}

}  // namespace

// ---------------------------------------------------------------------------
// Tmy_ComboBox

Tmy_ComboBox::Tmy_ComboBox(TmyControl* parent, int x, int y, int w, int h)
    : Tmy_Panel(parent, x, y, w, h),
      items(1024, 0x40000),
      selection(nullptr),
      text(16),
      alignment(0x44),
      itemIndex(-1),
      button(nullptr) {
  button = new Tmy_Btn2("", parent, x + w, y, h, h);
  button->SetKind(1);
  button->OnClick.Bind(&Tmy_ComboBox::ButtonPressed, this);
  button->OnHover.Bind(&Tmy_ComboBox::ButtonPressed, this);
  button->OnDestroy.Bind(&Tmy_ComboBox::ButtonGone, this);
}

Tmy_ComboBox::~Tmy_ComboBox() {
  TmyFloatingSelection* open = selection;
  selection = nullptr;
  delete open;
  Tmy_Btn2* own = button;
  button = nullptr;
  delete own;
}

void Tmy_ComboBox::ButtonPressed(TmyControl* sender) {
  (void)sender;
  DropDown();
}

void Tmy_ComboBox::ButtonGone(TmyControl* sender) {
  if (button && sender == static_cast<TmyControl*>(button)) ButtonDestroyed(button);
}

void Tmy_ComboBox::ButtonDestroyed(Tmy_Btn2* gone) {
  if (gone == button) button = nullptr;
}

void Tmy_ComboBox::SetItemIndex(int index) {
  index = ClampItemIndex(index, GetCount());
  if (index == itemIndex) return;
  itemIndex = index;
  SetText(index == -1 ? TmyString("") : GetItem(index));
  OnChange.Invoke(this);
}

void Tmy_ComboBox::AddItem(TmyString newText) { items.Add(newText, -1); }

void Tmy_ComboBox::Clear() {
  items.Clear(0);
  SetItemIndex(-1);
}

void Tmy_ComboBox::SetText(TmyString newText) {
  text = newText;
  Invalidate();
}

void Tmy_ComboBox::SetAlignment(int flags) {
  alignment = flags;
  Invalidate();
}

void Tmy_ComboBox::DropDown() {
  if (selection) return;
  OnDropDown.Invoke(this, &items);
  SetItemIndex(LastIndexOf(items, text));
  selection = NewSelection(this, GetBoundsWidth(), GetCount());
  selection->OnSelect.Bind(&Tmy_ComboBox::RowSelected, this);
  selection->OnGetText.Bind(&Tmy_ComboBox::RowText, this);
  selection->OnClose.Bind(&Tmy_ComboBox::ListClosed, this);
  selection->Popup(itemIndex, alignment);
  // The pop-up holds the mouse now.
  if (button) button->ClearPressed();
}

void Tmy_ComboBox::RowSelected(TmyControl* sender, int index) {
  (void)sender;
  SetItemIndex(index);
}

void Tmy_ComboBox::RowText(TmyControl* sender, int index, TmyString* out) {
  (void)sender;
  *out = GetItem(index);
}

void Tmy_ComboBox::ListClosed(TmyControl* sender) {
  (void)sender;
  selection = nullptr;
  FocusAncestor(this, GetParent());
}

void Tmy_ComboBox::DoOnFocus(bool gained) {
  Tmy_Panel::DoOnFocus(gained);
  if (!gained) CloseSelection(selection);
}

void Tmy_ComboBox::RouteMouseEvent(int type, int keys, int x, int y) {
  if (selection) selection->RouteMouseEvent(type, keys, x, y);
  else Tmy_Panel::RouteMouseEvent(type, keys, x, y);
}

void Tmy_ComboBox::RouteKeyDown(int key, int keyFlags) {
  if (selection) selection->RouteKeyDown(key, keyFlags);
  else Tmy_Panel::RouteKeyDown(key, keyFlags);
}

void Tmy_ComboBox::RouteKeyUp(int key, int keyFlags) {
  if (selection) selection->RouteKeyUp(key, keyFlags);
  else Tmy_Panel::RouteKeyUp(key, keyFlags);
}

void Tmy_ComboBox::RouteChar(unsigned* character, int keyFlags) {
  if (selection) selection->RouteChar(character, keyFlags);
  else Tmy_Panel::RouteChar(character, keyFlags);
}

void Tmy_ComboBox::DoOnLButtonUp(int keys, int x, int y) {
  Tmy_Panel::DoOnLButtonUp(keys, x, y);
  DropDown();
}

void Tmy_ComboBox::WMPaint(HDC dc) {
  PaintBox(this, dc, {0, 0, GetBoundsWidth(), GetBoundsHeight()}, text, alignment);
  TmyControl::WMPaint(dc);
}

void Tmy_ComboBox::DoOnMove() {
  Tmy_Panel::DoOnMove();
  if (button) button->Move(GetRight(), GetTop());
}

void Tmy_ComboBox::DoOnResize() {
  Tmy_Panel::DoOnResize();
  if (!button) return;
  button->Resize(button->GetBoundsWidth(), GetBoundsHeight());
  button->Move(GetRight(), GetTop());
  Invalidate();
}

void Tmy_ComboBox::DoOnEnabledChanged() {
  Tmy_Panel::DoOnEnabledChanged();
  if (button) button->SetEnabled(IsEnabled());
}

void Tmy_ComboBox::SetVisible(bool show) {
  Tmy_Panel::SetVisible(show);
  if (button) button->SetVisible(show);
}

// ---------------------------------------------------------------------------
// TmyComboBox2

TmyComboBox2::TmyComboBox2(HWND parent, int x, int y, int w, int h)
    : TmyPanel("", parent, x, y, w - h, h, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0),
      items(1024, 0x40000),
      selection(nullptr),
      itemIndex(-1),
      button(nullptr) {
  button = new Tmy_Btn2("", TmyControl::FromHandle(parent), x + w - h, y, h, h);
  button->SetKind(1);
  button->OnClick.Bind(&TmyComboBox2::ButtonPressed, this);
  button->OnHover.Bind(&TmyComboBox2::ButtonPressed, this);
  button->OnDestroy.Bind(&TmyComboBox2::ButtonGone, this);
}

TmyComboBox2::~TmyComboBox2() {
  TmyFloatingSelection* open = selection;
  selection = nullptr;
  delete open;
  Tmy_Btn2* own = button;
  button = nullptr;
  delete own;
}

void TmyComboBox2::ButtonPressed(TmyControl* sender) {
  (void)sender;
  DropDown();
}

void TmyComboBox2::ButtonGone(TmyControl* sender) {
  if (button && sender == static_cast<TmyControl*>(button)) ButtonDestroyed(button);
}

void TmyComboBox2::ButtonDestroyed(Tmy_Btn2* gone) {
  if (gone == button) button = nullptr;
}

int TmyComboBox2::GetWidth() { return TmyPanel::GetWidth() + (button ? button->GetBoundsWidth() : 0); }

int TmyComboBox2::GetRight() { return button ? button->GetRight() : TmyControl::GetRight(); }

bool TmyComboBox2::Resize(int width, int height) {
  return TmyPanel::Resize(width - (button ? button->GetBoundsWidth() : 0), height);
}

void TmyComboBox2::SetItemIndex(int index) {
  index = ClampItemIndex(index, GetCount());
  if (index == itemIndex) return;
  itemIndex = index;
  if (index == -1) SetWindowText("");
  else SetText(*items.GetString(static_cast<unsigned>(index)));
  OnChange.Invoke(this);
}

void TmyComboBox2::AddItem(TmyString text) { items.Add(text, -1); }

void TmyComboBox2::Clear() {
  items.Clear(0);
  SetItemIndex(-1);
}

void TmyComboBox2::DropDown() {
  if (selection) return;
  OnDropDown.Invoke(this, &items);
  SetItemIndex(LastIndexOf(items, GetText()));
  selection = NewSelection(this, GetBoundsWidth(), GetCount());
  selection->OnSelect.Bind(&TmyComboBox2::RowSelected, this);
  selection->OnGetText.Bind(&TmyComboBox2::RowText, this);
  selection->OnClose.Bind(&TmyComboBox2::ListClosed, this);
  selection->Popup(itemIndex, GetAlignment());
  if (button) button->ClearPressed();
}

void TmyComboBox2::RowSelected(TmyControl* sender, int index) {
  (void)sender;
  SetItemIndex(index);
}

void TmyComboBox2::RowText(TmyControl* sender, int index, TmyString* out) {
  (void)sender;
  *out = *items.GetString(static_cast<unsigned>(index));
}

void TmyComboBox2::ListClosed(TmyControl* sender) {
  (void)sender;
  selection = nullptr;
  FocusAncestor(this, TmyControl::GetParent());
}

void TmyComboBox2::DoOnFocus(bool gained) {
  TmyPanel::DoOnFocus(gained);
  if (!gained) CloseSelection(selection);
}

void TmyComboBox2::RouteMouseEvent(int type, int keys, int x, int y) {
  if (selection) selection->RouteMouseEvent(type, keys, x, y);
  else TmyPanel::RouteMouseEvent(type, keys, x, y);
}

void TmyComboBox2::RouteKeyDown(int key, int keyFlags) {
  if (selection) selection->RouteKeyDown(key, keyFlags);
  else TmyPanel::RouteKeyDown(key, keyFlags);
}

void TmyComboBox2::RouteKeyUp(int key, int keyFlags) {
  if (selection) selection->RouteKeyUp(key, keyFlags);
  else TmyPanel::RouteKeyUp(key, keyFlags);
}

void TmyComboBox2::RouteChar(unsigned* character, int keyFlags) {
  if (selection) selection->RouteChar(character, keyFlags);
  else TmyPanel::RouteChar(character, keyFlags);
}

void TmyComboBox2::DoOnLButtonUp(int keys, int x, int y) {
  TmyPanel::DoOnLButtonUp(keys, x, y);
  DropDown();
}

void TmyComboBox2::WMPaint(HDC dc) {
  RECT whole;
  ::GetClientRect(GetHandle(), &whole);
  PaintBox(this, dc, whole, GetText(), GetAlignment());
  TmyComponent::WMPaint(dc);
}

void TmyComboBox2::DoOnMove() {
  TmyPanel::DoOnMove();
  if (button) button->Move(TmyControl::GetRight(), GetTop());
}

void TmyComboBox2::DoOnResize() {
  TmyPanel::DoOnResize();
  if (!button) return;
  button->Resize(button->GetBoundsWidth(), GetBoundsHeight());
  button->Move(TmyControl::GetRight(), GetTop());
  Invalidate();
}

void TmyComboBox2::DoOnEnabledChanged() {
  TmyPanel::DoOnEnabledChanged();
  if (button) button->SetEnabled(IsEnabled());
}

void TmyComboBox2::SetVisible(bool show) {
  TmyComponent::SetVisible(show);
  if (button) button->SetVisible(show);
}

// ---------------------------------------------------------------------------
// TmyComboBox

TmyComboBox::TmyComboBox(HWND parent, int x, int y, int w, int h)
    : TmyPanel("", parent, x, y, w, h, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0),
      button(nullptr),
      listBox(nullptr),
      itemIndex(-1) {
  RegisterTypeId(this, 10, "ComboBox");
  const int bw = GetBorderWidth();
  listBox = new TmyListBox(GetHandle(), 0, 0, w, 5 * GetTextHeight() + 2 * bw, TmyListBox::kModeFollow, 1);
  HWND list = listBox->GetHandle();
  SetWindowLongA(list, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP));
  SetParent(list, nullptr);
  RemoveChild(listBox);
  listBox->OnFocus.Bind(&TmyComboBox::ListFocus, this);
  MakeButton(x, y, 20, 1);
  button->Resize(20, h - 2 * bw);
  button->Move(w - 20 - bw, bw);
  SetBorderStyle(3);
  listBox->OnItemClick.Bind(&TmyComboBox::ItemChosen, this);
  if (IsSkinned()) SetSkinned(true);
}

TmyComboBox::~TmyComboBox() {
  // The list is no child of the box (it is a pop-up window of its own).
  TmyListBox* list = listBox;
  listBox = nullptr;
  delete list;
}

void TmyComboBox::MakeButton(int x, int y, int w, int h) {
  if (IsSkinned()) {
    Tmy_Btn2* skinned = new Tmy_Btn2("", this, x, y, w, h);
    skinned->SetBorderStyle(6);
    skinned->SetBorderSize(1);
    button = skinned;
  } else {
    button = new Tmy_Btn("", this, x, y, w, h);
  }
  button->SetKind(1);
  button->SetGroup(1);
  button->SetAllowAllUp(1);
  button->OnClick.Bind(&TmyComboBox::ButtonClicked, this);
}

void TmyComboBox::ButtonClicked(TmyControl* sender) {
  (void)sender;
  ShowList(button->IsDown());
}

void TmyComboBox::ListFocus(TmyControl* sender, bool gained) {
  (void)sender;
  // Also after Escape has hidden the list itself: the button comes up too.
  if (!gained && listBox) ShowList(0);
}

void TmyComboBox::ShowList(int show) {
  button->SetDown(show, 0);
  HWND list = listBox->GetHandle();
  if (show) {
    const int height = GetBoundsHeight();
    listBox->Resize(GetBoundsWidth(), listBox->GetBoundsHeight());
    POINT at;
    GetScreenPosition(&at, false);
    int y = at.y + height;
    const int listHeight = listBox->GetBoundsHeight();
    if (y + listHeight > GetWorkAreaBottom(at.x, at.y)) y = y - height - listHeight;
    listBox->Move(at.x, y);
    listBox->SetVisible(true);
    ::SetFocus(list);
    SetForegroundWindow(list);
  } else {
    listBox->SetVisible(false);
  }
  DoOnDropDown(show);
}

void TmyComboBox::DoOnLButtonUp(int keys, int x, int y) {
  TmyPanel::DoOnLButtonUp(keys, x, y);
  const int show = !button->IsDown();
  ShowList(show);
}

void TmyComboBox::ItemChosen(TmyControl* sender) {
  (void)sender;
  itemIndex = listBox->GetItemIndex();
  SetText(itemIndex == -1 ? TmyString("") : listBox->GetItemText(static_cast<unsigned>(itemIndex)));
  ShowList(0);
  DoOnChange();
}

void TmyComboBox::SetItemIndex(int index) {
  if (index == itemIndex) return;
  itemIndex = index;
  if (index == -1) TmyComponent::SetText("");
  else if (static_cast<unsigned>(index) < listBox->GetCount())
    TmyComponent::SetText(listBox->GetItemText(static_cast<unsigned>(index)));
  listBox->SetSelected(static_cast<unsigned>(index), 1);
}

void TmyComboBox::SetText(TmyString newText) {
  SetItemIndex(listBox->IndexOf(newText));
  TmyComponent::SetText(newText);
}

TmyString TmyComboBox::GetItemText(int index) {
  if (index == -1) index = itemIndex;
  return listBox->GetItemText(static_cast<unsigned>(index));
}

int TmyComboBox::GetButtonWidth() const { return button->GetBoundsWidth(); }

void TmyComboBox::SetButtonWidth(int width) {
  button->Resize(width, button->GetBoundsHeight());
  Tmy_ScrollBar* bar = listBox->GetScrollBar();
  bar->Resize(width, bar->GetBoundsHeight());
}

void TmyComboBox::DoOnDropDown(int shown) { OnDropDown.Invoke(this, shown); }
void TmyComboBox::DoOnChange() { OnChange.Invoke(this); }

void TmyComboBox::SetSkinned(bool on) {
  TmyPanel::SetSkinned(on);
  if (!listBox) return;
  listBox->SetSkinned(on);
  const int bw = GetBorderWidth();
  delete button;
  button = nullptr;
  MakeButton(GetWidth() - bw - 20, bw, 20, GetHeight() - 2 * bw);
  HWND list = listBox->GetHandle();
  if (on) {
    SetBorderStyle(7);
    SetWindowLongA(list, GWL_EXSTYLE, WS_EX_LAYERED);
    SetLayeredWindowAttributes(list, 0, 200, LWA_ALPHA);
    listBox->SetBorderStyle(7);
  } else {
    SetBorderStyle(3);
    listBox->SetBorderStyle(3);
    SetWindowLongA(list, GWL_EXSTYLE, 0);
  }
}

void TmyComboBox::WMPaint(HDC dc) {
  RECT inner;
  ::GetClientRect(GetHandle(), &inner);
  DrawFrame(dc, &inner);
  inner.right -= button ? button->GetBoundsWidth() : 0;
  FillRectColor(dc, &inner, static_cast<COLORREF>(GetBackColor()));
  DrawText(dc, &inner, GetText(), GetAlignment());
  TmyComponent::WMPaint(dc);
}

void TmyComboBox::DoOnResize() {
  TmyPanel::DoOnResize();
  if (!button) return;
  RECT client;
  GetClientRect(&client);
  button->Resize(button->GetBoundsWidth(), client.bottom - client.top);
  button->Move(client.right - button->GetBoundsWidth(), client.top);
}

void TmyComboBox::SetBorderSize(int size) {
  TmyComponent::SetBorderSize(size);
  DoOnResize();
}

void TmyComboBox::SetBorderStyle(int style) {
  TmyComponent::SetBorderStyle(style);
  DoOnResize();
}
