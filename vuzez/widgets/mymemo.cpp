// TmyMemo: the system's edit window adopted as a component, its frame drawn
// by the widget set, its text followed by a windowed scroll bar.
#include "mymemo.h"

#include "myapplication.h"
#include "myscrollbar.h"

#include <vector>

TmyMemo::TmyMemo(HWND parent, int x, int y, int width, int height, DWORD style)
    : TmyComponent("", WS_CHILD, 0, 0, 0, 0, 0, parent), scrollBar(nullptr) {
  RegisterTypeId(this, 8, "Memo");
  // Keys typed in the memo are the memo's own: its OnKeyDown handles them.
  SetForwardKeysToOwner(false);
  HWND edit = CreateWindowExA(0, "EDIT", "", style & ~WS_VISIBLE, x, y, width, height, parent, nullptr,
                              gApplication.GetHInstance(), nullptr);
  if (edit) Subclass(edit);
  UpdateBounds();
  RECT client = {};
  if (handle) ::GetClientRect(handle, &client);
  TmyControl::SetBorderSize(static_cast<int>(static_cast<unsigned>(GetBoundsHeight() - client.bottom) >> 1));
  TmyControl::SetBorderStyle(3);
  SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  ShowWindow(handle, SW_SHOW);
  SetFont(GetOwnFont());
}

TmyMemo::~TmyMemo() {
  delete scrollBar;
  scrollBar = nullptr;
}

void TmyMemo::SetFont(HFONT newFont) {
  TmyComponent::SetFont(newFont);
  // A new font resets the edit's margins.
  if (scrollBar) SetRightMargin(scrollBar->GetBoundsWidth());
}

int TmyMemo::GetLineCount() { return static_cast<int>(Send(EM_GETLINECOUNT)); }
int TmyMemo::GetLineIndex(int line) { return static_cast<int>(Send(EM_LINEINDEX, static_cast<WPARAM>(line))); }
int TmyMemo::GetLineLength(int line) {
  return static_cast<int>(Send(EM_LINELENGTH, static_cast<WPARAM>(GetLineIndex(line))));
}

TmyString TmyMemo::GetLine(int line) {
  int room = GetLineLength(line) + 1;
  if (room < 3) room = 3;
  std::vector<char> buffer(static_cast<size_t>(room) + 1, 0);
  *reinterpret_cast<WORD*>(buffer.data()) = static_cast<WORD>(room);
  int copied = static_cast<int>(Send(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer.data())));
  if (copied < 0) copied = 0;
  if (copied > room) copied = room;
  return TmyString(buffer.data(), copied);
}

int TmyMemo::GetLine(int line, char* buffer, WORD size) {
  if (size < 2) return 0;
  *reinterpret_cast<WORD*>(buffer) = static_cast<WORD>(size - 1);
  int copied = static_cast<int>(Send(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
  if (copied < 0) copied = 0;
  if (copied > size - 1) copied = size - 1;
  buffer[copied] = 0;
  return copied;
}

void TmyMemo::AddLine(TmyString text) {
  const int last = GetLineCount() - 1;
  InsertText(GetLineIndex(last) + GetLineLength(last), text + "\r\n");
}

void TmyMemo::Append(const char* text) {
  const int last = GetLineCount() - 1;
  InsertText(GetLineIndex(last) + GetLineLength(last), text);
}

void TmyMemo::InsertText(int pos, TmyString text) { InsertText(pos, text.GetText()); }
void TmyMemo::InsertText(int pos, const char* text) {
  Send(EM_SETSEL, static_cast<WPARAM>(pos), pos);
  ReplaceSelection(text);
}

void TmyMemo::ReplaceLine(int line, TmyString text) { ReplaceLine(line, text.GetText()); }
void TmyMemo::ReplaceLine(int line, const char* text) {
  SetSelection(GetLineIndex(line), GetLineLength(line));
  ReplaceSelection(text);
}

void TmyMemo::ReplaceSelection(TmyString text) { ReplaceSelection(text.GetText()); }
void TmyMemo::ReplaceSelection(const char* text) { Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text ? text : "")); }

int TmyMemo::GetSelection(int* start, int* length) {
  DWORD from = 0, to = 0;
  if (Send(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to)) == -1) return 0;
  if (start) *start = static_cast<int>(from);
  if (length) *length = static_cast<int>(to - from);
  return 1;
}

void TmyMemo::SetSelection(int start, int length) { Send(EM_SETSEL, static_cast<WPARAM>(start), start + length); }
void TmyMemo::SetReadOnly(bool readOnly) { Send(EM_SETREADONLY, readOnly, 0); }
int TmyMemo::IsReadOnly() { return static_cast<int>(GetWindowLongA(handle, GWL_STYLE) & ES_READONLY); }
void TmyMemo::SetRightMargin(int pixels) { Send(EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, pixels)); }
void TmyMemo::SetLimit(int characters) { Send(EM_LIMITTEXT, static_cast<WPARAM>(characters)); }

LRESULT TmyMemo::SetText(const char* text) {
  const LRESULT result = SetWindowText(text);
  Send(WM_COMMAND, kScrolled, reinterpret_cast<LPARAM>(handle));
  return result;
}

int TmyMemo::PosToLineColumn(int pos, int* column, int* line) {
  const int l = static_cast<int>(Send(EM_LINEFROMCHAR, static_cast<WPARAM>(pos)));
  const int c = pos - GetLineIndex(l);
  if (line) *line = l;
  if (column) *column = c;
  return c;
}

int TmyMemo::GetCaret(int* column, int* line) {
  int start = 0, length = 0;
  GetSelection(&start, &length);
  return PosToLineColumn(start, column, line);
}

void TmyMemo::SetCaret(int column, int line) {
  const int pos = GetLineIndex(line) + column;
  Send(EM_SETSEL, static_cast<WPARAM>(pos), pos);
}

int TmyMemo::GetCharPos(int pos, int* x, int* y) {
  const LRESULT r = Send(EM_POSFROMCHAR, static_cast<WPARAM>(pos));
  const int py = static_cast<int16_t>(HIWORD(r));
  if (x) *x = static_cast<int16_t>(LOWORD(r));
  if (y) *y = py;
  return py;
}

int TmyMemo::CharFromPos(WORD x, WORD y) { return static_cast<int>(Send(EM_CHARFROMPOS, 0, MAKELPARAM(x, y))); }

void TmyMemo::PaintNonClient() {
  HDC dc = GetWindowDC(handle);
  RECT window;
  GetWindowRect(handle, &window);
  RECT r = {0, 0, window.right - window.left, window.bottom - window.top};
  DrawFrame(dc, &r, GetBorderStyle(), GetBorderSize(), GetShadow(), GetFaceColor());
  TmyComponent::ReleaseDC(dc);
}

void TmyMemo::DoOnChange() { OnChange.Invoke(this); }

void TmyMemo::SetScrollBar(bool show, int colour) {
  if (show && scrollBar) {
    if (colour != -1) scrollBar->SetTextColor(colour);
    return;
  }
  if (show) {
    scrollBar = new TmyScrollBar(handle, true, 0, 0, kScrollBarWidth, 40, 4);
    SetWindowLongA(scrollBar->GetHandle(), GWL_STYLE, GetWindowLongA(scrollBar->GetHandle(), GWL_STYLE) & ~WS_TABSTOP);
    SetRightMargin(scrollBar->GetBoundsWidth());
    if (colour != -1) scrollBar->SetTextColor(colour);
    scrollBar->OnChange.Bind(&TmyMemo::BarMoved, this);
    DoOnCommand(kChanged);
    return;
  }
  delete scrollBar;
  scrollBar = nullptr;
  Send(EM_SETMARGINS, EC_RIGHTMARGIN, 0);
}

int TmyMemo::DoOnCommand(WPARAM wParam) {
  switch (HIWORD(wParam)) {
    case EN_CHANGE:
      DoOnChange();
      UpdateScrollBar();
      break;
    case EN_VSCROLL: UpdateScrollBar(); break;
    default: break;
  }
  return 0;
}

void TmyMemo::UpdateScrollBar() {
  if (!scrollBar) return;
  const int lines = GetLineCount();
  const int first = static_cast<int>(Send(EM_GETFIRSTVISIBLELINE));
  RECT format = {};
  Send(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  const unsigned lineHeight = GetTextHeight() > 0 ? static_cast<unsigned>(GetTextHeight()) : 1u;
  int visible = static_cast<int>(static_cast<unsigned>(format.bottom - format.top) / lineHeight);
  if (visible > lines) visible = lines;
  // The bar's own change event would scroll the text to where it already is.
  scrollBar->OnChange.Reset();
  scrollBar->SetRange(0, lines, visible, first);
  scrollBar->OnChange.Bind(&TmyMemo::BarMoved, this);
  OnScroll.Invoke(this);
}

void TmyMemo::BarMoved(TmyControl*) {
  Send(EM_LINESCROLL, 0, static_cast<LPARAM>(scrollBar->GetPosition() - Send(EM_GETFIRSTVISIBLELINE)));
  OnScroll.Invoke(this);
}

LRESULT TmyMemo::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The memo's own notices, sent to itself.
      if (reinterpret_cast<HWND>(lParam) == handle) return DoOnCommand(wParam);
      break;
    case WM_SIZE: {
      const LRESULT result = TmyComponent::WndProc(message, wParam, lParam);
      DoOnCommand(kScrolled);
      return result;
    }
    case WM_NCCALCSIZE:
      if (wParam) {
        const int border = GetBorderWidth(-1, -1);
        InflateRect(&reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0], -border, -border);
        return 0;
      }
      break;
    case WM_NCPAINT: PaintNonClient(); return 0;
    case WM_MOUSEWHEEL: {
      // One line per notch, a forward turn towards the beginning; the edit's
      // own procedure must not scroll a second time.
      const int notches = static_cast<int16_t>(HIWORD(wParam)) / 120;
      Send(EM_LINESCROLL, 0, -notches);
      UpdateScrollBar();
      return 0;
    }
    case WM_VSCROLL:
    case WM_KEYDOWN: {
      // The edit tells its parent of its own scrolling, which need not be a
      // component that passes the notice back.
      const LRESULT result = TmyComponent::WndProc(message, wParam, lParam);
      UpdateScrollBar();
      return result;
    }
    default: break;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}
