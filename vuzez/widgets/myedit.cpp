// The text edits: TmyEdit on the system's edit window with its unit text in
// the non-client area, and the windowless editor Tmy_Edit, which keeps its
// text wide and measures it lazily, at the next paint after a change.
#include "myedit.h"

#include <cstring>

#include "myapplication.h"
#include "mydrawing.h"
#include "myformat.h"
#include "myinput.h"

namespace {

// The selection's back colour lives in this slot of the style block, so the block must hold at
// least 10 values before the slot is written or read.
constexpr int kSelectionColourIndex = 9;

// The colours a text or unit is drawn with: back, text (enabled or not) and
// the text shadow.
TmyFrameParams TextColours(TmyControl* c, bool withShadow) {
  // Zeroed first, so the entries not set below stay 0.
  TmyFrameParams p = {};
  p[1] = c->GetStyleValue(kStyleBack);
  p[2] = c->GetStyleValue(c->IsEnabled() ? kStyleText : kStyleDisabledText);
  p[7] = withShadow ? c->GetStyleValue(kStyleTextShadow) : 0;
  return p;
}

// The measured width of a unit text plus 2, or 0 without a unit.
int MeasureUnit(TmyControl* c, const TmyString& unit, HDC dc) {
  if (unit.GetLength() == 0) return 0;
  SIZE size;
  c->GetTextExtent(unit, &size, c->GetFont(), dc);
  // A text 20 pixels wide gives 22. TmyEdit and Tmy_Edit both compare this result with their
  // stored unitWidth, so the 2 belongs to the stored width too.
  return size.cx + 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// TmyEdit

TmyEdit::TmyEdit(HWND parentWindow, int x, int y, int width, int height, DWORD windowStyle)
    : TmyComponent("", WS_CHILD, 0, x, y, width, height, parentWindow), unit(16), unitWidth(0) {
  RegisterTypeId(this, 7, "Edit");
  HWND edit = CreateWindowExA(0, "EDIT", "", windowStyle, x, y, width, height, parentWindow, nullptr,
                              gApplication.GetHInstance(), nullptr);
  if (edit) Subclass(edit);
  UpdateBounds();
  if (handle) {
    RECT client;
    ::GetClientRect(handle, &client);
    // The border is taken from what the system gave the window: a height of 22 with a client
    // height of 18 gives (22 - 18) / 2 = 2.
    SetBorderSize((GetBoundsHeight() - client.bottom) / 2);
  }
  SetBorderStyle(IsSkinned() ? 7 : 3);
  SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()), 1);
  SendMessageA(handle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(kMargin, kMargin));
  SetFlag(kFlagFocusable, true);
  SetFlag(kFlagHidden, !(windowStyle & WS_VISIBLE));
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_IBEAM)));
  SetForwardKeysToOwner(false);
}

TmyEdit::~TmyEdit() = default;

void TmyEdit::RelayFrame() {
  // Position and size stay as they are. SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE even
  // so, which is how a changed unitWidth or border reaches the client area.
  if (handle)
    SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TmyEdit::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCPAINT: {
      if (!handle) return 0;
      // A window DC starts at the window's corner and includes the non-client area, so the
      // rectangle starts at 0, 0 and spans the full bounds.
      HDC dc = GetWindowDC(handle);
      RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
      PaintFrame(dc, &r);
      ::ReleaseDC(handle, dc);
      return 0;
    }
    case WM_NCCALCSIZE: {
      // The frame is the control's own border, and the unit text sits in the
      // non-client strip at the right, so the native edit never draws there.
      RECT* proposed = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
      // With wParam set, the first rectangle is the window's proposed new place. Only its size
      // goes into bounds; left and top are kept.
      if (wParam) {
        bounds.right = bounds.left + (proposed->right - proposed->left);
        bounds.bottom = bounds.top + (proposed->bottom - proposed->top);
      }
      // What remains is the client area: a window 100 wide with a border of 3 and a unitWidth of
      // 22 keeps 100 - 6 - 22 = 72. The two tests below stop a very small window from getting a
      // negative width or height.
      const int b = GetBorderWidth();
      InflateRectBy(proposed, -b);
      proposed->right -= unitWidth;
      if (proposed->right < proposed->left) proposed->right = proposed->left;
      if (proposed->bottom < proposed->top) proposed->bottom = proposed->top;
      return 0;
    }
    case kMsgUnitWidth:
      SetUnitWidth(static_cast<int>(wParam));
      return TmyComponent::WndProc(message, wParam, lParam);
    default:
      return TmyComponent::WndProc(message, wParam, lParam);
  }
}

void TmyEdit::PaintFrame(HDC dc, RECT* r) {
  DrawFrame(dc, r, GetBorderStyle(), GetBorderSize(), GetShadow() & 0xFF, GetFaceColor());
  PaintUnit(dc);
}

// Works in two passes when the unit's width has changed. The first posts kMsgUnitWidth and draws
// nothing; SetUnitWidth then stores the width and relays the frame, and the paint that follows
// finds both widths equal and draws.
void TmyEdit::PaintUnit(HDC dc) {
  const int measured = MeasureUnit(this, unit, dc);
  if (measured != unitWidth) {
    // The frame must be laid out again first; the new width comes back as a
    // message and the frame is painted then.
    PostMessageA(handle, kMsgUnitWidth, static_cast<WPARAM>(measured), 0);
    return;
  }
  RECT r = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  InflateRectBy(&r, -GetBorderWidth());
  // The strip lies just inside the right border, the same pixels that WM_NCCALCSIZE took off the
  // client area.
  r.left = r.right - unitWidth;
  const LRESULT margins = SendMessageA(handle, EM_GETMARGINS, 0, 0);
  // The low word is the left margin and the high word the right one. Once they are set back to
  // kMargin this test fails on the next paint, so the frame relayed here does not go on relaying
  // itself.
  if (LOWORD(margins) != kMargin || HIWORD(margins) != kMargin) {
    SendMessageA(handle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(kMargin, kMargin));
    RelayFrame();
    // The base version is called by name because this class's own Invalidate would relay the frame
    // a second time.
    TmyComponent::Invalidate();
  }
  RECT format = {};
  SendMessageA(handle, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  FillRectColor(dc, &r, static_cast<COLORREF>(GetBackColor()));
  // format.top is the text's offset inside the client area, so adding it puts the unit on the same
  // line as the text. A control lower than one line of text skips the offset.
  if (GetBoundsHeight() >= GetTextHeight()) r.top += format.top;
  if (unit.GetLength() == 0) return;
  // The unit has a shadow only without the focus, the same state in which WMPaint draws the text
  // with one.
  const TmyFrameParams p = TextColours(this, ::GetFocus() != handle);
  DrawShadowText(dc, &r, unit, GetFont(), kAlignLeft | kAlignTop, &p);
}

void TmyEdit::WMPaint(HDC dc) {
  if (::GetFocus() == handle) {
    TmyComponent::WMPaint(dc);
    return;
  }
  // Without the focus the edit draws its text itself, in the style's colours
  // (the native edit would paint it in the system's).
  RECT format = {};
  // The formatting rectangle already leaves out the margins, so the text drawn here keeps to the
  // area the native edit uses for its own.
  SendMessageA(handle, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  TmyString shown = GetText();
  // One mask character stands for each char of the text, so "abc" with a mask of '*' is drawn as
  // "***".
  if (const char mask = GetPasswordChar()) shown = StringOfChar(mask, static_cast<int>(shown.GetLength()));
  RECT client;
  ::GetClientRect(handle, &client);
  FillRectColor(dc, &client, static_cast<COLORREF>(GetBackColor()));
  const DWORD windowStyle = GetWindowStyle();
  int flags = kAlignLeft | kAlignVCenter;
  // ES_LEFT is 0 and cannot be tested as a bit, so left is the starting value and the other two
  // styles override it.
  if (windowStyle & ES_RIGHT) flags = kAlignRight | kAlignVCenter;
  else if (windowStyle & ES_CENTER) flags = kAlignHCenter | kAlignVCenter;
  const TmyFrameParams p = TextColours(this, true);
  DrawShadowText(dc, &format, shown, GetFont(), flags, &p);
  TmyControl::WMPaint(dc);
}

void TmyEdit::DoOnResize() { TmyControl::DoOnResize(); }

// The focus decides who draws the text in WMPaint and whether the unit has a shadow, so both the
// client area and the frame must be painted again.
void TmyEdit::DoOnFocus(bool gained) {
  TmyControl::DoOnFocus(gained);
  if (unit.GetLength() > 0) RelayFrame();
  Invalidate();
}

void TmyEdit::Invalidate() {
  TmyComponent::Invalidate();
  RelayFrame();  // the unit area is non-client: it repaints with the frame
}

void TmyEdit::SetFont(HFONT newFont) {
  TmyComponent::SetFont(newFont);
  // A new font can make the edit control change its margins, so the fixed ones are set again.
  SendMessageA(handle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(kMargin, kMargin));
}

int TmyEdit::DoOnCommand(WPARAM wParam) {
  // The high word of wParam is the notification code. Codes other than EN_CHANGE are ignored.
  if (HIWORD(wParam) == EN_CHANGE) DoOnChange();
  return 0;
}

void TmyEdit::DoOnChange() { OnChange.Invoke(this); }

// Nothing is measured here. The relayed frame leads to PaintUnit, which measures and posts the new
// width, so GetUnitWidth returns the old value until that message is handled.
void TmyEdit::SetUnit(TmyString text) {
  unit = text;
  RelayFrame();
}

void TmyEdit::SetUnitWidth(int width) {
  // Stored before the frame is relayed, because WM_NCCALCSIZE reads it to size the client area.
  unitWidth = width;
  RelayFrame();
  UpdateBounds();
}

void TmyEdit::SetReadOnly(bool readOnly) { SendMessageA(handle, EM_SETREADONLY, readOnly, 0); }
bool TmyEdit::IsReadOnly() { return (GetWindowStyle() & ES_READONLY) != 0; }

void TmyEdit::GetEditRect(RECT* r) {
  TmyComponent::GetClientRect(r);
  // The client area ends where the unit strip begins, so adding the strip's width gives the field
  // as it looks, with its unit.
  r->right += unitWidth;
}

// Without the cast to unsigned char, a mask above 127 would be sign-extended into a different
// character code.
void TmyEdit::SetPasswordChar(char c) { SendMessageA(handle, EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0); }
char TmyEdit::GetPasswordChar() { return static_cast<char>(SendMessageA(handle, EM_GETPASSWORDCHAR, 0, 0)); }
void TmyEdit::SetMaxLength(int n) { SendMessageA(handle, EM_LIMITTEXT, static_cast<WPARAM>(n), 0); }
int TmyEdit::GetMaxLength() { return static_cast<int>(SendMessageA(handle, EM_GETLIMITTEXT, 0, 0)); }

int TmyEdit::GetSelection(int* end) {
  DWORD start = 0, stop = 0;
  // The positions are read through the pointers because the message's return value has only 16
  // bits for each.
  SendMessageA(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&stop));
  if (end) *end = static_cast<int>(stop);
  return static_cast<int>(start);
}

void TmyEdit::SetSelection(int start, int end) {
  // An end of -1 becomes start, unlike in EM_SETSEL itself: SetSelection(0, -1) puts the caret at
  // 0, where the bare message would select the whole text.
  SendMessageA(handle, EM_SETSEL, static_cast<WPARAM>(start), end == -1 ? start : end);
}

// ---------------------------------------------------------------------------
// Tmy_Edit: construction and text

Tmy_Edit::Tmy_Edit(TmyControl* parentControl, int x, int y, int width, int height, int alignFlags)
    : TmyControl(parentControl, x, y, width, height),
      pending{},
      pendingCount(0),
      unit(16),
      alignment(alignFlags),
      unitWidth(0),
      readOnly(false),
      maxLength(0),
      caret(0),
      anchor(0),
      passwordChar(0),
      caretX(-1),
      blinkTimer(-1),
      fileNameFilter(false),
      measureNeeded(true),
      caretStale(true),
      letterCase(0),
      caretDrawn(false),
      scrollOffset(0),
      origin{0, 0},
      extent{0, 0},
      widths(nullptr),
      widthCapacity(0),
      measuredCount(0),
      savedContext(nullptr),
      blockedWindow(nullptr) {
  RegisterTypeId(this, 94, "_Edit");
  style.MakeUnique();
  if (style.GetValueCount() < kSelectionColourIndex + 1) style.GetBlock()->SetCount(kSelectionColourIndex + 1);
  style.GetBlock()->SetValue(kSelectionColourIndex, static_cast<int>(GetSysColor(COLOR_HIGHLIGHT)));
  SetBorderSize(3);
  SetBorderStyle(3);
  SetBackColor(0);
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_IBEAM)));
  SetFlag(kFlagFocusable, true);
  SetForwardKeysToOwner(false);
}

Tmy_Edit::~Tmy_Edit() {
  if (blinkTimer != -1) StopTimer(blinkTimer);
  // A password field destroyed while it has the focus must give the window its input context back.
  // Without a blocked window this does nothing.
  BlockInputMethod(false);
  delete[] widths;
  widths = nullptr;
}

void Tmy_Edit::SetText(TmyString newText) {
  TmyWString wide(newText.GetText(), CP_ACP, -1);
  // Setting the text it already has fires no OnChange and leaves the selection and scrolling
  // alone.
  if (wide == text) return;
  text = wide;
  DoOnChange();
  SetSelection(0, static_cast<unsigned>(-1));
  scrollOffset = 0;
  RequestMeasure();
}

void Tmy_Edit::SetMaxLength(unsigned n) {
  maxLength = n;
  // 0 is no limit, as it is for typing: the text stays whole.
  if (n == 0 || text.GetLength() <= n) return;
  text = text.SubString(0, n);
  // Setting the same selection again cuts it to the shorter text: with 10 characters cut to 6, a
  // caret at 8 moves to 6.
  SetSelection(caret, anchor);
  RequestMeasure();
}

bool Tmy_Edit::SetSelection(unsigned newCaret, unsigned newAnchor) {
  // This must come before the clamping. As an unsigned value -1 is larger than any length, so it
  // would be cut to the text's end and select everything after the caret.
  if (newAnchor == static_cast<unsigned>(-1)) newAnchor = newCaret;
  const unsigned length = text.GetLength();
  caret = newCaret > length ? length : newCaret;
  anchor = newAnchor > length ? length : newAnchor;
  Invalidate();
  caretStale = true;
  return true;
}

// Typing, pasting, cutting and deleting all end here, so the read-only state, the length limit and
// the letter case are applied in this one place. An empty insertion deletes the selection; with no
// selection either, nothing changes and OnChange does not fire.
void Tmy_Edit::ReplaceSelection(TmyWString inserted) {
  if (readOnly) return;
  if (caret == anchor && inserted.GetLength() == 0) return;
  const unsigned start = caret < anchor ? caret : anchor;
  const unsigned count = caret < anchor ? anchor - caret : caret - anchor;
  if (maxLength) {
    // With 8 characters, 1 of them selected, a limit of 10 and 5 inserted, after is 12 and the
    // excess 2, so 3 characters go in and the text ends at 10.
    const unsigned after = text.GetLength() + inserted.GetLength() - count;
    if (after > maxLength) {
      unsigned excess = after - maxLength;
      // A text already over the limit can have more excess than there is to insert. Without the
      // cap the unsigned subtraction below would wrap around.
      if (excess > inserted.GetLength()) excess = inserted.GetLength();
      inserted = inserted.SubString(0, inserted.GetLength() - excess);
    }
  }
  if (letterCase == 1) inserted = inserted.ToUpper();
  else if (letterCase == 2) inserted = inserted.ToLower();
  text = text.Replace(start, count, inserted);
  SetSelection(start + inserted.GetLength(), static_cast<unsigned>(-1));
  RequestMeasure();
  DoOnChange();
}

void Tmy_Edit::DoOnChange() { OnChange.Invoke(this); }

void Tmy_Edit::SetPasswordChar(char c) {
  if (c == passwordChar) return;
  passwordChar = c;
  // Covers a mask that is set or removed while the field has the focus. Without the focus,
  // DoOnFocus blocks the input method when the field gets it.
  if (HasFocus()) BlockInputMethod(c != 0);
  if (c) composition = TmyWString();
  RequestMeasure();
}

// Applies to later insertions only; the text already there keeps its case.
void Tmy_Edit::SetCharCase(int newCase) { letterCase = newCase; }

void Tmy_Edit::SetReadOnly(bool on) {
  readOnly = on;
  SetFlag(kFlagFocusable, !on);
}

void Tmy_Edit::SetAlignment(int flags) {
  alignment = flags;
  // The last measured extent is enough here, since alignment moves the text but does not change
  // its widths.
  PlaceText();
  Invalidate();
}

void Tmy_Edit::RequestMeasure() {
  // Only a mark: measuring needs a DC and waits for WMPaint. Until then XOfChar and CharIndexAtX
  // use the old widths, up to measuredCount.
  measureNeeded = true;
  Invalidate();
}

void Tmy_Edit::DoOnTextInput(TmyWString input) {
  // A password field takes no composition text: the input method's own
  // composition window would show the typed characters in the clear.
  if (!readOnly && !passwordChar) composition = input;
  RequestMeasure();
}

// ---------------------------------------------------------------------------
// Unit text and geometry

void Tmy_Edit::SetUnit(TmyString newUnit) {
  unit = newUnit;
  measureNeeded = true;
  HDC dc = GetDC();
  // Measured at once, unlike in TmyEdit, because no window frame has to be laid out first.
  const int measured = MeasureUnit(this, unit, dc);
  if (measured != unitWidth) SetUnitWidth(measured);
  if (dc) ReleaseDC(dc);
  SetSelection(caret, anchor);
  Invalidate();
}

void Tmy_Edit::GetTextArea(RECT* r) {
  GetClientRect(r);
  r->right -= unitWidth;
}

void Tmy_Edit::PlaceText() {
  RECT area;
  GetTextArea(&area);
  InflateRectBy(&area, -1);
  POINT at = {extent.cx, extent.cy};
  // The point goes in holding the text's size and comes back holding its position.
  AlignInRect(&area, alignment, &at);
  origin = at;
}

void Tmy_Edit::SetUnitWidth(int width) {
  unitWidth = width;
  // The unit takes its width from the right of the text area, so a new width moves centred or
  // right-aligned text, and with it the caret's column.
  PlaceText();
  caretStale = true;
  Invalidate();
}

void Tmy_Edit::DoOnResize() {
  TmyControl::DoOnResize();
  // The width is unchanged; the call is made for its side effects, placing the text in the new
  // area and marking the caret stale.
  SetUnitWidth(unitWidth);
  Invalidate();
}

void Tmy_Edit::SetFont(HFONT newFont) {
  TmyControl::SetFont(newFont);
  RequestMeasure();
}

void Tmy_Edit::SetStyleValue(int index, int value) {
  TmyControl::SetStyleValue(index, value);
  // Both values move the text area. The requested measurement makes the next paint call PlaceText
  // again.
  if (index == kStyleBorderSize || index == kStyleBorderStyle) RequestMeasure();
}

// Any change of capacity replaces the array, downwards too: 3 characters get 12 entries, 20 get
// 20, and 5 after that get 12 again. The old widths are lost, so measuredCount goes to 0 until
// WMPaint has filled the new array.
void Tmy_Edit::ReserveCharWidths(unsigned count) {
  if (count < 12) count = 12;
  if (count == widthCapacity) return;
  delete[] widths;
  widths = new int[count]();
  widthCapacity = count;
  measuredCount = 0;
}

// Fills one advance per character into the array, which must have room for the whole string, and
// returns the extent. It also clears measureNeeded and marks the caret stale, since the caret's
// column is a sum of these widths.
SIZE Tmy_Edit::MeasureText(HDC dc, HFONT withFont, TmyWString shown, int* into) {
  HGDIOBJ previous = SelectObject(dc, withFont);
  SIZE size = {0, 0};
  const unsigned n = shown.GetLength();
  if (n > 0) {
    GCP_RESULTSW results = {};
    results.lStructSize = sizeof results;
    results.lpDx = into;
    results.nGlyphs = n;
    GetCharacterPlacementW(dc, shown.GetText(), static_cast<int>(n), 0, &results, 0);
    for (unsigned i = 0; i < n; ++i) {
      ABC abc;
      const wchar_t c = shown.GetChar(i);
      // A character whose full ABC width exceeds its advance gets the larger value: an advance of
      // 7 with 1 + 6 + 1 becomes 8. The call fails for fonts that are not TrueType, and their
      // advances stay as placed.
      if (GetCharABCWidthsW(dc, c, c, &abc)) {
        const int full = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
        if (full > into[i]) into[i] = full;
      }
    }
    GetTextExtentPoint32W(dc, shown.GetText(), static_cast<int>(n), &size);
  } else {
    // An empty text still needs a line height for its alignment and its caret, so sample letters
    // supply the height and the width is set to 0.
    GetTextExtentPoint32W(dc, L"Xq", 2, &size);
    size.cx = 0;
  }
  SelectObject(dc, previous);
  measureNeeded = false;
  caretStale = true;
  return size;
}

int Tmy_Edit::XOfChar(unsigned index) {
  if (!widths) return 0;
  if (index > text.GetLength()) index = text.GetLength();
  if (index > measuredCount) index = measuredCount;  // not measured yet
  int x = 0;
  for (unsigned i = 0; i < index; ++i) x += widths[i];
  return x;
}

// With widths of 8, 8, 8, an origin of 4 and no scrolling, x = 17 gives rel 13. The sum passes it
// at 16, in character 1, and 16 - 13 = 3 is less than half of 8, so nearest returns 2; x = 14
// returns 1. A point left of the text gives 0, one past its end the number of measured characters.
unsigned Tmy_Edit::CharIndexAtX(int x, bool nearest) {
  const int rel = x - origin.x - scrollOffset;
  if (!widths) return 0;
  // Only measured characters count (a text changed since the last paint is
  // measured at the next one).
  const unsigned length = text.GetLength() < measuredCount ? text.GetLength() : measuredCount;
  int sum = 0;
  unsigned i = 0;
  for (; i < length; ++i) {
    sum += widths[i];
    if (sum > rel) break;
  }
  if (nearest && i < length && sum - rel < widths[i] / 2) ++i;
  return i;
}

// Scrolls by just as much as brings the caret back between the limits. In a field 100 wide with a
// border of 3 and no unit, the limits are 4 and 96: a caret at 110 lowers scrollOffset by 14 and
// ends at 95, and one at -6 raises it by 10 and ends at 4.
void Tmy_Edit::UpdateCaretPosition() {
  if (!caretStale) return;
  const int border = GetBorderWidth();
  const int leftLimit = border + 1;
  const int rightLimit = GetBoundsWidth() - border - unitWidth - 1;
  int x = XOfChar(caret) + origin.x + scrollOffset + 1;
  if (x < leftLimit) {
    scrollOffset += leftLimit - x;
    x = XOfChar(caret) + origin.x + scrollOffset + 1;
  } else if (x >= rightLimit) {
    scrollOffset -= x - rightLimit;
    x = XOfChar(caret) + origin.x + scrollOffset + 1;
    if (unit.GetLength() == 0) x -= 1;
  }
  caretX = x;
  caretStale = false;
}

// ---------------------------------------------------------------------------
// Painting

TmyWString Tmy_Edit::DisplayedText() const {
  // The mask is as long as the text it hides, so caret and selection indices fit the measured
  // widths in both cases.
  if (passwordChar)
    return TmyWString::Repeat(static_cast<wchar_t>(static_cast<unsigned char>(passwordChar)),
                              static_cast<int>(text.GetLength() + composition.GetLength()));
  return text + composition;
}

void Tmy_Edit::PaintUnit(HDC dc) {
  const int measured = MeasureUnit(this, unit, dc);
  // May change unitWidth during the paint, so WMPaint calls this before it asks for the text area.
  if (measured != unitWidth) SetUnitWidth(measured);
  if (unitWidth == 0) return;
  RECT r;
  GetClientRect(&r);
  r.left = r.right - unitWidth;
  FillRectColor(dc, &r, static_cast<COLORREF>(GetBackColor()));
  if (unit.GetLength() == 0) return;
  const TmyFrameParams p = TextColours(this, !HasFocus());
  // The high four bits of the alignment are kept for the vertical place and the horizontal part is
  // replaced by centring: 0x41 gives 0x40 plus kAlignHCenter.
  DrawShadowText(dc, &r, unit, GetFont(), (alignment & 0xF0) | kAlignHCenter, &p);
}

void Tmy_Edit::PaintSelection(HDC dc, const RECT* area) {
  FillRectColor(dc, area, static_cast<COLORREF>(GetBackColor()));
  if (!HasFocus() || caret == anchor) return;
  const unsigned start = caret < anchor ? caret : anchor;
  const unsigned stop = caret < anchor ? anchor : caret;
  RECT r = {origin.x + XOfChar(start) + scrollOffset, area->top, origin.x + XOfChar(stop) + scrollOffset, area->bottom};
  // A selection that is partly scrolled out is cut to the text area; one wholly outside becomes
  // empty and is not filled.
  IntersectRect(&r, &r, area);
  if (style.GetValueCount() < kSelectionColourIndex + 1) {
    style.GetBlock()->SetCount(kSelectionColourIndex + 1);
    style.GetBlock()->SetValue(kSelectionColourIndex, static_cast<int>(GetSysColor(COLOR_HIGHLIGHT)));
  }
  if (!IsRectEmpty(&r)) FillRectColor(dc, &r, static_cast<COLORREF>(GetStyleValue(kSelectionColourIndex)));
}

void Tmy_Edit::WMPaint(HDC dc) {
  const TmyWString shown = DisplayedText();
  PaintUnit(dc);
  RECT area;
  GetTextArea(&area);
  const bool hadCaret = caretDrawn;
  // Drawing the caret again removes it and sets caretDrawn to false. This has to happen while
  // caretX still holds the old column, before UpdateCaretPosition can move it.
  if (caretDrawn) DrawCaret(dc);
  HFONT textFont = GetFont();
  if (measureNeeded) {
    // Measured before the selection is painted, so that a selection made
    // right after a change is drawn at its measured columns.
    ReserveCharWidths(shown.GetLength());
    extent = MeasureText(dc, textFont, shown, widths);
    measuredCount = shown.GetLength();
    PlaceText();
  }
  PaintSelection(dc, &area);
  InflateRectBy(&area, -1);
  HGDIOBJ previousFont = SelectObject(dc, textFont);
  const bool focused = HasFocus();
  // Can change scrollOffset, so it comes before the text is drawn with that offset.
  if (focused) UpdateCaretPosition();
  const TmyFrameParams p = TextColours(this, true);
  DrawShadowTextW(dc, origin.x + scrollOffset, origin.y, shown, textFont, &p, &area);
  RECT whole = {0, 0, GetBoundsWidth(), GetBoundsHeight()};
  DrawFrame(dc, &whole);
  SelectObject(dc, previousFont);
  if (hadCaret || focused) DrawCaret(dc);
  TmyControl::WMPaint(dc);
}

// The line is XORed, so a second call at the same column restores the pixels; caretX must not
// change while caretDrawn is true. On the background the result is the text colour: with white
// behind black text the pen is white, and white XOR white gives black.
void Tmy_Edit::DrawCaret(HDC dc) {
  // A read-only field gets no new caret, but one drawn before it became read-only can still be
  // removed.
  if (readOnly && !caretDrawn) return;
  const bool own = dc == nullptr;
  if (own) dc = GetDC();
  if (!dc) return;
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  const COLORREF previousColour = SetDCPenColor(dc, static_cast<COLORREF>(GetTextColor() ^ GetBackColor()));
  const int previousRop = SetROP2(dc, R2_XORPEN);
  const int border = GetBorderWidth();
  // Before the first measurement the extent is 0, so the font's text height stands in.
  const int height = extent.cy > 0 ? extent.cy : GetTextHeight();
  int top = origin.y > border ? origin.y : border;
  int bottom = origin.y + height;
  if (bottom > GetBoundsHeight() - border) bottom = GetBoundsHeight() - border;
  MoveToEx(dc, caretX, top, nullptr);
  LineTo(dc, caretX, bottom);
  SetROP2(dc, previousRop);
  SetDCPenColor(dc, previousColour);
  SelectObject(dc, previousPen);
  if (own) ReleaseDC(dc);
  caretDrawn = !caretDrawn;
}

void Tmy_Edit::ShowCaret(bool show, int x) {
  // The old caret is erased before x replaces its column; otherwise the line at the old place
  // would stay on the screen.
  if (caretDrawn) DrawCaret(nullptr);
  if (blinkTimer != -1) StopTimer(blinkTimer);
  blinkTimer = -1;
  if (x != -1) caretX = x;
  if (!show) return;
  DrawCaret(nullptr);
  blinkTimer = StartTimer(kBlinkMs);
}

void Tmy_Edit::DoOnTimer(int timerId) {
  TmyControl::DoOnTimer(timerId);
  // Each tick toggles the line, so the caret is shown for one kBlinkMs interval and hidden for the
  // next.
  if (timerId == blinkTimer && blinkTimer != -1) DrawCaret(nullptr);
}

// ---------------------------------------------------------------------------
// Focus and the input method

HWND Tmy_Edit::FocusWindow() {
  for (TmyControl* c = this; c; c = c->GetParent()) {
    if (c->GetHandle()) return c->GetHandle();
  }
  return nullptr;
}

void Tmy_Edit::BlockInputMethod(bool block) {
  if (block) {
    // A second block must not run: it would overwrite savedContext with the null context set by
    // the first, and the original could not be given back.
    if (blockedWindow) return;
    HWND window = FocusWindow();
    if (!window) return;
    blockedWindow = window;
    savedContext = ImmAssociateContext(window, nullptr);
  } else if (blockedWindow) {
    // The window may have been destroyed since it was blocked, so it is checked before its context
    // is restored.
    if (IsWindow(blockedWindow)) ImmAssociateContext(blockedWindow, savedContext);
    blockedWindow = nullptr;
    savedContext = nullptr;
  }
}

void Tmy_Edit::DoOnFocus(bool gained) {
  TmyControl::DoOnFocus(gained);
  if (gained) {
    // The caret goes to the start and the anchor to the end, so everything is selected and typing
    // replaces it.
    SetSelection(0, text.GetLength());
    ShowCaret(true, -1);
    if (passwordChar) BlockInputMethod(true);
  } else {
    ShowCaret(false, -1);
    BlockInputMethod(false);
  }
  Invalidate();
}

// ---------------------------------------------------------------------------
// Keys, characters, mouse

void Tmy_Edit::DoOnKeyDown(int key, int keyFlags) {
  TmyControl::DoOnKeyDown(key, keyFlags);
  const int modifiers = GetModifierKeys();
  const bool shift = modifiers & 2, ctrl = modifiers & 4;
  // With Shift the anchor stays and the selection grows or shrinks; without it the -1 collapses
  // the selection to the new place.
  auto moveTo = [&](unsigned i) { SetSelection(i, shift ? anchor : static_cast<unsigned>(-1)); };
  // Without Shift, a step over a selection first collapses it at the end it
  // steps towards, as the system's edits do.
  const unsigned low = caret < anchor ? caret : anchor, high = caret < anchor ? anchor : caret;
  const bool collapse = !shift && caret != anchor;
  switch (key) {
    case VK_BACK:
      if (composition.GetLength() > 0) return;
      // Stepping the caret back makes a selection of the one character before it, which
      // ReplaceSelection then removes. At the start of the text the selection stays empty and
      // nothing happens.
      if (caret == anchor && caret > 0) --caret;
      ReplaceSelection(TmyWString());
      return;
    case VK_LEFT:
    case VK_DOWN:
    case VK_PRIOR:
      if (collapse) moveTo(low);
      else if (caret > 0) moveTo(caret - 1);
      return;
    case VK_RIGHT:
    case VK_UP:
    case VK_NEXT:
      if (collapse) moveTo(high);
      else if (caret < text.GetLength()) moveTo(caret + 1);
      return;
    case VK_HOME: moveTo(0); return;
    case VK_END: moveTo(text.GetLength()); return;
    case VK_INSERT:
      if (ctrl) CopyToClipboard();
      else if (shift) PasteFromClipboard();
      return;
    case VK_DELETE:
      if (shift && !CopyToClipboard() && caret != anchor) return;  // a failed cut keeps the selection
      // With no selection the next character is selected and deleted. Shift+Delete without a
      // selection gets here as well, since the test above returns only when there was something to
      // cut.
      if (caret == anchor && anchor < text.GetLength()) ++anchor;
      ReplaceSelection(TmyWString());
      return;
    case 'C':
      if (ctrl) CopyToClipboard();
      return;
    case 'V':
      if (ctrl) PasteFromClipboard();
      return;
    case 'X':
      // A cut deletes only what reached the clipboard: a password field or a
      // clipboard that does not open keeps the selection.
      if (ctrl && CopyToClipboard()) ReplaceSelection(TmyWString());
      return;
    default: return;
  }
}

void Tmy_Edit::DoOnChar(unsigned* character, int keyFlags) {
  TmyControl::DoOnChar(character, keyFlags);
  // strchr also finds the terminating zero, and it cuts its argument to a char, so 0x12F would
  // match '/'. The tests for 0 and 128 keep both out.
  if (fileNameFilter && *character != 0 && *character < 128 && strchr("\\/:*?\"><", static_cast<int>(*character)))
    *character = 0;
  // Control characters such as Backspace and Enter are not text. While bytes are waiting, a low
  // value is let through as a possible part of the same character.
  if (*character < 32 && pendingCount == 0) return;
  if (composition.GetLength() > 0) {
    composition = TmyWString();
    RequestMeasure();
  }
  // At most three bytes are waiting on entry, because the count goes back to 0 after a conversion
  // or a fourth byte. The fifth place in pending is for the terminating zero.
  pending[pendingCount++] = static_cast<char>(*character & 0xFF);
  pending[pendingCount] = 0;
  // A character of a multibyte code page arrives as several messages: the
  // bytes wait until they convert.
  TmyWString converted(pending, CP_ACP, static_cast<int>(pendingCount));
  if (converted.GetLength() > 0) {
    pendingCount = 0;
    ReplaceSelection(converted);
  } else if (pendingCount >= 4) {
    pendingCount = 0;
  }
}

void Tmy_Edit::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::DoOnLButtonDown(keys, x, y);
  // A press collapses the selection to the clicked place, which becomes the anchor that
  // DoOnMouseMove keeps while dragging.
  SetSelection(CharIndexAtX(x, true), static_cast<unsigned>(-1));
}

void Tmy_Edit::DoOnMouseMove(int keys, int x, int y) {
  TmyControl::DoOnMouseMove(keys, x, y);
  if (keys & MK_LBUTTON) SetSelection(CharIndexAtX(x, true), anchor);
}

void Tmy_Edit::DoOnDblClick(int x, int y) {
  TmyControl::DoOnDblClick(x, y);
  SetSelection(0, text.GetLength());
}

// ---------------------------------------------------------------------------
// Clipboard

bool Tmy_Edit::CopyToClipboard() {
  if (passwordChar) return false;
  TmyControl* top = GetTopLevelWindow();
  if (!OpenClipboard(top ? top->GetHandle() : nullptr)) return false;
  EmptyClipboard();
  // Stays false when nothing is selected, so the callers that cut can take true to mean that the
  // selected text is on the clipboard.
  bool copied = false;
  if (caret != anchor) {
    const unsigned start = caret < anchor ? caret : anchor;
    const unsigned count = caret < anchor ? anchor - caret : caret - anchor;
    const TmyString narrow = text.SubString(start, count).ToNarrow();
    // SetClipboardData needs movable memory. The extra byte holds the terminating zero that
    // CF_TEXT requires.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, narrow.GetLength() + 1)) {
      if (void* bytes = GlobalLock(memory)) {
        memcpy(bytes, narrow.GetText(), narrow.GetLength() + 1);
        GlobalUnlock(memory);
        copied = SetClipboardData(CF_TEXT, memory) != nullptr;
      }
      // After a successful SetClipboardData the memory belongs to the system and must not be freed
      // here; after a failure it is still this method's.
      if (!copied) GlobalFree(memory);
    }
  }
  CloseClipboard();
  return copied;
}

bool Tmy_Edit::PasteFromClipboard() {
  // The system offers CF_TEXT for Unicode text as well, so this one test covers both formats read
  // below.
  if (!IsClipboardFormatAvailable(CF_TEXT)) return false;
  TmyControl* top = GetTopLevelWindow();
  if (!OpenClipboard(top ? top->GetHandle() : nullptr)) return false;
  bool read = false;
  TmyWString pasted;
  if (HANDLE wide = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* chars = static_cast<const wchar_t*>(GlobalLock(wide))) {
      pasted = TmyWString(chars);
      GlobalUnlock(wide);
      read = true;
    }
  } else if (HANDLE narrow = GetClipboardData(CF_TEXT)) {
    if (const char* chars = static_cast<const char*>(GlobalLock(narrow))) {
      pasted = TmyWString(chars, CP_ACP, -1);
      GlobalUnlock(narrow);
      read = true;
    }
  }
  CloseClipboard();
  // Runs after the clipboard is closed, because ReplaceSelection calls the OnChange handlers and
  // they may want to open it. The result tells whether text was read, not whether it went in: a
  // read-only field also returns true.
  if (read) ReplaceSelection(pasted);
  return read;
}
