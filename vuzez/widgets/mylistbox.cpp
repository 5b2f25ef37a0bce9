// The list box: rows kept in an owning list (or only counted, for rows its
// owner draws), the scroll bar's range following rows and height, selection
// in the four modes, clicks and double clicks timed through the input seam,
// keys, the wheel, and the row and drum painting.
#include "mylistbox.h"

#include "mydrawing.h"
#include "myinput.h"
#include "myscrollbar.h"

namespace {

constexpr UINT kRowFormat = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE;  // 0x8820
// Compared with the owner's type id on Escape, to tell a combo box's drop-down list from a list
// standing alone.
constexpr int kComboBoxTypeId = 10;

}  // namespace

TmyListBox::TmyListBox(HWND parent, int x, int y, int width, int height, int listMode, int withItems)
    : TmyPanel("", parent, x, y, width, height, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP,
               WS_EX_NOACTIVATE),
      mode(listMode),
      scrollBar(nullptr),
      hasItems(withItems),
      itemIndex(-1),
      items(nullptr),
      rowCount(0),
      bigFont(nullptr),
      selBackColor(0),
      selTextColor(0),
      lastClickTick(0),
      lastClickIndex(-1) {
  RegisterTypeId(this, 9, "ListBox");
  TmyComponent::SetBorderStyle(3);
  selBackColor = static_cast<COLORREF>(GetFaceColor());
  selTextColor = static_cast<COLORREF>(GetTextColor());
  scrollBar = new Tmy_ScrollBar(this, 1, 0, 0, 20, 0, 4);
  // The drum has no visible bar and is the one mode that makes bigFont, so the destructor tests
  // the font before deleting it.
  if (mode == kModeDrum) {
    scrollBar->SetVisible(false);
    bigFont = MakeFont(-20, "Arial", true, 0, 0, 0, DEFAULT_PITCH, DEFAULT_CHARSET, DEFAULT_QUALITY);
  }
  scrollBar->SetRange(0, 0, 0, 0, 0, 0);
  scrollBar->OnChange.Bind(&TmyListBox::ScrollChanged, this);
  if (hasItems) items = new TmyTypeList<TmyLBitem>;
  // Bounds are updated last: DoOnResize uses the scroll bar and, through GetCount, the item list,
  // so both must exist by now.
  TmyComponent::UpdateBounds();
}

TmyListBox::~TmyListBox() {
  // Clear still needs the item list and the scroll bar, so it runs before the list is deleted.
  Clear();
  delete items;
  items = nullptr;
  if (bigFont) DeleteObject(bigFont);
}

LRESULT TmyListBox::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return TmyComponent::WndProc(message, wParam, lParam);
}

void TmyListBox::DoOnScroll() { OnScroll.Invoke(this); }
void TmyListBox::DoOnSelChange() { OnSelChange.Invoke(this); }
void TmyListBox::DoOnItemClick() { OnItemClick.Invoke(this); }
void TmyListBox::DoOnItemDblClick() { OnItemDblClick.Invoke(this); }

void TmyListBox::ScrollChanged(TmyControl* sender) {
  (void)sender;
  Invalidate();
  DoOnScroll();
}

// ---------------------------------------------------------------------------
// Rows and range

unsigned TmyListBox::GetCount() const {
  return hasItems ? static_cast<unsigned>(items->GetCount()) : static_cast<unsigned>(rowCount);
}

// Counts whole rows only: a height of 104 with border 2 and text height 16 gives 100 / 16 = 6,
// leaving out the partial seventh. A text height of 0 gives 0.
int TmyListBox::GetVisibleRows() {
  const int h = GetTextHeight();
  return h > 0 ? (GetHeight() - 2 * GetBorderSize()) / h : 0;
}

// The bar's max stands for the number of rows, so adding or inserting passes the old max plus 1
// and deleting passes it minus 1. The list has already changed by then.
void TmyListBox::UpdateRange(int64_t max) {
  scrollBar->SetRange(scrollBar->GetMin(), max, GetVisibleRows(), scrollBar->GetPosition(), 0, 0);
}

int TmyListBox::AddItem(TmyString text) {
  if (!items) return 0;
  TmyLBitem* item = new TmyLBitem;
  item->text = text;
  // The largest unsigned index asks for the end of the list, which is why the new row's index is
  // the count minus 1.
  items->Insert(item, static_cast<unsigned>(-1));
  Invalidate();
  UpdateRange(scrollBar->GetMax() + 1);
  return items->GetCount() - 1;
}

// An index past the end appends. With row 3 as itemIndex, an insertion at 3 or before makes it 4,
// while one at 4 leaves it alone.
int TmyListBox::InsertItem(TmyString text, unsigned index) {
  if (!items) return 0;
  const unsigned count = static_cast<unsigned>(items->GetCount());
  if (index > count) index = count;
  TmyLBitem* item = new TmyLBitem;
  item->text = text;
  items->Insert(item, index);
  UpdateRange(scrollBar->GetMax() + 1);
  // The selected row, or in mode 2 the anchor of a Shift range, stays on its
  // row in every mode.
  if (itemIndex != -1 && itemIndex >= static_cast<int>(index)) ++itemIndex;
  Invalidate();
  return 1;
}

// Deleting the selected row resets itemIndex without calling DoOnSelChange, so an owner that
// tracks the selection must look again itself.
int TmyListBox::DeleteItem(unsigned index) {
  if (!items || index >= static_cast<unsigned>(items->GetCount())) return 0;
  items->Delete(index);
  UpdateRange(scrollBar->GetMax() - 1);
  // In every mode: the selected row or the anchor goes with its row, so a
  // later Shift-click never ranges from a row past the end.
  if (static_cast<int>(index) == itemIndex) itemIndex = -1;
  else if (static_cast<int>(index) < itemIndex) --itemIndex;
  Invalidate();
  return 1;
}

void TmyListBox::SetItemText(unsigned index, TmyString text) {
  TmyLBitem* item = items ? items->Get(index) : nullptr;
  if (!item) return;
  item->text = text;
  Invalidate();
}

TmyString TmyListBox::GetItemText(unsigned index) const {
  TmyLBitem* item = items ? items->Get(index) : nullptr;
  return item ? item->text : TmyString("");
}

// Returns the first match, so a later duplicate is not found this way.
int TmyListBox::IndexOf(TmyString text) const {
  if (!items) return -1;
  for (int i = 0; i < items->GetCount(); ++i)
    if (items->Get(static_cast<unsigned>(i))->text == text) return i;
  return -1;
}

void TmyListBox::SwapItems(unsigned a, unsigned b) {
  if (!items) return;
  const unsigned count = static_cast<unsigned>(items->GetCount());
  if (a >= count || b >= count) return;
  items->Swap(a, b);
  // The selected flag belongs to the row's item, so itemIndex has to follow it: with row 2
  // selected, swapping 2 and 5 makes itemIndex 5.
  if (mode == kModeClick) {
    if (itemIndex == static_cast<int>(a)) itemIndex = static_cast<int>(b);
    else if (itemIndex == static_cast<int>(b)) itemIndex = static_cast<int>(a);
  }
  Invalidate();
}

void TmyListBox::Clear() {
  if (items) items->Clear(0);
  scrollBar->SetRange(0, 0, 0, 0, 0, 0);
  itemIndex = -1;
  Invalidate();
}

// Refused with 0 when the list owns items, because GetCount then reads the item list and would
// ignore rowCount.
int TmyListBox::SetRowCount(int n) {
  if (items) return 0;
  rowCount = n;
  scrollBar->SetRange(0, n, GetVisibleRows(), scrollBar->GetPosition(), 0, 0);
  return 1;
}

int TmyListBox::SetTopIndex(int index) {
  scrollBar->SetPosition(index);
  return 1;
}

int TmyListBox::GetTopIndex() const { return static_cast<int>(scrollBar->GetPosition()); }

// Takes y measured from the first row's top. With row height 16 and top index 10, y = 35 gives 35
// / 16 + 10 = row 12. A negative y turned unsigned becomes huge and lands past the last row,
// giving -1; the 64-bit sum keeps it from overflowing.
int TmyListBox::ItemAtY(unsigned y) const {
  const int h = GetTextHeight();
  if (h <= 0) return -1;
  const int64_t row = static_cast<int64_t>(y / static_cast<unsigned>(h)) + GetTopIndex();
  return row >= 0 && row < static_cast<int64_t>(GetCount()) ? static_cast<int>(row) : -1;
}

void TmyListBox::SetSelectionBackColor(COLORREF colour) {
  selBackColor = colour;
  Invalidate();
}

void TmyListBox::SetSelectionTextColor(COLORREF colour) {
  selTextColor = colour;
  Invalidate();
}

void TmyListBox::SetFont(HFONT newFont) {
  TmyPanel::SetFont(newFont);
  // A new font changes the row height and with it the page size. The test covers a call made
  // before the constructor has created the bar.
  if (scrollBar) UpdateRange(scrollBar->GetMax());
}

void TmyListBox::DoOnResize() {
  if (scrollBar) scrollBar->SetRange(0, GetCount(), GetVisibleRows(), scrollBar->GetPosition(), 0, 0);
  TmyPanel::DoOnResize();
}

// ---------------------------------------------------------------------------
// Selection

int TmyListBox::IsSelected(unsigned index) const {
  TmyLBitem* item = items ? items->Get(index) : nullptr;
  return item ? static_cast<int>(item->flags & 1) : 0;
}

void TmyListBox::SetSelected(unsigned index, int select) {
  // The unsigned comparison also refuses negative numbers cast by callers, such as the -1 that Up
  // produces on row 0.
  if (!items || index >= GetCount()) return;
  TmyLBitem* item = items->Get(index);
  if (mode == kModeClick || mode == kModeFollow) {
    // Selecting the current row again does nothing, so DoOnSelChange runs only on a real change,
    // even when the mouse keeps moving over one row.
    if (select && static_cast<int>(index) != itemIndex) {
      // After deletions in mode 1 the old number may name no row any more.
      if (TmyLBitem* old = items->Get(static_cast<unsigned>(itemIndex))) old->flags &= ~1u;
      item->flags |= 1;
      Invalidate();
      itemIndex = static_cast<int>(index);
      const int top = GetTopIndex();
      const int page = static_cast<int>(scrollBar->GetPageSize());
      // Scrolls just far enough to show the row. With top 10 and page 6, rows 10 to 15 are
      // visible; selecting 16 sets top to 11, making it the last visible row. itemIndex is already
      // updated, so handlers of the events see the new row.
      if (itemIndex < top) SetTopIndex(itemIndex);
      else if (itemIndex >= top + page) SetTopIndex(itemIndex - page + 1);
      DoOnSelChange();
    } else if (!select && static_cast<int>(index) == itemIndex) {
      item->flags &= ~1u;
      itemIndex = -1;
      Invalidate();
      DoOnSelChange();
    }
  } else if (mode == kModeMulti) {
    // Multiple selection changes the flag alone: itemIndex is left to the mouse code, which uses
    // it as the anchor, and DoOnSelChange is not called here.
    if (select) item->flags |= 1;
    else item->flags &= ~1u;
    Invalidate();
  }
}

// ---------------------------------------------------------------------------
// Mouse and keys

bool TmyListBox::InsideBorder(int x, int y, int b) { return x >= b && y >= b && y < GetHeight() - b; }

void TmyListBox::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::SetFocus();
  if (!items) {
    TmyPanel::DoOnLButtonDown(keys, x, y);
    return;
  }
  const int b = GetBorderSize();
  if (!InsideBorder(x, y, b)) return;
  // InsideBorder has ensured y >= b, so the subtraction cannot go negative before the cast.
  const int row = ItemAtY(static_cast<unsigned>(y - b));
  if (mode == kModeClick && (keys & MK_LBUTTON) && row != -1) {
    SetSelected(static_cast<unsigned>(row), 1);
  } else if (mode == kModeMulti && row != -1) {
    // Ctrl toggles one row and leaves the anchor where it was. Shift adds the range to what is
    // already selected: with anchor 7, a click on 3 selects 3 to 7, and a further one on 9 adds 7
    // to 9 without clearing 3 to 6.
    if (keys & MK_CONTROL) {
      SetSelected(static_cast<unsigned>(row), !IsSelected(static_cast<unsigned>(row)));
    } else if ((keys & MK_SHIFT) && itemIndex != -1) {
      const int low = row < itemIndex ? row : itemIndex;
      const int high = row < itemIndex ? itemIndex : row;
      for (int i = low; i <= high; ++i) items->Get(static_cast<unsigned>(i))->flags |= 1;
      DoOnSelChange();
      Invalidate();
    } else {
      // A Shift-click without an anchor counts as a plain click, which sets one.
      for (int i = 0; i < items->GetCount(); ++i) items->Get(static_cast<unsigned>(i))->flags &= ~1u;
      SetSelected(static_cast<unsigned>(row), 1);
      // SetSelected does not touch itemIndex in this mode, so the anchor for later Shift-clicks is
      // set here.
      itemIndex = row;
    }
  }
  TmyPanel::DoOnLButtonDown(keys, x, y - b);
}

void TmyListBox::DoOnMouseMove(int keys, int x, int y) {
  if (!items) {
    TmyPanel::DoOnMouseMove(keys, x, y);
    return;
  }
  const int b = GetBorderWidth(-1, -1);
  if (!InsideBorder(x, y, b)) return;
  const int row = ItemAtY(static_cast<unsigned>(y - b));
  if (mode == kModeFollow && row != -1) SetSelected(static_cast<unsigned>(row), 1);
  TmyPanel::DoOnMouseMove(keys, x, y - b);
}

void TmyListBox::DoOnLButtonUp(int keys, int x, int y) {
  const int row = ItemAtY(static_cast<unsigned>(y));
  const DWORD now = InputTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32.
  // A quick second release on the same row raises the double click instead of another click.
  if (row == lastClickIndex && now - lastClickTick < InputDoubleClickTime()) {
    // The first click's time stays, so a third quick click is a double click too.
    DoOnItemDblClick();
  } else {
    RECT client;
    ::GetClientRect(GetHandle(), &client);
    const POINT p = {x, y};
    // A release outside the client area is no click and does not start the timing of a double
    // click.
    if (PtInRect(&client, p)) {
      DoOnItemClick();
      lastClickTick = now;
      lastClickIndex = row;
    }
  }
  TmyPanel::DoOnLButtonUp(keys, x, y);
}

void TmyListBox::DoOnRButtonDown(int keys, int x, int y) {
  TmyControl::SetFocus();
  if (!items) return;
  const int b = GetBorderSize();
  if (!InsideBorder(x, y, b)) return;
  const int row = ItemAtY(static_cast<unsigned>(y - b));
  if (mode == kModeClick && (keys & MK_RBUTTON) && row != -1) SetSelected(static_cast<unsigned>(row), 1);
}

void TmyListBox::DoOnMouseWheel(int wheelParam, TmyControl* sender) {
  (void)sender;
  // The high word is signed: 0xFFFF means -1 and moves the list one row down. Without the int16_t
  // cast it would count as 65535.
  const int notches = static_cast<int16_t>(static_cast<uint32_t>(wheelParam) >> 16);
  scrollBar->SetPosition(scrollBar->GetPosition() - notches);
}

void TmyListBox::DoOnKeyDown(int key, int keyFlags) {
  if (mode == kModeClick || mode == kModeFollow) {
    const int page = static_cast<int>(scrollBar->GetPageSize());
    const int count = static_cast<int>(GetCount());
    switch (key) {
      case VK_UP:
        if (itemIndex != -1) SetSelected(static_cast<unsigned>(itemIndex - 1), 1);
        break;
      case VK_DOWN:
        // With nothing selected itemIndex is -1, so Down picks row 0. On the last row the index
        // equals the count and SetSelected ignores it.
        SetSelected(static_cast<unsigned>(itemIndex + 1), 1);
        break;
      case VK_NEXT: {
        int target = itemIndex + page;
        // With 20 rows, page 6 and row 17 selected, 23 is cut to 19. In an empty list the target
        // becomes -1, which SetSelected refuses.
        if (target >= count) target = count - 1;
        SetSelected(static_cast<unsigned>(target), 1);
        break;
      }
      case VK_PRIOR: {
        int target = itemIndex - page;
        if (target < 0) target = 0;
        SetSelected(static_cast<unsigned>(target), 1);
        break;
      }
      case VK_RETURN:
        DoOnItemClick();
        break;
      case VK_ESCAPE:
        // Only a list owned by a combo box closes on Escape; the focus then returns to the owner,
        // as the hidden list should not keep the keys.
        if (TmyControl* owner = GetParent(); owner && owner->GetTypeId() == kComboBoxTypeId) {
          TmyComponent::SetVisible(false);
          owner->SetFocus();
        }
        break;
      default:
        break;
    }
  }
  TmyPanel::DoOnKeyDown(key, keyFlags);
}

// ---------------------------------------------------------------------------
// Painting

void TmyListBox::WMPaint(HDC dc) {
  RECT inner;
  ::GetClientRect(GetHandle(), &inner);
  DrawFrame(dc, &inner, -1, -1, GetShadow() & 0xFF, GetFaceColor(), -1);
  // An empty list must not get further: PaintDrum wraps its row number by adding the count until
  // it is no longer negative, which would never end with a count of 0.
  if (GetCount() == 0) {
    FillRectColor(dc, &inner, static_cast<COLORREF>(GetBackColor()));
    TmyPanel::WMPaint(dc);
    return;
  }
  HGDIOBJ previousFont = SelectObject(dc, GetFont());
  if (mode == kModeDrum) PaintDrum(dc, inner);
  else PaintRows(dc, inner);
  SelectObject(dc, previousFont);
  TmyComponent::WMPaint(dc);
}

void TmyListBox::PaintDrum(HDC dc, const RECT& inner) {
  const int count = static_cast<int>(GetCount());
  const int centre = itemIndex != -1 ? itemIndex : count / 2;
  static const char kSample[] = "123abcd!";
  SIZE small = {0, 0}, big = {0, 0};
  GetTextExtentPointA(dc, kSample, 8, &small);
  HGDIOBJ font = SelectObject(dc, bigFont);
  GetTextExtentPointA(dc, kSample, 8, &big);
  SelectObject(dc, font);
  // The row height is kept at 1 or more because it divides below.
  const int hs = small.cy > 0 ? small.cy : 1, hb = big.cy;
  const int half = (inner.bottom - inner.top - hb) / 2;
  // With an inner height of 200, a big row of 24 and small rows of 16, half is 88 and 88 / 16 = 5,
  // so five rows go above the centre and six below. The extra one fills the bottom: 80 + 24 + 96 =
  // 200.
  const int first = centre - half / hs, last = centre + half / hs + 1;
  int k = first;
  while (k < 0) k += count;
  // The rows carry the list's own colours (the paint DC's are arbitrary).
  const COLORREF previousBack = SetBkColor(dc, static_cast<COLORREF>(GetBackColor()));
  const COLORREF previousText = ::SetTextColor(dc, static_cast<COLORREF>(IsEnabled() ? GetTextColor() : GetDisabledTextColor()));
  int y = inner.top;
  for (int i = first; i <= last; ++i) {
    // Compares the unwrapped number, so a short list that repeats its rows around the drum still
    // shows just one line large.
    const bool middle = i == centre;
    HGDIOBJ previous = SelectObject(dc, middle ? static_cast<HGDIOBJ>(bigFont) : GetFont());
    RECT row = {inner.left, y, inner.right, y + (middle ? hb : hs)};
    const TmyString text = GetItemText(static_cast<unsigned>(k));
    SIZE extent = {0, 0};
    GetTextExtentPointA(dc, text.GetText(), static_cast<int>(text.GetLength()), &extent);
    // ETO_OPAQUE fills the whole row rectangle with the background colour, so the drum needs no
    // separate fill behind its text.
    ExtTextOutA(dc, (inner.right - inner.left - extent.cx) / 2, y, ETO_OPAQUE, &row, text.GetText(), text.GetLength(),
                nullptr);
    SelectObject(dc, previous);
    y = row.bottom;
    if (++k >= count) k = 0;
  }
  ::SetTextColor(dc, previousText);
  SetBkColor(dc, previousBack);
}

void TmyListBox::PaintRows(HDC dc, const RECT& inner) {
  const int h = GetTextHeight();
  const int top = GetTopIndex();
  // Reaches past the page so that a partly visible row at the bottom is drawn too; the loop stops
  // earlier when the rows run out.
  const int last = static_cast<int>(scrollBar->GetPageSize()) + top + 1;
  int right = inner.right;
  if (!scrollBar->IsHidden()) right -= scrollBar->GetBoundsWidth();
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previousBack = GetBkColor(dc);
  const COLORREF previousText = ::GetTextColor(dc);
  const int count = static_cast<int>(GetCount());
  int y = inner.top;
  for (int index = top, n = 0; index <= last; ++index, ++n) {
    if (index >= count) break;
    y = inner.top + n * h;
    RECT row = {inner.left, y, right, y + h};
    if (row.bottom > inner.bottom) row.bottom = inner.bottom;
    bool drawDefault = true;
    OnDrawItem.Invoke(this, dc, &row, index, drawDefault);
    // Without an item list there is no default drawing, so the row's look rests entirely on the
    // OnDrawItem handler.
    if (drawDefault && items) {
      TmyLBitem* item = items->Get(static_cast<unsigned>(index));
      const bool selected = item->flags & 1;
      COLORREF back = selected ? selBackColor : static_cast<COLORREF>(GetBackColor());
      COLORREF ink = selected ? selTextColor : static_cast<COLORREF>(GetTextColor());
      // Disabled ink overrides the selection's text colour, while a selected row keeps its
      // selection background.
      if (!IsEnabled()) ink = static_cast<COLORREF>(GetDisabledTextColor());
      SetBkColor(dc, back);
      ::SetTextColor(dc, ink);
      FillRectColor(dc, &row, back);
      DRAWTEXTPARAMS params = {};
      params.cbSize = sizeof params;
      params.iLeftMargin = 2;
      DrawTextExA(dc, item->text.GetText(), static_cast<int>(item->text.GetLength()), &row, kRowFormat, &params);
    }
    y += h;
  }
  // y is now the bottom of the last row, or the top of the area if none was drawn; what remains
  // below is filled so that no old rows stay visible after deletions.
  if (y < inner.bottom) {
    RECT rest = {inner.left, y, right, inner.bottom};
    FillRectColor(dc, &rest, static_cast<COLORREF>(GetBackColor()));
  }
  ::SetTextColor(dc, previousText);
  SetBkColor(dc, previousBack);
  SetBkMode(dc, previousMode);
}
