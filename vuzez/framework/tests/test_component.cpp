// HALVEX_GUI_TEST: real windows on the shared desktop.
// Tests of TmyComponent under Wine: the window procedure's dispatch of user,
// control and private messages, painting with and without a back buffer,
// the resize strips, mouse, wheel, focus and cursor through real window
// messages, anchored layout in a window, and control messages from threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "myapplication.h"
#include "mybitmap.h"
#include "mycomponent.h"
#include "mydrawing.h"
#include "myinput.h"
#include "mylayout.h"
#include "mymenu.h"
#include "mynestedloop.h"
#include "mytooltip.h"
#include "paintroot.h"
#include "pumpmessages.h"

namespace {

// WS_VISIBLE matters to the painting tests, since a hidden window gathers no update region.
// Without a frame the client area equals the window, so 300 by 200 can be used directly in the
// expectations.
constexpr DWORD kPopup = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;

// A window that records what its virtual handlers receive.
class TWindow : public TmyComponent {
public:
  TWindow(DWORD style = kPopup, int w = 300, int h = 200, HWND parentWindow = nullptr)
      : TmyComponent("test", style, 0, 40, 40, w, h, parentWindow) {}

  // Like the other overrides here, it records first and then forwards to the base class, so the
  // behaviour under test stays the real one.
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    userIds.push_back(id);
    TmyComponent::DoOnUserMessage(id, wParam, lParam);
  }
  int DoOnEraseBackground(HDC dc) override {
    ++erases;
    return TmyComponent::DoOnEraseBackground(dc);
  }
  // A call made while the TmyComponent constructor is still running would not be counted, because
  // C++ does not dispatch to an override of a class whose construction has not begun.
  void DoShow(bool show) override {
    ++shows;
    TmyComponent::DoShow(show);
  }
  void DoOnFocus(bool gained) override {
    log.push_back(gained ? "window.focus" : "window.blur");
    TmyComponent::DoOnFocus(gained);
  }

  std::vector<int> userIds;
  // Separate from the vector that tests hand to TChild, so the window's own focus entries do not
  // mix with those of its children.
  std::vector<std::string> log;
  int erases = 0;
  int shows = 0;
};

// A windowless child that records its input and control messages.
class TChild : public TmyFillControl {
public:
  // The child keeps the pointer to the log, which must therefore outlive it. The tests declare the
  // vector before the window, so it is destroyed later and a late blur can still be written.
  TChild(TmyControl* parent, int x, int y, int w, int h, const char* name, std::vector<std::string>* log)
      : TmyFillControl(parent, x, y, w, h, RGB(0, 160, 0)), name(name), log(log) {}
  // The input handlers do not forward to the base class. They log coordinates relative to the
  // child: a press at 20,20 in the window on a child placed at 10,10 is noted as "down 10,10".
  void DoOnLButtonDown(int, int x, int y) override { Note("down", x, y); }
  void DoOnLButtonUp(int, int x, int y) override { Note("up", x, y); }
  void DoOnMouseMove(int, int x, int y) override { Note("move", x, y); }
  void DoOnFocus(bool gained) override { log->push_back(name + (gained ? ".focus" : ".blur")); }
  void DoOnControlMessage(int id, int param) override {
    Note("control", id, param);
    thread = GetCurrentThreadId();
  }
  std::string name;
  std::vector<std::string>* log;
  // Id of the thread that delivered the last control message, or 0 before the first one. The
  // worker thread test compares it with the GUI thread's id.
  DWORD thread = 0;

private:
  // Builds entries such as "a.move -5,80". Control messages use the same form with the message id
  // and its parameter in place of the coordinates.
  void Note(const char* what, int x, int y) {
    log->push_back(name + "." + what + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

// Returns the bounding box of what is waiting to be painted. GetUpdateRgn fills an existing
// region, hence the empty one made first, and FALSE keeps the query from erasing the background.
// With nothing pending the box is all zeros. A box cannot show holes, so callers choose shapes
// whose remainder is a plain rectangle.
RECT UpdateBox(HWND window) {
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(window, rgn, FALSE);
  RECT box;
  GetRgnBox(rgn, &box);
  DeleteObject(rgn);
  return box;
}

// At namespace scope because the sink is a plain function. It keeps its lines between tests, so a
// user clears it first.
std::vector<std::string> gTrace;
// The length is passed on explicitly, so the text need not end in a zero byte.
void CaptureTrace(void*, const char* text, unsigned length) { gTrace.emplace_back(text, length); }

}  // namespace

// ---------------------------------------------------------------------------
// The window procedure

TEST(ComponentWindowProc, WindowIsBoundToItsObjectThroughTheThunk) {
  TWindow w;
  ASSERT_NE(w.GetHandle(), nullptr);
  EXPECT_EQ(TmyControl::FromHandle(w.GetHandle()), &w);
  EXPECT_EQ(TmyControl::FromHandle(nullptr), nullptr);
  // The desktop window belongs to the system, so the lookup has to recognise a foreign window
  // procedure and not take its data for a component.
  EXPECT_EQ(TmyControl::FromHandle(GetDesktopWindow()), nullptr);
  TmyComponent plain("plain", WS_POPUP, 0, 0, 0, 10, 10, nullptr);
  EXPECT_EQ(plain.GetTypeId(), 3);
  EXPECT_EQ(w.GetWidth(), 300) << "a popup without a frame: the client is the window";
  EXPECT_EQ(w.GetLeft(), 40);
  EXPECT_FALSE(w.IsHidden());
}

TEST(ComponentWindowProc, AnOnMessageHandlerCanConsumeAMessage) {
  struct Hook {
    // The handler gets pointers, so it can rewrite the message. Setting the message to 0 marks it
    // as consumed, and what it leaves in wParam becomes the result of the window procedure: here
    // SendMessageA returns 5.
    void Take(TmyComponent*, UINT* message, WPARAM* wParam, LPARAM*) {
      if (*message == WM_USER + 7) {
        *message = 0;
        *wParam = 5;
      }
    }
  } hook;
  TWindow w;
  w.OnMessage.Bind(&Hook::Take, &hook);
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_USER + 7, 0, 0), 5);
  EXPECT_TRUE(w.userIds.empty()) << "no other handling";
}

TEST(ComponentWindowProc, UserMessagesAndThePrivateOnes) {
  TWindow w;
  // 16384 is the highest id accepted. The id is posted as WM_USER + id, so it travels as 1024 +
  // 16384 = 17408, while 16385 would have been 17409.
  EXPECT_TRUE(w.PostUserMessage(16384, 1, 2));
  EXPECT_FALSE(w.PostUserMessage(16385, 1, 2));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, w.GetHandle(), 0, 0, PM_REMOVE | PM_NOYIELD));
  // Skips whatever else the new window has in its queue. If the queue runs dry first, msg keeps
  // the last other message and the comparison below fails.
  while (msg.message != 17408 && PeekMessageA(&msg, w.GetHandle(), 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(msg.message, 17408u);
  EXPECT_FALSE(PeekMessageA(&msg, w.GetHandle(), 17409, 17409, PM_REMOVE)) << "16385 posted nothing";
  // Of these three messages 31126 alone reaches the user handler, as id 31126 - 1024 = 30102. The
  // posted 16384 is missing from the list because it was taken off the queue without being
  // dispatched.
  SendMessageA(w.GetHandle(), 31126, 0, 0);
  SendMessageA(w.GetHandle(), 31127, 0, reinterpret_cast<LPARAM>(w.GetHandle()));
  SendMessageA(w.GetHandle(), 31128, 1, 0);
  EXPECT_EQ(w.userIds, std::vector<int>{30102});
}

TEST(ComponentWindowProc, ControlMessagesReachDescendantsOnly) {
  std::vector<std::string> log;
  TWindow w;
  auto* panel = new TmyControl(&w, 0, 0, 100, 100);
  auto* child = new TChild(panel, 0, 0, 10, 10, "child", &log);
  // The message number carries the id as an offset from 31129, wParam the parameter and lParam the
  // control's id, not its address. The target sits two levels down, so the search has to go deeper
  // than direct children.
  SendMessageA(w.GetHandle(), 31129 + 4, 77, static_cast<LPARAM>(child->GetControlId()));
  EXPECT_EQ(log, std::vector<std::string>{"child.control 4,77"});
  w.traceFlags = 1;
  SetDebugOutputSink(&CaptureTrace, nullptr);
  gTrace.clear();
  // The window's own id names a live control, but not a descendant of the window, so the message
  // is dropped with a trace line.
  SendMessageA(w.GetHandle(), 31129 + 4, 77, static_cast<LPARAM>(w.GetControlId()));
  // The sink is taken out before the checks, so output of later tests does not land in gTrace.
  SetDebugOutputSink(nullptr, nullptr);
  int traced = 0;
  // The comparison yields 0 or 1, so the sum counts the lines that hold the text.
  for (const std::string& line : gTrace) traced += line.find("No control message") != std::string::npos;
  EXPECT_EQ(traced, 1);
  EXPECT_EQ(log.size(), 1u);
}

TEST(ComponentWindowProc, AControlMessageForADeletedControlReachesNoControlBuiltInItsPlace) {
  // The new child is built in the very storage of the deleted one, as the
  // heap often does, so the address the message was posted for is a live
  // descendant again when it is delivered.
  std::vector<std::string> log;
  TWindow w;
  // Placement into one buffer makes the address reuse certain, where two plain allocations would
  // leave it to the heap.
  alignas(TChild) unsigned char storage[sizeof(TChild)];
  TChild* first = new (storage) TChild(&w, 0, 0, 10, 10, "first", &log);
  const uint32_t firstId = first->GetControlId();
  // Both ways of posting are used while the first child is alive, and both messages are still
  // queued when it goes. Delivery happens in Pump below, after the second child has taken its
  // place.
  first->PostControlMessage(first, 3, 1);
  w.PostOwnControlMessage(first, 4, 2);
  // The destructor is called directly because the memory is not from new and is needed again for
  // the second child.
  first->~TChild();
  TChild* second = new (storage) TChild(&w, 0, 0, 10, 10, "second", &log);
  EXPECT_NE(second->GetControlId(), firstId) << "ids are never given again";
  EXPECT_EQ(TmyControl::FromControlId(firstId), nullptr);
  EXPECT_EQ(TmyControl::FromControlId(second->GetControlId()), second);
  Pump();
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(log.empty()) << log.front();
  second->PostControlMessage(second, 5, 3);
  Pump();
  EXPECT_EQ(log, std::vector<std::string>{"second.control 5,3"});
  // The buffer dies before the window does, so the child has to be taken down here by hand.
  second->~TChild();
}

TEST(ComponentWindowProc, AControlMessageFromAWorkerArrivesOnTheGuiThread) {
  std::vector<std::string> log;
  TWindow w;
  auto* child = new TChild(&w, 0, 0, 10, 10, "child", &log);
  // The worker is joined before any message is fetched. The post must therefore return without
  // waiting for the handler, or the join would block for good.
  std::thread worker([&] { child->PostControlMessage(child, 9, 42); });
  worker.join();
  // The loop runs until the child has logged something. GetMessageA gives 0 for WM_QUIT and -1 for
  // an error, and the test for > 0 ends the loop on both.
  MSG msg;
  while (log.empty() && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  EXPECT_EQ(log, std::vector<std::string>{"child.control 9,42"});
  EXPECT_EQ(child->thread, GetCurrentThreadId());
}

TEST(ComponentWindowProc, AClearedCharacterReturnsZero) {
  struct Eat {
    // The handler may change the character through the pointer, and 0 means there is nothing left
    // to handle.
    void Char(TmyControl*, unsigned* c, int) { *c = 0; }
  } eat;
  TWindow w;
  w.OnChar.Bind(&Eat::Char, &eat);
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_CHAR, 'a', 0), 0);
  w.OnChar.Reset();
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_CHAR, 'a', 0), 0) << "without an adopted control DefWindowProcA never sees it";
}

TEST(ComponentWindowProc, CloseDestroysTheWindowAndDeletesTheComponent) {
  struct Sink {
    bool gone = false;
    void Destroyed(TmyControl*) { gone = true; }
  } sink;
  auto* w = new TWindow;
  // The handle is copied now because the close deletes the component, after which w must not be
  // touched. This is also why the window is made with new.
  HWND window = w->GetHandle();
  w->OnDestroy.Bind(&Sink::Destroyed, &sink);
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(sink.gone);
  EXPECT_FALSE(IsWindow(window));

  auto* main = new TWindow;
  gApplication.SetMainWindow(main);
  SendMessageA(main->GetHandle(), WM_CLOSE, 0, 0);
  // The component was deleted by the close, so the application must not go on holding its address.
  gApplication.SetMainWindow(nullptr);
  MSG msg;
  // PM_REMOVE takes the quit off the queue. Left there, it would end the message loops of later
  // tests.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the main window posts the quit";
}

TEST(ComponentWindowProc, ACloseMetWhileANestedLoopIsOpenIsCarriedOutOnceItHasReturned) {
  struct Sink {
    bool gone = false;
    void Destroyed(TmyControl*) { gone = true; }
  } sink;
  auto* main = new TWindow;
  const HWND window = main->GetHandle();
  main->OnDestroy.Bind(&Sink::Destroyed, &sink);
  gApplication.SetMainWindow(main);
  {
    // A message box's loop, say, that meets the close.
    TmyNestedLoop box;
    // While the nested loop object is alive the close is put off: the window stays and the destroy
    // event is not raised. The request comes back when the object goes out of scope.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window)) << "the box's caller still holds the window";
    EXPECT_FALSE(sink.gone);
  }
  MSG msg;
  // PM_NOREMOVE only looks. The quit is expected later, once the repeated close has been
  // dispatched.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the program goes on meanwhile";
  ASSERT_TRUE(PeekMessageA(&msg, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "posted again after the loop";
  // With no nested loop open any more, this second delivery destroys the window and deletes the
  // component, so main is dangling from here on.
  DispatchMessageA(&msg);
  gApplication.SetMainWindow(nullptr);
  EXPECT_TRUE(sink.gone);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(ComponentWindowProc, TheFrameworksHiddenWindowsHandACloseToTheMainWindow) {
  // A script closing a program sends its close to every top-level window,
  // these among them; they belong to the objects that made them.
  struct TTip : TmyToolTip {
    void SetLabelText(TmyString) override {}
  } tip;
  auto* probe = new TWindow;
  // Has to come before the table below, which reads the handle of the hover monitor.
  gApplication.TrackHover(probe);
  auto* menu = new TmyPopupMenu;
  const struct {
    const char* window;
    HWND handle;
  } helpers[] = {
      {"hover monitor", static_cast<TmyComponent*>(gApplication.GetHoverMonitorObject())->GetHandle()},
      {"tool tip", tip.GetHandle()},
      {"popup menu", menu->TmyComponent::GetHandle()},
  };
  for (const auto& h : helpers) {
    SCOPED_TRACE(h.window);
    ASSERT_TRUE(IsWindow(h.handle));
    MSG msg;
    SendMessageA(h.handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(h.handle)) << "without a main window the close is ignored";
    // A fresh main window for each round, so a close found in its queue can only come from the
    // helper being tested.
    auto* main = new TWindow;
    gApplication.SetMainWindow(main);
    SendMessageA(h.handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(h.handle));
    // The close is posted to the main window rather than carried out at once. It is removed here
    // without being dispatched, so the window still exists and is deleted by hand below.
    EXPECT_TRUE(PeekMessageA(&msg, main->GetHandle(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "the main window is asked";
    gApplication.SetMainWindow(nullptr);
    delete main;
  }
  delete menu;
  // The hover tracking refers to the probe, so it ends before the probe is deleted.
  gApplication.UntrackHover(probe);
  delete probe;
}

TEST(ComponentWindowProc, AWindowCreatedHiddenStartsHiddenWithoutNotification) {
  TWindow w(WS_POPUP);
  EXPECT_TRUE(w.IsHidden());
  EXPECT_EQ(w.shows, 0);
  EXPECT_FALSE(w.IsVisible());
}

// ---------------------------------------------------------------------------
// Painting

TEST(ComponentPainting, ResizeInvalidatesOnlyTheStripAlongTheEdgeWithTheBorder) {
  // The window is 320 wide, so that the whole strip lies in its client area;
  // the component is told of 300 first.
  TWindow w(kPopup, 320, 200);
  w.SetBorderStyle(3);
  w.SetBorderSize(3);
  // The real window stays 320 wide. Sending the message directly changes only the size the
  // component believes it has.
  SendMessageA(w.GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
  Pump();
  // Starts from an empty update region, so the box below shows nothing but the effect of the next
  // message.
  ValidateRect(w.GetHandle(), nullptr);
  SendMessageA(w.GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 200));
  RECT box = UpdateBox(w.GetHandle());
  // Growing from 300 to 320 uncovers 20 pixels, but the strip starts 3 earlier, at 300 - 3 = 297.
  // The old right border was drawn there and would otherwise be left standing inside the wider
  // window.
  EXPECT_EQ(box.left, 297);
  EXPECT_EQ(box.right, 320);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 200);
  EXPECT_EQ(w.GetWidth(), 320);

  ValidateRect(w.GetHandle(), nullptr);
  SendMessageA(w.GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
  box = UpdateBox(w.GetHandle());
  // When shrinking, nothing is uncovered, yet the border has to be drawn at its new place: from
  // 300 - 3 = 297 to 300.
  EXPECT_EQ(box.left, 297);
  EXPECT_EQ(box.right, 300);

  // The 10 by 10 sent along is ignored, so children are not laid out for a size nobody sees.
  SendMessageA(w.GetHandle(), WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(10, 10));
  EXPECT_EQ(w.GetWidth(), 300) << "minimising changes nothing";
}

TEST(ComponentPainting, DoubleBufferedPaintDrawsTheTreeIntoTheBackBuffer) {
  TWindow w;
  w.SetFaceColor(RGB(30, 30, 90));
  new TmyFillControl(&w, 20, 20, 40, 30, RGB(200, 0, 0));
  // The buffer exists at the full client size as soon as this returns, before the first paint.
  w.SetDoubleBuffered(true);
  ASSERT_NE(w.GetBackBuffer(), nullptr);
  EXPECT_EQ(w.GetBackBuffer()->GetWidth(), 300);

  HDC windowDC = ::GetDC(w.GetHandle());
  const int erases = w.erases;
  // The result 1 tells the system that the background is dealt with. Erasing straight to the
  // window would show as flicker before the buffer is copied over it.
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(windowDC), 0), 1);
  EXPECT_EQ(w.erases, erases) << "the window DC is not erased: the back buffer is";
  ::ReleaseDC(w.GetHandle(), windowDC);

  InvalidateRect(w.GetHandle(), nullptr, TRUE);
  // UpdateWindow sends WM_PAINT directly, so the painting is finished when it returns and no
  // message loop is needed.
  UpdateWindow(w.GetHandle());
  EXPECT_GT(w.erases, erases) << "erased inside the back buffer";
  // The buffer is copied into a bitmap of the test's own, whose DC can be read pixel by pixel. The
  // child covers 20 to 60 across and 20 to 50 down: 30,30 lies inside it and 5,5 outside.
  TmyBitmap32 copy(300, 200);
  w.GetBackBuffer()->Draw(copy.GetDC(), 0, 0, nullptr, SRCCOPY);
  GdiFlush();
  EXPECT_EQ(GetPixel(copy.GetDC(), 30, 30), RGB(200, 0, 0)) << "the child";
  EXPECT_EQ(GetPixel(copy.GetDC(), 5, 5), RGB(30, 30, 90)) << "the face, erased around the child";
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  // Painting into the buffer must still validate the window, or WM_PAINT would be generated again
  // and again.
  EXPECT_EQ(GetUpdateRgn(w.GetHandle(), rgn, FALSE), NULLREGION);
  DeleteObject(rgn);

  SendMessageA(w.GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(310, 150));
  EXPECT_EQ(w.GetBackBuffer()->GetWidth(), 310) << "the back buffer follows the client size";
  w.SetDoubleBuffered(false);
  EXPECT_EQ(w.GetBackBuffer(), nullptr);
}

TEST(ComponentPainting, InvalidateLeavesOutVisibleOpaqueChildren) {
  TWindow w;
  Pump();
  ValidateRect(w.GetHandle(), nullptr);
  new TmyFillControl(&w, 0, 0, 300, 100, RGB(1, 2, 3));
  // Clears whatever adding the child has invalidated, so that only the Invalidate call is
  // measured.
  ValidateRect(w.GetHandle(), nullptr);
  w.Invalidate();
  RECT box = UpdateBox(w.GetHandle());
  // The child spans the full width on purpose: with a gap beside it the bounding box would still
  // begin at 0. What remains is the band from 100 to 200.
  EXPECT_EQ(box.top, 100);
  EXPECT_EQ(box.bottom, 200);
}

// ---------------------------------------------------------------------------
// Input through window messages

TEST(ComponentInput, PressMoveAndReleaseGoToThePressedChild) {
  std::vector<std::string> log;
  TWindow w;
  new TChild(&w, 10, 10, 50, 50, "a", &log);
  new TChild(&w, 100, 10, 50, 50, "b", &log);
  SendMessageA(w.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  // The capture keeps mouse messages coming to this window while the button is down, even when the
  // pointer leaves it.
  EXPECT_EQ(GetCapture(), w.GetHandle());
  // The point lies outside child a, and the release below lies over child b, yet both go to a in
  // its own coordinates: 5 - 10 = -5 and 90 - 10 = 80, then 120 - 10 = 110.
  SendMessageA(w.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 90));
  SendMessageA(w.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(120, 20));
  const std::vector<std::string> expected = {"a.down 10,10", "a.move -5,80", "a.up 110,10"};
  EXPECT_EQ(log, expected);
}

TEST(ComponentInput, WheelNotchesTruncateTowardZero) {
  struct Sink {
    std::vector<int> deltas;
    void Wheel(TmyControl*, int delta, int, int*) { deltas.push_back(delta); }
  } sink;
  TWindow w;
  w.OnMouseWheel.Bind(&Sink::Wheel, &sink);
  // The high word holds the signed distance in units of 120 per notch: -240 gives -2. The 60 below
  // is half a notch and gives 0, but the handler is still called.
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0), 0);
  SendMessageA(w.GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);
  EXPECT_EQ(sink.deltas, (std::vector<int>{-2, 0}));
}

TEST(ComponentInput, AWindowThatRegainsTheFocusGivesItBack) {
  std::vector<std::string> log;
  TWindow w;
  auto* a = new TChild(&w, 10, 10, 50, 50, "a", &log);
  auto* b = new TChild(&w, 100, 10, 50, 50, "b", &log);
  ASSERT_TRUE(b->SetFocus());
  Pump();
  // Drops the entries from setting the focus, so the log holds only what the two messages below
  // cause.
  log.clear();
  HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Sent by hand, so the test does not depend on which window the desktop has in front. The other
  // window stands for one outside this component's tree.
  SendMessageA(w.GetHandle(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(other), 0);
  SendMessageA(w.GetHandle(), WM_SETFOCUS, reinterpret_cast<WPARAM>(other), 0);
  DestroyWindow(other);
  // The focus returns to b, which had it before, and not to the first child.
  EXPECT_EQ(log, (std::vector<std::string>{"b.blur", "b.focus"}));
  EXPECT_TRUE(b->TestFlag(TmyControl::kFlagFocusPath));
  EXPECT_FALSE(a->TestFlag(TmyControl::kFlagFocusPath));
}

namespace {
// Position in screen coordinates that FakeCursorPos reports. It makes the tests independent of
// where the real pointer stands.
POINT gCursor;
BOOL FakeCursorPos(POINT* p) {
  *p = gCursor;
  return TRUE;
}
}  // namespace

TEST(ComponentInput, SetCursorUsesTheNearestAncestorsCursor) {
  // Static because its address is handed over and used beyond the call. Only the cursor position
  // is replaced here.
  static const TmyInputSeam seam = {nullptr, nullptr, nullptr, nullptr, &FakeCursorPos};
  SetInputSeam(&seam);
  TWindow w;
  auto* panel = new TmyControl(&w, 10, 10, 100, 100);
  auto* inner = new TmyControl(panel, 10, 10, 20, 20);
  HCURSOR cross = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_CROSS));
  panel->SetCursor(cross);
  inner->SetCursor(nullptr);
  // In window coordinates the inner control covers 20 to 40, since its 10,10 is relative to the
  // panel at 10,10. So 25,25 hits it, and the point is then converted because the fake answers in
  // screen coordinates.
  gCursor = {25, 25};
  ClientToScreen(w.GetHandle(), &gCursor);
  // The inner control has no cursor of its own, so the search goes up to the panel. The result 1
  // stops the system from setting the class cursor afterwards.
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(w.GetHandle()),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            1);
  EXPECT_EQ(GetCursor(), cross);
  SetInputSeam(nullptr);
}

// ---------------------------------------------------------------------------
// Layout in a window

TEST(ComponentLayout, AnchoredChildrenFollowAResizeInBorderedWindows) {
  // The same numbers are expected with and without a border, so the border must not be added to or
  // taken from the anchor distances.
  for (int border : {0, 3}) {
    TWindow w(kPopup, 200, 100);
    w.SetBorderStyle(border ? 3 : 0);
    w.SetBorderSize(border);
    auto* right = new TmyControl(&w, 120, 10, 50, 20);
    auto* stretch = new TmyControl(&w, 20, 40, 150, 20);
    // 0x02 keeps the distance to the right edge: 200 - 170 = 30, so at width 250 the right side is
    // at 220 and the left at 170. 0x03 keeps both distances, so that control grows from 150 to
    // 200.
    right->SetAnchors(0x02);
    stretch->SetAnchors(0x03);
    w.AlignChildren();
    EXPECT_EQ(right->GetLeft(), 120) << "border " << border;
    EXPECT_EQ(stretch->GetRight(), 170) << "border " << border;
    // SetWindowPos delivers the size message before it returns, so the new layout can be checked
    // at once.
    SetWindowPos(w.GetHandle(), nullptr, 0, 0, 250, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(right->GetLeft(), 170) << "border " << border;
    EXPECT_EQ(right->GetBoundsWidth(), 50);
    EXPECT_EQ(stretch->GetLeft(), 20);
    EXPECT_EQ(stretch->GetRight(), 220) << "border " << border;
  }
}

TEST(ComponentWindowProc, MinusOneCentresOnTheFullScreenArea) {
  TmyComponent w("centred", WS_POPUP, 0, -1, -1, 400, 300, nullptr);
  EXPECT_EQ(w.GetLeft(), (GetSystemMetrics(SM_CXFULLSCREEN) - 400) / 2);
  EXPECT_EQ(w.GetTop(), (GetSystemMetrics(SM_CYFULLSCREEN) - 300) / 2);
  // The same formula without clamping: (n - (n + 200)) / 2 = -100, whatever the screen width n is.
  TmyComponent wide("wide", WS_POPUP, 0, -1, -1, GetSystemMetrics(SM_CXFULLSCREEN) + 200, 100, nullptr);
  EXPECT_EQ(wide.GetLeft(), -100) << "wider than the area: a negative x";
}

TEST(ComponentWindowProc, AWindowDestroyedFromOutsideTakesItsComponent) {
  struct Sink {
    bool gone = false;
    void Destroyed(TmyControl*) { gone = true; }
  } sink;
  TWindow parent;
  auto* child = new TmyComponent("child", WS_CHILD | WS_VISIBLE, 0, 10, 10, 50, 50, parent.GetHandle());
  EXPECT_EQ(parent.GetFirstChild(), child) << "a child window is in its parent's list";
  EXPECT_EQ(child->GetTopLevelWindow(), &parent);
  EXPECT_EQ(child->GetLeft(), 10) << "bounds relative to the parent's client area";
  child->OnDestroy.Bind(&Sink::Destroyed, &sink);
  // Destroying the bare window deletes the component too, so the pointer is not used after this
  // line.
  DestroyWindow(child->GetHandle());
  EXPECT_TRUE(sink.gone);
  EXPECT_EQ(parent.GetFirstChild(), nullptr);

  auto* owned = new TmyComponent("owned", WS_POPUP, 0, 0, 0, 50, 50, parent.GetHandle());
  EXPECT_EQ(parent.GetFirstChild(), nullptr) << "an owned window is not in its owner's list";
  EXPECT_EQ(owned->GetParent(), &parent) << "but keeps its owner as parent";
  // Deleted while its owner still exists, because it refers to the owner as its parent.
  delete owned;
}

// Leaves the bits of a float where the next call's locals will lie.
__attribute__((noinline)) void LeaveFloatsOnTheStack() {
  volatile float junk[2048];
  for (volatile float& f : junk) f = 0.0804f;
}

TEST(ComponentWindowProc, WithoutAWindowTheComponentAnswersNothing) {
  // A child window without a parent cannot be made.
  TmyComponent orphan("orphan", WS_CHILD, 0, 0, 0, 10, 10, nullptr);
  EXPECT_EQ(orphan.GetHandle(), nullptr);
  // Called directly, as there is no window to send a message to.
  EXPECT_EQ(orphan.WndProc(WM_USER, 1, 2), 0);
  // Its client area is empty, whatever memory the measuring found.
  LeaveFloatsOnTheStack();
  orphan.UpdateBounds();
  EXPECT_EQ(orphan.GetWidth(), 0);
  EXPECT_EQ(orphan.GetHeight(), 0);
}

TEST(ComponentLayout, WindowedChildrenAreAlignedInOneBatch) {
  TWindow w(kPopup, 200, 100);
  auto* top = new TmyComponent("top", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 20, w.GetHandle());
  auto* rest = new TmyComponent("rest", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10, w.GetHandle());
  top->SetAlign(1);
  // The first child takes a strip across the top with its own height of 20, and this one fills
  // what is left: 20 to 100 down and the full 200 across.
  rest->SetAlign(7);
  RECT r;
  GetWindowRect(rest->GetHandle(), &r);
  // GetWindowRect gives screen coordinates. The two corners are mapped to the parent's client
  // area, where the expected values are stated.
  MapWindowPoints(nullptr, w.GetHandle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom, 100);
  EXPECT_EQ(rest->GetTop(), 20) << "the window reports its new bounds back";
  EXPECT_EQ(top->GetBoundsWidth(), 200);
}

// ---------------------------------------------------------------------------
// Adopted native controls, child notifications, activation, text

namespace {

// Returns two distinct values, so a test can tell from the result of SendMessageA that the child's
// answer was passed back through the parent.
class TCounter : public TmyComponent {
public:
  using TmyComponent::TmyComponent;
  int DoOnCommand(WPARAM wParam) override {
    lastCommand = static_cast<int>(wParam);
    return 11;
  }
  int DoOnNotify(NMHDR* header) override {
    lastCode = static_cast<int>(header->code);
    return 22;
  }
  int lastCommand = 0, lastCode = 0;
};

}  // namespace

TEST(ComponentNative, AnAdoptedEditGetsTheRoutedCharacters) {
  struct Upper {
    void Char(TmyControl*, unsigned* c, int) {
      if (*c >= 'a' && *c <= 'z') *c -= 32;
    }
  } upper;
  TWindow w;
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, w.GetHandle(), nullptr,
                              nullptr, nullptr);
  auto* adopted = new TmyComponent("holder", WS_CHILD, 0, 0, 0, 100, 20, w.GetHandle());
  // The component gives up its own window for the edit, so from here on its handle and the handle
  // lookup both mean the edit.
  adopted->Subclass(edit);
  EXPECT_EQ(adopted->GetHandle(), edit);
  EXPECT_EQ(TmyControl::FromHandle(edit), adopted);
  // The edit's own procedure must be kept as the one to call next. With DefWindowProcA in its
  // place the edit would no longer store or show text.
  EXPECT_NE(adopted->GetPreviousWndProc(), reinterpret_cast<WNDPROC>(DefWindowProcA));
  adopted->OnChar.Bind(&Upper::Char, &upper);
  SendMessageA(edit, WM_CHAR, 'a', 1);
  SendMessageA(edit, WM_CHAR, 'b', 1);
  EXPECT_TRUE(adopted->GetText() == "AB") << "the native control sees the changed characters";
  adopted->SetText("xyz");
  EXPECT_EQ(adopted->GetTextLength(), 3);
  char buffer[8];
  // The buffer size includes room for the terminating zero, while the returned length does not
  // count it.
  EXPECT_EQ(adopted->GetWindowText(buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "xyz");
}

TEST(ComponentNative, ColourMessagesTakeTheChildComponentsStyle) {
  TWindow w;
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, w.GetHandle(), nullptr,
                              nullptr, nullptr);
  auto* adopted = new TmyComponent("holder", WS_CHILD, 0, 0, 0, 100, 20, w.GetHandle());
  adopted->Subclass(edit);
  adopted->SetBackColor(0x112233);
  adopted->SetTextColor(0x445566);
  TmyBitmap32 b(4, 4);
  HDC dc = b.GetDC();
  // Windows sends this message to the parent, with the control in lParam. The parent has to find
  // the component for that handle and use its colours, not its own.
  LRESULT brush = SendMessageA(w.GetHandle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit));
  // The stock DC brush takes its colour from the DC, so no brush has to be created or freed for
  // each message.
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH)));
  EXPECT_EQ(GetDCBrushColor(dc), 0x112233u);
  EXPECT_EQ(GetTextColor(dc), 0x445566u);
  EXPECT_EQ(GetBkColor(dc), 0x112233u);
}

TEST(ComponentNative, CommandsAndNotificationsReachTheSendingChild) {
  TWindow w;
  auto* child = new TCounter("child", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10, w.GetHandle());
  // wParam arrives whole: the low word 5 is the control id and the high word 1 the notification
  // code.
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_COMMAND, 0x10005, reinterpret_cast<LPARAM>(child->GetHandle())), 11);
  EXPECT_EQ(child->lastCommand, 0x10005);
  NMHDR header = {child->GetHandle(), 7, 0xFFFFFFF0u};
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&header)), 22);
  EXPECT_EQ(child->lastCode, static_cast<int>(0xFFFFFFF0u));
}

TEST(ComponentNative, KeyboardContextMenuOpensAtTheCursor) {
  static const TmyInputSeam seam = {nullptr, nullptr, nullptr, nullptr, &FakeCursorPos};
  SetInputSeam(&seam);
  struct Sink {
    int x = 0, y = 0;
    void Menu(TmyComponent*, int mx, int my) { x = mx, y = my; }
  } sink;
  TWindow w;
  w.OnContextMenu.Bind(&Sink::Menu, &sink);
  gCursor = {123, 45};
  // A context menu request from the keyboard carries -1 as its position, so the cursor position is
  // used. The second message has real coordinates, which are passed on although the fake cursor
  // still says 123,45.
  EXPECT_EQ(SendMessageA(w.GetHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(w.GetHandle()), -1), 0);
  EXPECT_EQ(sink.x, 123);
  EXPECT_EQ(sink.y, 45);
  SendMessageA(w.GetHandle(), WM_CONTEXTMENU, 0, MAKELPARAM(7, 8));
  EXPECT_EQ(sink.x, 7);
  SetInputSeam(nullptr);
}

TEST(ComponentNative, ActivationWhileAModalWindowIsOpenBringsItToTheFront) {
  TWindow main;
  TWindow dialog;
  Pump();
  gModalWindows.Insert(dialog.GetHandle(), static_cast<unsigned>(-1));
  SendMessageA(main.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
  // The list is global, so it is emptied before the assertion below, which could leave the test
  // early.
  gModalWindows.Clear();
  MSG msg;
  // The dialog is brought forward by a posted message, with its handle in lParam, and not during
  // the activation itself. The main window still counts as the active component meanwhile.
  ASSERT_TRUE(PeekMessageA(&msg, main.GetHandle(), 31127, 31127, PM_REMOVE));
  EXPECT_EQ(reinterpret_cast<HWND>(msg.lParam), dialog.GetHandle());
  EXPECT_EQ(gApplication.GetActiveComponent(), &main);
  SendMessageA(main.GetHandle(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(gApplication.GetActiveComponent(), nullptr);
}

TEST(ComponentNative, ClientSizeAndClientRect) {
  TmyComponent w("framed", WS_OVERLAPPEDWINDOW, 0, 10, 10, 300, 200, nullptr);
  w.SetClientSize(240, 120);
  EXPECT_EQ(w.GetWidth(), 240);
  EXPECT_EQ(w.GetHeight(), 120);
  EXPECT_GT(w.GetBoundsWidth(), 240) << "the frame lies outside the client area";
  w.SetBorderStyle(3);
  w.SetBorderSize(4);
  RECT r;
  w.GetClientRect(&r);
  // The component's own border lies inside the client area, so GetClientRect leaves it out: 4 to
  // 240 - 4 = 236 across and down to 120 - 4 = 116.
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.right, 236);
  EXPECT_EQ(r.bottom, 116);
}

namespace {

// A native window procedure that counts the last two messages of its
// window: what it keeps per window is released on WM_NCDESTROY.
int gNativeDestroys = 0, gNativeFinals = 0;
LRESULT CALLBACK CountingNativeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) ++gNativeDestroys;
  if (message == WM_NCDESTROY) ++gNativeFinals;
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateCountingNativeWindow(HWND parent) {
  // The class is registered on the first call and the result is kept, because registering the same
  // name twice in a process fails. An atom of 0 means failure, and the function then returns null.
  static const ATOM atom = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = &CountingNativeProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "HalvexTestCountingNative";
    return RegisterClassA(&c);
  }();
  if (!atom) return nullptr;
  return CreateWindowExA(0, "HalvexTestCountingNative", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, parent, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

TEST(ComponentNative, DeletingTheComponentLetsTheAdoptedWindowsOwnProcedureSeeItGo) {
  TWindow w;
  HWND native = CreateCountingNativeWindow(w.GetHandle());
  ASSERT_NE(native, nullptr);
  auto* adopted = new TmyComponent("holder", WS_CHILD, 0, 0, 0, 50, 20, w.GetHandle());
  adopted->Subclass(native);
  ASSERT_EQ(TmyControl::FromHandle(native), adopted);
  // Reset after the adoption, so only the teardown is counted.
  gNativeDestroys = gNativeFinals = 0;
  delete adopted;
  EXPECT_FALSE(IsWindow(native));
  EXPECT_EQ(gNativeDestroys, 1) << "the native control's own teardown runs";
  EXPECT_EQ(gNativeFinals, 1) << "and releases what it keeps for the window";

  // Destroyed from outside, the same holds (the component goes with it).
  native = CreateCountingNativeWindow(w.GetHandle());
  ASSERT_NE(native, nullptr);
  adopted = new TmyComponent("holder", WS_CHILD, 0, 0, 0, 50, 20, w.GetHandle());
  adopted->Subclass(native);
  gNativeDestroys = gNativeFinals = 0;
  DestroyWindow(native);
  EXPECT_EQ(gNativeDestroys, 1);
  EXPECT_EQ(gNativeFinals, 1);
  EXPECT_EQ(w.GetFirstChild(), nullptr) << "the component went with its window";
}

TEST(ComponentWindowProc, AWindowThatOutlivesItsComponentNeverReachesTheNextComponentInTheSlot) {
  // A window of another thread cannot be destroyed from here: it outlives
  // its component, whose freed thunk slot goes to the next component made.
  HWND farWindow = nullptr;
  // Manual-reset events that start unsignalled: one tells that the window exists, the other lets
  // the owner thread end.
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr), done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  TmyComponent* farComponent = nullptr;
  std::thread owner([&] {
    farComponent = new TmyComponent("far", WS_POPUP, 0, 0, 0, 40, 40, nullptr);
    farWindow = farComponent->GetHandle();
    SetEvent(made);
    // The wait has a limit, so the thread does not stay forever if the signal is missing. The
    // window is destroyed on this thread because Windows allows that only to the thread that made
    // it.
    WaitForSingleObject(done, 30000);
    if (IsWindow(farWindow)) DestroyWindow(farWindow);
  });
  ASSERT_EQ(WaitForSingleObject(made, 30000), WAIT_OBJECT_0);
  ASSERT_NE(farWindow, nullptr);
  const LONG farThunk = GetWindowLongA(farWindow, GWL_WNDPROC);
  // The component goes but its window stays, so its window procedure has to be changed away from
  // the thunk before the slot is given out again.
  delete farComponent;
  ASSERT_TRUE(IsWindow(farWindow)) << "the other thread's window is still there";
  {
    TWindow next;
    // Checks the premise of the test: if the slot had not been reused, the two checks below would
    // prove nothing.
    ASSERT_EQ(GetWindowLongA(next.GetHandle(), GWL_WNDPROC), farThunk) << "the slot went to the next component";
    EXPECT_NE(GetWindowLongA(farWindow, GWL_WNDPROC), farThunk) << "the old window left the slot";
    EXPECT_NE(TmyControl::FromHandle(farWindow), &next) << "its messages never reach the new component";
  }
  SetEvent(done);
  // The thread may still be waiting on one of the events, so it is joined before the handles are
  // closed.
  owner.join();
  CloseHandle(made);
  CloseHandle(done);
}


namespace {

// Fails the third deferred move of a batch, as a system out of resources
// would (and frees nothing: the real failure frees the batch itself).
int gDeferCalls = 0;
// Only the call that brings the count to 3 fails, and the ones after it go through. The counter is
// therefore set to 0 before the hook is installed.
HDWP WINAPI FailThirdDefer(HDWP batch, HWND window, HWND after, int x, int y, int w, int h, UINT flags) {
  if (++gDeferCalls == 3) return nullptr;
  return DeferWindowPos(batch, window, after, x, y, w, h, flags);
}

}  // namespace

TEST(ComponentLayout, WhenADeferredMoveFailsEveryWindowOfTheBatchIsStillPlaced) {
  TWindow w(kPopup, 300, 200);
  // The expected positions are built from the window's real border width, so they hold for any
  // default border.
  const int b = w.GetBorderWidth();
  TmyComponent* strips[4];
  for (TmyComponent*& c : strips) c = new TmyComponent("c", WS_CHILD | WS_VISIBLE, 0, 0, 0, 50, 20, w.GetHandle());
  gDeferCalls = 0;
  SetDeferWindowPosHook(&FailThirdDefer);
  for (TmyComponent* c : strips) c->SetAlign(1);  // every call lays all aligned children out again
  SetDeferWindowPosHook(nullptr);
  EXPECT_GE(gDeferCalls, 3) << "the failure was met";
  for (int i = 0; i < 4; ++i) {
    RECT r;
    GetWindowRect(strips[i]->GetHandle(), &r);
    MapWindowPoints(nullptr, w.GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, b) << i;
    // Strips of height 20 are stacked in the order they were made: b, b + 20, b + 40, b + 60.
    EXPECT_EQ(r.top, b + 20 * i) << i;
    EXPECT_EQ(r.right - r.left, 300 - 2 * b) << i;
  }
  // A failure in the very pass that places them all.
  gDeferCalls = 0;
  SetDeferWindowPosHook(&FailThirdDefer);
  // One resize moves all four strips in a single pass, so no later layout can make up for the
  // failed move. The strips must have been placed by other means than the lost batch.
  w.Resize(260, 200);
  SetDeferWindowPosHook(nullptr);
  for (int i = 0; i < 4; ++i) {
    RECT r;
    GetWindowRect(strips[i]->GetHandle(), &r);
    EXPECT_EQ(r.right - r.left, 260 - 2 * b) << i << ": placed although its move was in the failed batch";
  }
}
