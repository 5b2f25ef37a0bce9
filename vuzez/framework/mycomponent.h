// TmyComponent: the control that owns a window. Its window comes from the
// one class "TmyComponent", is bound to the object through an entry thunk of
// the application's pool, and hands every message to the virtual WndProc,
// which turns them into the control tree's painting, layout and input.
#pragma once

#include <windows.h>

#include "myevent.h"
#include "mylist.h"
#include "mylocks.h"
#include "mymodalwindows.h"
#include "mycontrol.h"

class TmyBitmapDD;

// Serialises invalidation of windows (from any thread) against the reading
// of update regions while a window paints.
extern TmyCriticalSection gComponentInvalidate;

// Private window messages.
enum : UINT {
  kMsgUserFirst = 1024,       // 1024 + id: user messages, ids 0 to 30102
  kMsgBringToFront = 31127,   // lParam: the window to activate
  kMsgDeferredShow = 31128,   // wParam: visible
  kMsgControlFirst = 31129,   // 31129 + id: control messages, lParam the target's control id
};

class TmyComponent : public TmyControl {
public:
  // x = y = -1 centres the window on the screen. parent may be null.
  TmyComponent(const char* windowName, DWORD style, DWORD exStyle, int x, int y, int width, int height,
                HWND parent);
  ~TmyComponent() override;

  // Overrides of the control's operations.
  void WMPaint(HDC dc) override;
  bool HasFocus() override;
  void GetWindowOffset(POINT* offset) override;
  TmyControl* GetTopLevelWindow() override;
  void InvalidateRgn(HRGN rgn) override;
  void Invalidate() override;
  void Update() override;
  void SetEnabled(bool enable) override;
  void SetVisible(bool show) override;
  bool IsEnabled() override;
  bool IsVisible() override;
  HDC GetDC() override;
  void ReleaseDC(HDC dc) override;
  int GetHeight() override { return static_cast<int>(clientHeight); }
  int GetWidth() override { return static_cast<int>(clientWidth); }
  void AutoSize(int marginX, int marginY) override;
  void GetScreenPosition(POINT* p, bool client) override;
  void SetBounds(int x, int y, int width, int height) override;
  bool Move(int x, int y) override;
  bool Resize(int width, int height) override;
  RECT* GetClientRect(RECT* r) override;
  void SetFont(HFONT newFont) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;

  // Operations of windows, in their slot order.
  virtual void UpdateBounds();
  virtual int DoOnEraseBackground(HDC dc);
  virtual int DoOnCommand(WPARAM wParam) { (void)wParam; return 0; }
  virtual int DoOnNotify(NMHDR* header) { (void)header; return 0; }
  virtual void DoOnContextMenu(int x, int y);
  virtual void DoOnChildComponentCreated(TmyComponent* child) { (void)child; }
  virtual void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) { (void)id, (void)wParam, (void)lParam; }
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void SetText(TmyString text);
  virtual LRESULT SetWindowText(const char* text);
  virtual TmyString GetText();
  virtual int GetWindowText(char* buffer, int size);
  virtual int GetTextLength();
  virtual void SetRedraw(bool on);
  virtual bool IsDoubleBuffered() { return backBuffer != nullptr; }
  virtual void SetDoubleBuffered(bool on);
  // Ids above 16384 are refused.
  virtual bool PostUserMessage(unsigned id, WPARAM wParam, LPARAM lParam);
  virtual bool PostOwnControlMessage(TmyControl* target, int id, int param);
  virtual void SetClientSize(int width, int height);

  // The first procedure of the class and the target of every thunk.
  static LRESULT CALLBACK InitialWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ThunkWndProc(void* component, UINT message, WPARAM wParam, LPARAM lParam);

  bool SetTimer(UINT id, UINT ms) { return ::SetTimer(handle, id, ms, nullptr) != 0; }
  void KillTimer(UINT id) { ::KillTimer(handle, id); }
  DWORD GetWindowStyle() const { return static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE)); }
  void SetWindowStyle(DWORD style) { SetWindowLongA(handle, GWL_STYLE, static_cast<LONG>(style)); }
  DWORD GetWindowExStyle() const { return static_cast<DWORD>(GetWindowLongA(handle, GWL_EXSTYLE)); }
  void CenterOnMonitor();
  void UpdateBackBuffer();
  // Adopts an existing (native) window in place of the own one.
  void Subclass(HWND window);
  int GetModalResult() const { return modalResult; }

  // Modal runs. ShowModal disables the thread's other windows, runs
  // ModalLoop and re-enables exactly those; both return the modal result
  // (0 when the application quits meanwhile). EndModal ends the loop of this
  // window or, when it runs none, of the nearest parent window that does.
  int ShowModal(HWND owner);
  int ModalLoop(HWND owner);
  void EndModal(int result);
  TmyBitmapDD* GetBackBuffer() const { return backBuffer; }
  WNDPROC GetPreviousWndProc() const { return previousWndProc; }

  // Hook run first for every message; a handler that consumes the message
  // sets it to 0 and leaves the result in wParam.
  TmyEvent<void(TmyComponent* sender, UINT* message, WPARAM* wParam, LPARAM* lParam)> OnMessage;
  TmyEvent<void(TmyComponent* sender, int x, int y)> OnContextMenu;

protected:
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(previousWndProc, handle, message, wParam, lParam);
  }
  LRESULT Paint(WPARAM wParam);
  void Resized(int cx, int cy);
  void FocusGained(HWND previous);
  void FocusLost(HWND next);
  LRESULT ChooseCursor();

  void* thunk;
  int modalResult;
  TmyBitmapDD* backBuffer;
  int inModalLoop;
  unsigned clientWidth;
  unsigned clientHeight;
  WNDPROC previousWndProc;
  // A window destroyed from outside takes its object with it, except that
  // of a dialog (which may live on the stack): a dialog clears its handle
  // and ends its modal run, and its creator deletes it.
  bool deleteWhenDestroyed = true;
  // A window of the program's own machinery that the user never closes
  // (the hover monitor, the tool tip, a menu's window, a channel's): it
  // belongs to the object that made it, which keeps using it. A close from
  // outside, as a script closing every window of a program sends, goes to
  // the main window instead, which ends the program in its own order.
  bool handsOnClose = false;
};
