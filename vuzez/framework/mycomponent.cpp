// Windows of the program: construction through the first window procedure
// and the entry thunk, the message dispatch of WndProc, painting with and
// without a back buffer, resizing, focus, cursor and activation handling,
// and the placement and text operations.
#include "mycomponent.h"
#include "mystaticorder.h"

#include <imm.h>

#include "myapplication.h"
#include "mybitmap.h"
#include "mydrawing.h"
#include "myinput.h"
#include "mynestedloop.h"
#include "myregistry.h"

TmyCriticalSection gComponentInvalidate __attribute__((init_priority(kStaticComponentInvalidate)))("ComponentInvalidate");

namespace {

// The component whose window this thread is creating; taken by the first
// message the new window receives.
thread_local TmyComponent* tlsCreatingComponent = nullptr;

// Holds gComponentInvalidate for a scope.
class InvalidateLock {
public:
  InvalidateLock() { gComponentInvalidate.Enter(); }
  ~InvalidateLock() { gComponentInvalidate.Leave(); }
  InvalidateLock(const InvalidateLock&) = delete;
  InvalidateLock& operator=(const InvalidateLock&) = delete;
};

}  // namespace

TmyComponent* TmyControl::FromHandle(HWND window) {
  if (!window) return nullptr;
  const void* proc = reinterpret_cast<const void*>(GetWindowLongA(window, GWL_WNDPROC));
  const uint8_t* pool = gApplication.GetThunkPool();
  // Only addresses inside the pool are thunks; anything else is another
  // window's procedure and is not looked up (which would trace).
  if (!pool || proc < pool || proc >= pool + TmyApplication::kThunkPoolBytes) return nullptr;
  return static_cast<TmyComponent*>(gApplication.ControlByThunk(proc));
}

// ---------------------------------------------------------------------------
// Construction and destruction

TmyComponent::TmyComponent(const char* windowName, DWORD style, DWORD exStyle, int x, int y, int width, int height,
                           HWND parentWindow)
    : TmyControl(TmyControl::FromHandle(parentWindow), x, y, width, height),
      thunk(nullptr),
      modalResult(0),
      backBuffer(nullptr),
      inModalLoop(0),
      clientWidth(0),
      clientHeight(0),
      previousWndProc(DefWindowProcA) {
  RegisterTypeId(this, 3, "Component");
  if (!gApplication.GetInitialWndProc()) gApplication.SetInitialWndProc(&TmyComponent::InitialWndProc);
  if (x == -1 && y == -1) {
    x = (GetSystemMetrics(SM_CXFULLSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYFULLSCREEN) - height) / 2;
  }
  thunk = gApplication.AllocThunk(&TmyComponent::ThunkWndProc, this);
  if (!(style & WS_VISIBLE)) SetFlag(kFlagHidden, true);
  if (thunk) {
    // Without a thunk the window could never reach this object: the
    // component then stays without a window and answers nothing.
    tlsCreatingComponent = this;
    HWND created = CreateWindowExA(exStyle, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(gApplication.GetWindowClassAtom())),
                                   windowName, style, x, y, width, height, parentWindow, nullptr,
                                   gApplication.GetHInstance(), this);
    tlsCreatingComponent = nullptr;
    handle = created;
  }
  if (!handle && thunk) {
    gApplication.FreeThunk(thunk);
    thunk = nullptr;
  }
  if (handle) {
    TmyComponent::UpdateBounds();
    SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()), 1);
  }
  if (!(style & WS_CHILD) && parent) parent->RemoveChild(this);
  if (TmyComponent* owner = dynamic_cast<TmyComponent*>(parent)) owner->DoOnChildComponentCreated(this);
}

TmyComponent::~TmyComponent() {
  // The application must not keep pointing at a window that is gone.
  if (gApplication.GetActiveComponent() == this) gApplication.SetActiveComponent(nullptr);
  delete backBuffer;
  backBuffer = nullptr;
  if (handle) {
    HWND window = handle;
    handle = nullptr;
    // The window's own procedure takes its last messages, as when it is
    // destroyed from outside: this object's handlers are past use, while an
    // adopted control still has to release what it keeps per window. And a
    // window that outlives this call (DestroyWindow refuses another
    // thread's window) never reaches the thunk freed below, which the next
    // component to be made is given.
    SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG>(previousWndProc));
    if (!DestroyWindow(window))
      TraceDebug(this, 0, "Window %x not destroyed, err=%d", unsigned(uintptr_t(window)), int(GetLastError()));
  }
  if (thunk) gApplication.FreeThunk(thunk);
  thunk = nullptr;
}

void TmyComponent::Subclass(HWND window) {
  if (!window || !thunk) return;
  if (handle) {
    SetWindowLongA(handle, GWL_WNDPROC, reinterpret_cast<LONG>(previousWndProc));
    DestroyWindow(handle);
  }
  previousWndProc = reinterpret_cast<WNDPROC>(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG>(thunk)));
  handle = window;
}

LRESULT CALLBACK TmyComponent::InitialWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TmyComponent* component = tlsCreatingComponent;
  if (!component) return 0;
  tlsCreatingComponent = nullptr;
  component->handle = window;
  SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG>(component->thunk));
  return component->WndProc(message, wParam, lParam);
}

LRESULT CALLBACK TmyComponent::ThunkWndProc(void* component, UINT message, WPARAM wParam, LPARAM lParam) {
  return static_cast<TmyComponent*>(component)->WndProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The window procedure

LRESULT TmyComponent::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  TmyProfilerScope scope(__LINE__, __FILE__, "TmyComponent::WndProc");
  if (!handle) return 0;
  OnMessage.Invoke(this, &message, &wParam, &lParam);
  if (message == 0) return static_cast<LRESULT>(wParam);

  if (message >= kMsgUserFirst && message < kMsgBringToFront) {
    {
      TmyProfilerScope user(__LINE__, __FILE__, "TmyComponent::WndProc");
      DoOnUserMessage(static_cast<int>(message - kMsgUserFirst), wParam, lParam);
    }
    return Default(message, wParam, lParam);
  }
  if (message == kMsgBringToFront) {
    SetForegroundWindow(reinterpret_cast<HWND>(lParam));
    SetActiveWindow(reinterpret_cast<HWND>(lParam));
    return 0;
  }
  if (message == kMsgDeferredShow) {
    TmyControl::SetVisible(wParam != 0);
    return Default(message, wParam, lParam);
  }
  if (message >= kMsgControlFirst && message <= 32767) {
    // lParam names the target by its control id: a deleted target is no
    // longer found, and its address is never read.
    TmyControl* target = FromControlId(static_cast<uint32_t>(lParam));
    if (target && IsAncestorOf(target)) {
      TmyProfilerScope control(__LINE__, __FILE__, "TmyComponent::WndProc");
      target->DoOnControlMessage(static_cast<int>(message - kMsgControlFirst), static_cast<int>(wParam));
    } else {
      TraceDebug(this, 0, "No control message");
    }
    return Default(message, wParam, lParam);
  }
  if (message >= 32768) return Default(message, wParam, lParam);

  const int x = static_cast<int16_t>(LOWORD(lParam));
  const int y = static_cast<int16_t>(HIWORD(lParam));
  const int keys = static_cast<int>(wParam);
  switch (message) {
    case WM_DESTROY: {
      LRESULT result = Default(message, wParam, lParam);
      if (handle) {
        // Destroyed from outside. The last messages of the window go to its
        // own former procedure.
        SetWindowLongA(handle, GWL_WNDPROC, reinterpret_cast<LONG>(previousWndProc));
        handle = nullptr;
        if (deleteWhenDestroyed) {
          delete this;
        } else if (inModalLoop) {
          modalResult = -1;
        }
      }
      return result;
    }
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) Resized(LOWORD(lParam), HIWORD(lParam));
      return Default(message, wParam, lParam);
    case WM_ACTIVATE: {
      const int state = LOWORD(wParam);
      if ((state == WA_ACTIVE || state == WA_CLICKACTIVE) && gModalWindows.GetCount() > 0) {
        HWND top = static_cast<HWND>(gModalWindows.GetItem(static_cast<unsigned>(gModalWindows.GetCount() - 1)));
        if (top && top != handle) {
          HWND h = top;
          for (HWND next = GetWindow(h, GW_ENABLEDPOPUP); next && next != h; next = GetWindow(h, GW_ENABLEDPOPUP)) h = next;
          PostMessageA(handle, kMsgBringToFront, 0, reinterpret_cast<LPARAM>(h));
        }
      }
      if (state != WA_INACTIVE) gApplication.SetActiveComponent(this);
      else if (gApplication.GetActiveComponent() == this) gApplication.SetActiveComponent(nullptr);
      return Default(message, wParam, lParam);
    }
    case WM_SETFOCUS:
      FocusGained(reinterpret_cast<HWND>(wParam));
      return Default(message, wParam, lParam);
    case WM_KILLFOCUS:
      FocusLost(reinterpret_cast<HWND>(wParam));
      return Default(message, wParam, lParam);
    case WM_ENABLE:
      DoEnable(wParam != 0);
      return Default(message, wParam, lParam);
    case WM_PAINT:
      return Paint(wParam);
    case WM_CLOSE:
      if (inModalLoop) {
        TraceDebug(this, 0, "Ending Modal Loop");
        modalResult = -1;
        return 0;
      }
      if (handsOnClose) {
        TmyComponent* main = gApplication.GetMainWindow();
        if (main && main != this && main->GetHandle()) PostMessageA(main->GetHandle(), WM_CLOSE, 0, 0);
        return 0;
      }
      // A message box, system dialog or plug-in call open on this thread
      // has callers that still hold this window: it closes once they have
      // returned.
      if (TmyNestedLoop::DeferClose(handle)) return 0;
      if (gApplication.GetMainWindow() == this) PostQuitMessage(0);
      return Default(message, wParam, lParam);
    case WM_ERASEBKGND:
      if (backBuffer && reinterpret_cast<HDC>(wParam) != backBuffer->GetDC()) return 1;
      return DoOnEraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_SHOWWINDOW:
      PostMessageA(handle, kMsgDeferredShow, wParam, lParam);
      return Default(message, wParam, lParam);
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) return ChooseCursor();
      return Default(message, wParam, lParam);
    case WM_WINDOWPOSCHANGING: {
      WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      const bool noSize = pos->flags & SWP_NOSIZE, noMove = pos->flags & SWP_NOMOVE;
      const bool same = pos->x == bounds.left && pos->y == bounds.top && pos->cx == GetBoundsWidth() &&
                        pos->cy == GetBoundsHeight();
      if (!(noSize && noMove) && !same) {
        if (noSize) {
          pos->cx = GetBoundsWidth();
          pos->cy = GetBoundsHeight();
        }
        if (noMove) {
          pos->x = bounds.left;
          pos->y = bounds.top;
        }
        int px = pos->x, py = pos->y, pw = pos->cx, ph = pos->cy;
        AdjustBounds(&px, &py, &pw, &ph);
        pos->x = px, pos->y = py, pos->cx = pw, pos->cy = ph;
      }
      return Default(message, wParam, lParam);
    }
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOMOVE)) {
        OffsetRect(&bounds, pos->x - bounds.left, pos->y - bounds.top);
        DoOnMove();
      }
      if (!(pos->flags & SWP_NOSIZE)) {
        bounds.right = bounds.left + pos->cx;
        bounds.bottom = bounds.top + pos->cy;
      }
      if (pos->flags & SWP_SHOWWINDOW) PostMessageA(handle, kMsgDeferredShow, 1, lParam);
      else if (pos->flags & SWP_HIDEWINDOW) PostMessageA(handle, kMsgDeferredShow, 0, lParam);
      return Default(message, wParam, lParam);
    }
    case WM_NOTIFY: {
      Default(message, wParam, lParam);
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (TmyComponent* from = header ? FromHandle(header->hwndFrom) : nullptr)
        return from->DoOnNotify(const_cast<NMHDR*>(header));
      return 0;
    }
    case WM_CONTEXTMENU:
      DoOnContextMenu(x, y);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      RouteKeyDown(static_cast<int>(wParam), static_cast<int>(lParam));
      return Default(message, wParam, lParam);
    case WM_KEYUP:
      RouteKeyUp(static_cast<int>(wParam), static_cast<int>(lParam));
      return Default(message, wParam, lParam);
    case WM_CHAR: {
      unsigned character = static_cast<unsigned>(wParam);
      RouteChar(&character, static_cast<int>(lParam));
      if (character == 0 || previousWndProc == DefWindowProcA) return 0;
      return Default(message, character, lParam);
    }
    case WM_IME_STARTCOMPOSITION:
      TraceDebug(this, 0, "IME START: %x %x", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
      return Default(message, wParam, lParam);
    case WM_IME_ENDCOMPOSITION:
      TraceDebug(this, 0, "IME END: %x %x", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
      return Default(message, wParam, lParam);
    case WM_IME_COMPOSITION: {
      TraceDebug(this, 0, "IME COMP: %x %x", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
      HIMC context = ImmGetContext(handle);
      wchar_t buffer[16] = {};
      LONG bytes = context ? ImmGetCompositionStringW(context, GCS_COMPSTR, buffer, sizeof buffer) : 0;
      if (bytes < 0) bytes = 0;
      TmyWString text(buffer, static_cast<int>(bytes / 2));
      TraceDebug(this, 0, "IME string: [%d] %x", static_cast<int>(bytes), static_cast<unsigned>(buffer[0]));
      if (context) ImmReleaseContext(handle, context);
      RouteTextInput(text);
      return Default(message, wParam, lParam);
    }
    case WM_COMMAND:
      if (lParam) {
        if (TmyComponent* child = FromHandle(reinterpret_cast<HWND>(lParam))) return child->DoOnCommand(wParam);
      }
      return Default(message, wParam, lParam);
    case WM_TIMER:
      DoOnTimer(static_cast<int>(wParam));
      return Default(message, wParam, lParam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (TmyComponent* c = FromHandle(reinterpret_cast<HWND>(lParam))) {
        HGDIOBJ brush = GetStockObject(DC_BRUSH);
        SelectObject(dc, brush);
        SetDCBrushColor(dc, static_cast<COLORREF>(c->GetBackColor()));
        SelectObject(dc, c->GetFont());
        ::SetTextColor(dc, static_cast<COLORREF>(c->IsEnabled() ? c->GetTextColor() : c->GetDisabledTextColor()));
        SetBkColor(dc, static_cast<COLORREF>(c->GetBackColor()));
        return reinterpret_cast<LRESULT>(brush);
      }
      TraceDebug(this, 0, "WM_CTLCOLOR with undefined handle %x, dc=%x", static_cast<unsigned>(lParam),
                 static_cast<unsigned>(wParam));
      return Default(message, wParam, lParam);
    }
    case WM_MOUSEMOVE:
      RouteMouseEvent(0, keys, x, y);
      return Default(message, wParam, lParam);
    case WM_LBUTTONDOWN:
      SetCapture(handle);
      RouteMouseEvent(1, keys, x, y);
      return Default(message, wParam, lParam);
    case WM_LBUTTONUP:
      ReleaseCapture();
      RouteMouseEvent(0x8001, keys, x, y);
      return Default(message, wParam, lParam);
    case WM_RBUTTONDOWN:
      SetCapture(handle);
      RouteMouseEvent(2, keys, x, y);
      return Default(message, wParam, lParam);
    case WM_RBUTTONUP:
      ReleaseCapture();
      RouteMouseEvent(0x8002, keys, x, y);
      return Default(message, wParam, lParam);
    case WM_MOUSEWHEEL: {
      const int notches = static_cast<int16_t>(HIWORD(wParam)) / 120;  // truncates toward zero
      const int word = static_cast<int>((static_cast<uint32_t>(notches) << 16) | LOWORD(wParam));
      RouteMouseEvent(0x8000, word, 0, 0);
      return 0;
    }
    default:
      return Default(message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// Painting

LRESULT TmyComponent::Paint(WPARAM wParam) {
  TmyProfilerScope scope(__LINE__, __FILE__, "TmyComponent::WndProc");
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  gComponentInvalidate.Enter();
  const int kind = GetUpdateRgn(handle, region, FALSE);
  if (kind == NULLREGION || kind == ERROR) {
    ValidateRgn(handle, nullptr);
    gComponentInvalidate.Leave();
    DeleteObject(region);
    return 0;
  }
  if (backBuffer && wParam == 0) {
    // The outer, buffered paint: the nested one draws the update region into
    // the back buffer, which then goes to the window in one copy. The lock
    // is held to the end (the nested paint enters it again).
    PAINTSTRUCT ps;
    HDC windowDC = BeginPaint(handle, &ps);
    HDC bufferDC = backBuffer->GetDC();
    SelectClipRgn(bufferDC, region);
    ::InvalidateRgn(handle, region, FALSE);
    SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(bufferDC), 0);
    SendMessageA(handle, WM_PAINT, reinterpret_cast<WPARAM>(bufferDC), 0);
    SelectClipRgn(bufferDC, nullptr);
    backBuffer->Draw(windowDC, 0, 0, nullptr, SRCCOPY);
    ValidateRgn(handle, nullptr);
    EndPaint(handle, &ps);
    gComponentInvalidate.Leave();
  } else {
    PAINTSTRUCT ps;
    HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : BeginPaint(handle, &ps);
    gComponentInvalidate.Leave();
    HGDIOBJ pen = SelectObject(dc, GetStockObject(DC_PEN));
    HGDIOBJ brush = SelectObject(dc, GetStockObject(DC_BRUSH));
    SelectClipRgn(dc, region);
    DoPaint(dc);
    SelectClipRgn(dc, nullptr);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    if (!wParam) EndPaint(handle, &ps);
  }
  DeleteObject(region);
  return 0;
}

void TmyComponent::WMPaint(HDC dc) {
  TmyControl::WMPaint(dc);
  if (previousWndProc != DefWindowProcA) CallWindowProcA(previousWndProc, handle, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
}

int TmyComponent::DoOnEraseBackground(HDC dc) {
  if (previousWndProc != DefWindowProcA)
    return static_cast<int>(CallWindowProcA(previousWndProc, handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
  RECT client;
  ::GetClientRect(handle, &client);
  for (TmyControl* c = firstChild; c; c = c->GetNextSibling()) {
    if (c->GetHandle() || !c->IsVisible() || c->IsTransparent()) continue;
    const RECT* b = c->GetBoundsRect();
    ExcludeClipRect(dc, b->left, b->top, b->right, b->bottom);
  }
  FillRectColor(dc, &client, static_cast<COLORREF>(GetFaceColor()));
  SelectClipRgn(dc, nullptr);
  return 1;
}

void TmyComponent::InvalidateRgn(HRGN rgn) {
  InvalidateLock lock;
  ::InvalidateRgn(handle, rgn, TRUE);
}

void TmyComponent::Invalidate() {
  HRGN area = CreateRectRgn(0, 0, GetBoundsWidth(), GetBoundsHeight());
  HRGN child = CreateRectRgn(0, 0, 0, 0);
  for (TmyControl* c = firstChild; c; c = c->GetNextSibling()) {
    if (!c->IsVisible() || c->IsTransparent()) continue;
    const RECT* b = c->GetBoundsRect();
    SetRectRgn(child, b->left, b->top, b->right, b->bottom);
    CombineRgn(area, area, child, RGN_DIFF);
  }
  DeleteObject(child);
  {
    InvalidateLock lock;
    ::InvalidateRgn(handle, area, TRUE);
  }
  DeleteObject(area);
}

void TmyComponent::Update() { UpdateWindow(handle); }

void TmyComponent::SetDoubleBuffered(bool on) {
  if (on == (backBuffer != nullptr)) return;
  if (on) {
    backBuffer = new TmyBitmapDD(static_cast<int>(clientWidth), static_cast<int>(clientHeight));
  } else {
    delete backBuffer;
    backBuffer = nullptr;
  }
  Invalidate();
}

void TmyComponent::UpdateBackBuffer() {
  if (!backBuffer) return;
  if (backBuffer->GetWidth() == static_cast<int>(clientWidth) && backBuffer->GetHeight() == static_cast<int>(clientHeight))
    return;
  delete backBuffer;
  backBuffer = new TmyBitmapDD(static_cast<int>(clientWidth), static_cast<int>(clientHeight));
}

// ---------------------------------------------------------------------------
// Size, focus, cursor

void TmyComponent::Resized(int cx, int cy) {
  const int b = GetBorderWidth();
  const int w = GetWidth(), h = GetHeight();
  // Only the strips along the right and bottom edges, border included.
  if (cx != w) {
    RECT strip = {(cx > w ? w : cx) - b, 0, cx, cy};
    TmyControl::InvalidateRect(&strip);
  }
  if (cy != h) {
    RECT strip = {0, (cy > h ? h : cy) - b, cx, cy};
    TmyControl::InvalidateRect(&strip);
  }
  clientWidth = static_cast<unsigned>(cx);
  clientHeight = static_cast<unsigned>(cy);
  if (backBuffer) UpdateBackBuffer();
  AlignChildren();
  DoOnResize();
  if (alignMode && parent) parent->AlignChildren();
}

void TmyComponent::FocusGained(HWND previous) {
  TmyComponent* from = FromHandle(previous);
  if (from && from->GetTopLevelWindow() == GetTopLevelWindow()) {
    if (!TestFlag(kFlagFocusPath)) SetFocusedChild(this);
    return;
  }
  // From outside: the focus goes back to the control that held it.
  TmyControl* c = this;
  for (;;) {
    TmyControl* next = nullptr;
    for (TmyControl* child = c->GetFirstChild(); child; child = child->GetNextSibling()) {
      if (child->TestFlag(kFlagFocusPath) && child->IsEnabled() && child->IsVisible()) {
        next = child;
        break;
      }
    }
    if (!next) break;
    c = next;
  }
  c->SetFocus();
}

void TmyComponent::FocusLost(HWND next) {
  TmyComponent* to = FromHandle(next);
  if (to && to->GetTopLevelWindow() == GetTopLevelWindow()) return;
  TmyControl* c = this;
  for (;;) {
    TmyControl* deeper = nullptr;
    for (TmyControl* child = c->GetFirstChild(); child; child = child->GetNextSibling()) {
      if (child->TestFlag(kFlagFocusPath)) {
        deeper = child;
        break;
      }
    }
    if (!deeper) break;
    c = deeper;
  }
  c->DoOnFocus(false);
}

LRESULT TmyComponent::ChooseCursor() {
  POINT p;
  InputCursorPos(&p);
  ScreenToClient(handle, &p);
  TmyControl* c = ChildAt(p.x, p.y, true);
  if (!c) c = this;
  TmyControl* top = GetTopLevelWindow();
  while (c != top && c->GetParent() && !c->GetCursor()) c = c->GetParent();
  HCURSOR chosen = c->GetCursor() ? c->GetCursor() : cursor;
  if (chosen && chosen != ::GetCursor()) ::SetCursor(chosen);
  return 1;
}

void TmyComponent::DoOnContextMenu(int x, int y) {
  if (x == -1 && y == -1) {
    POINT p;
    InputCursorPos(&p);
    x = p.x;
    y = p.y;
  }
  OnContextMenu.Invoke(this, x, y);
}

// ---------------------------------------------------------------------------
// State answered by the window

bool TmyComponent::HasFocus() { return ::GetFocus() == handle && handle; }

void TmyComponent::GetWindowOffset(POINT* offset) { offset->x = offset->y = 0; }

TmyControl* TmyComponent::GetTopLevelWindow() {
  if ((GetWindowStyle() & WS_CHILD) && parent) return parent->GetTopLevelWindow();
  return this;
}

void TmyComponent::SetEnabled(bool enable) {
  EnableWindow(handle, enable);
  TmyControl::SetEnabled(IsWindowEnabled(handle) != FALSE);
}

void TmyComponent::SetVisible(bool show) {
  SetWindowPos(handle, nullptr, 0, 0, 0, 0,
               (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  TmyControl::SetVisible(show);
}

bool TmyComponent::IsEnabled() { return !TestFlag(kFlagParentDisabled) && IsWindowEnabled(handle); }
bool TmyComponent::IsVisible() { return IsWindowVisible(handle) != FALSE; }
HDC TmyComponent::GetDC() { return handle ? ::GetDC(handle) : nullptr; }
void TmyComponent::ReleaseDC(HDC dc) { ::ReleaseDC(handle, dc); }

// ---------------------------------------------------------------------------
// Placement

void TmyComponent::UpdateBounds() {
  // Without a window (its creation failed) the client area is empty, not
  // whatever the stack held.
  RECT client;
  if (!::GetClientRect(handle, &client)) client = {0, 0, 0, 0};
  clientWidth = static_cast<unsigned>(client.right);
  clientHeight = static_cast<unsigned>(client.bottom);
  GetWindowRect(handle, &bounds);
  if ((GetWindowStyle() & WS_CHILD) && parent) {
    POINT origin;
    parent->GetScreenPosition(&origin, true);
    OffsetRect(&bounds, -origin.x, -origin.y);
  }
}

void TmyComponent::GetScreenPosition(POINT* p, bool client) {
  if (client) {
    *p = {0, 0};
    ClientToScreen(handle, p);
  } else if (!(GetWindowStyle() & WS_CHILD)) {
    *p = {bounds.left, bounds.top};
  } else if (parent) {
    TmyControl::GetScreenPosition(p, true);
  } else {
    *p = {bounds.left, bounds.top};
    ClientToScreen(::GetParent(handle), p);
  }
}

void TmyComponent::SetBounds(int x, int y, int width, int height) {
  SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
}

bool TmyComponent::Move(int x, int y) {
  return SetWindowPos(handle, nullptr, x, y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE) != FALSE;
}

bool TmyComponent::Resize(int width, int height) {
  if (width == -1) width = GetBoundsWidth();
  if (height == -1) height = GetBoundsHeight();
  return SetWindowPos(handle, nullptr, 0, 0, width, height, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE) != FALSE;
}

void TmyComponent::AutoSize(int marginX, int marginY) {
  TmyControl::AutoSize(marginX + GetBoundsWidth() - static_cast<int>(clientWidth),
                       marginY + GetBoundsHeight() - static_cast<int>(clientHeight));
}

RECT* TmyComponent::GetClientRect(RECT* r) {
  ::GetClientRect(handle, r);
  const int b = GetBorderWidth();
  if (r->right >= b) {
    r->left += b;
    r->right -= b;
  }
  if (r->bottom >= b) {
    r->top += b;
    r->bottom -= b;
  }
  return r;
}

void TmyComponent::SetClientSize(int width, int height) {
  SetWindowPos(handle, nullptr, 0, 0, width + GetBoundsWidth() - static_cast<int>(clientWidth),
               height + GetBoundsHeight() - static_cast<int>(clientHeight), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TmyComponent::CenterOnMonitor() {
  if (GetWindowStyle() & WS_CHILD) return;
  HWND reference = parent && parent->GetHandle() ? parent->GetHandle() : handle;
  HMONITOR monitor = MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST);
  MONITORINFOEXA info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitor, &info)) return;
  const RECT& work = info.rcWork;
  Move((work.left + work.right) / 2 - static_cast<int>(static_cast<unsigned>(GetBoundsWidth()) / 2),
       (work.top + work.bottom) / 2 - static_cast<int>(static_cast<unsigned>(GetBoundsHeight()) / 2));
}

void TmyComponent::SetFont(HFONT newFont) {
  SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(newFont == InheritFont() ? GetFont() : newFont), 0);
  TmyControl::SetFont(newFont);
}

void TmyComponent::SetBorderSize(int size) {
  TmyControl::SetBorderSize(size);
  AlignChildren();
  SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

void TmyComponent::SetBorderStyle(int style) {
  if (style == TmyControl::GetBorderStyle()) return;
  TmyControl::SetBorderStyle(style);
  AlignChildren();
  SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Text and messages

void TmyComponent::SetText(TmyString text) { SetWindowText(text.GetText()); }

LRESULT TmyComponent::SetWindowText(const char* text) {
  Invalidate();
  return SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

TmyString TmyComponent::GetText() {
  TmyString text(GetTextLength());
  SendMessageA(handle, WM_GETTEXT, text.GetCapacity(), reinterpret_cast<LPARAM>(text.GetText()));
  text.UpdateLength();
  return text;
}

int TmyComponent::GetWindowText(char* buffer, int size) {
  return static_cast<int>(SendMessageA(handle, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int TmyComponent::GetTextLength() { return static_cast<int>(SendMessageA(handle, WM_GETTEXTLENGTH, 0, 0)); }

void TmyComponent::SetRedraw(bool on) {
  SendMessageA(handle, WM_SETREDRAW, on, 0);
  if (on) RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
}

bool TmyComponent::PostUserMessage(unsigned id, WPARAM wParam, LPARAM lParam) {
  if (id > 16384) return false;
  return PostMessageA(handle, kMsgUserFirst + id, wParam, lParam) != FALSE;
}

bool TmyComponent::PostOwnControlMessage(TmyControl* target, int id, int param) {
  return PostMessageA(handle, kMsgControlFirst + static_cast<UINT>(id), static_cast<WPARAM>(param),
                      static_cast<LPARAM>(target ? target->GetControlId() : 0)) != FALSE;
}
