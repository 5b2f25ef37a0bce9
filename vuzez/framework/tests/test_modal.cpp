// HALVEX_GUI_TEST: real windows on the shared desktop.
// Modal runs of windows: which windows are disabled and re-enabled around
// nested runs, the ending of a run by EndModal, by a close of an ancestor and
// by a quit, the modal stack, and the disabling around system dialogs.
#include <gtest/gtest.h>

#include "modalguard.h"
#include "myapplication.h"
#include "mycomponent.h"
#include "pumpmessages.h"

namespace {

constexpr DWORD kShown = WS_POPUP | WS_VISIBLE;
constexpr DWORD kHidden = WS_POPUP;

// Carries the state into the posted functions, which capture nothing and receive it as a plain
// pointer. They run inside the modal loops; the flags they set are checked once ShowModal has
// returned, and the seen flags prove that they ran at all.
struct Windows {
  TmyComponent* main;
  TmyComponent* other;      // visible and enabled: disabled during a run
  TmyComponent* disabled;   // disabled before: stays so
  TmyComponent* invisible;  // not touched
  TScripted* outer;
  TScripted* inner;
  bool seenOuter = false, seenInner = false;
  int innerResult = 0;
  bool outerAfterInner = false, mainAfterInner = false;
};

}  // namespace

TEST(ModalLoop, NestedRunsReEnableExactlyWhatTheyDisabled) {
  TmyComponent main("main", kShown, 0, 10, 10, 200, 150, nullptr);
  TmyComponent other("other", kShown, 0, 220, 10, 100, 100, nullptr);
  TmyComponent disabled("disabled", kShown | WS_DISABLED, 0, 330, 10, 100, 100, nullptr);
  TmyComponent invisible("invisible", kHidden, 0, 0, 0, 50, 50, nullptr);
  // The owners form a chain, main to outer to inner. Both dialogs are created hidden, since
  // ShowModal is what shows them.
  TScripted outer(kHidden, 30, 30, 150, 100, main.GetHandle());
  TScripted inner(kHidden, 50, 50, 100, 80, outer.GetHandle());
  Windows w{&main, &other, &disabled, &invisible, &outer, &inner};
  ModalGuard guard(&outer);

  // Posted before ShowModal, which blocks until the run ends, so the function is executed by the
  // loop of the run itself.
  outer.Post([](TScripted* self, void* c) {
    Windows* w = static_cast<Windows*>(c);
    w->seenOuter = true;
    EXPECT_FALSE(IsWindowEnabled(w->main->GetHandle()));
    EXPECT_FALSE(IsWindowEnabled(w->other->GetHandle()));
    // Only windows that are both visible and enabled are disabled, so the hidden one stays as it
    // was.
    EXPECT_TRUE(IsWindowEnabled(w->invisible->GetHandle()));
    EXPECT_TRUE(IsWindowVisible(self->GetHandle()));
    EXPECT_EQ(GetTopModalWindow(), self->GetHandle());
    w->inner->Post([](TScripted* in, void* c2) {
      Windows* w2 = static_cast<Windows*>(c2);
      w2->seenInner = true;
      EXPECT_FALSE(IsWindowEnabled(w2->outer->GetHandle()));
      // Both runs are on the modal stack while the inner one is going.
      EXPECT_EQ(gModalWindows.GetCount(), 2);
      in->EndModal(5);
    }, w);
    // The guard is pointed at the dialog whose run is about to start and put back on the outer one
    // afterwards.
    ModalGuard::Guard(w->inner);
    w->innerResult = w->inner->ShowModal(self->GetHandle());
    ModalGuard::Guard(self);
    w->outerAfterInner = IsWindowEnabled(self->GetHandle()) != FALSE;
    // Read between the two runs: the inner one may re-enable only what it disabled itself, and
    // main was already disabled when it started.
    w->mainAfterInner = IsWindowEnabled(w->main->GetHandle()) != FALSE;
    self->EndModal(3);
  }, &w);
  EXPECT_EQ(outer.ShowModal(main.GetHandle()), 3);
  EXPECT_TRUE(w.seenOuter && w.seenInner);
  EXPECT_EQ(w.innerResult, 5);
  EXPECT_TRUE(w.outerAfterInner) << "the inner run gives the outer dialog back";
  EXPECT_FALSE(w.mainAfterInner) << "the main window waits for the outer run";
  EXPECT_TRUE(IsWindowEnabled(main.GetHandle()));
  EXPECT_TRUE(IsWindowEnabled(other.GetHandle()));
  // Re-enabling everything at the end would wrongly wake this window; only those the run disabled
  // come back.
  EXPECT_FALSE(IsWindowEnabled(disabled.GetHandle())) << "disabled before, disabled after";
  EXPECT_FALSE(IsWindowVisible(outer.GetHandle()));
  EXPECT_EQ(gModalWindows.GetCount(), 0);
  EXPECT_EQ(outer.GetModalResult(), 3);
  // Handles what the runs left in the queue while the windows still exist.
  Pump();
}

// The same rule applied to the owner: the run must not enable a window that it found disabled.
TEST(ModalLoop, AnOwnerDisabledBeforeStaysDisabled) {
  TmyComponent main("main", kShown | WS_DISABLED, 0, 10, 10, 200, 150, nullptr);
  TScripted dialog(kHidden, 30, 30, 150, 100, main.GetHandle());
  ModalGuard guard(&dialog);
  dialog.Post([](TScripted* self, void*) { self->EndModal(1); }, nullptr);
  EXPECT_EQ(dialog.ShowModal(main.GetHandle()), 1);
  EXPECT_FALSE(IsWindowEnabled(main.GetHandle()));
}

TEST(ModalLoop, WithoutOwnerTheParentControlIsTheOwner) {
  TmyComponent main("main", kShown, 0, 10, 10, 200, 150, nullptr);
  TScripted dialog(kHidden, 30, 30, 150, 100, main.GetHandle());
  ModalGuard guard(&dialog);
  struct Seen { HWND main; bool disabled = false; } seen{main.GetHandle()};
  dialog.Post([](TScripted* self, void* c) {
    static_cast<Seen*>(c)->disabled = !IsWindowEnabled(static_cast<Seen*>(c)->main);
    self->EndModal(2);
  }, &seen);
  // No owner is passed, so the dialog's parent, main, has to be disabled and restored as if it had
  // been named.
  EXPECT_EQ(dialog.ShowModal(nullptr), 2);
  EXPECT_TRUE(seen.disabled);
  EXPECT_TRUE(IsWindowEnabled(main.GetHandle()));
}

TEST(ModalLoop, EndModalClimbsFromAWindowedChildAndZeroDoesNotEnd) {
  TmyComponent main("main", kShown, 0, 10, 10, 200, 150, nullptr);
  TScripted dialog(kHidden, 30, 30, 150, 100, main.GetHandle());
  TmyComponent child("child", WS_CHILD | WS_VISIBLE, 0, 5, 5, 40, 40, dialog.GetHandle());
  ModalGuard guard(&dialog);
  struct Ctx { TmyComponent* child; int stillRunning = 0; } ctx{&child};
  dialog.Post([](TScripted* self, void* c) {
    Ctx* x = static_cast<Ctx*>(c);
    // Zero is the value of a run that has not ended, so ending with 0 changes nothing. The 7 that
    // follows climbs from the child to the dialog, which has the loop, and becomes the result of
    // ShowModal.
    x->child->EndModal(0);
    x->stillRunning = self->GetModalResult() == 0;
    x->child->EndModal(7);
  }, &ctx);
  EXPECT_EQ(dialog.ShowModal(main.GetHandle()), 7);
  EXPECT_TRUE(ctx.stillRunning);
  TmyComponent idle("idle", kHidden, 0, 0, 0, 10, 10, nullptr);
  idle.EndModal(4);  // runs no loop and has no parent: nothing
  EXPECT_EQ(idle.GetModalResult(), 0);
}

TEST(ModalLoop, AnAncestorsCloseEndsTheRunFirstThenReachesTheOuterLoop) {
  struct TMain : TmyComponent {
    TMain() : TmyComponent("main", kShown, 0, 10, 10, 200, 150, nullptr) {}
    LRESULT WndProc(UINT m, WPARAM wp, LPARAM lp) override {
      // Counts the close and swallows it; passing it on would let the base class act on it.
      if (m == WM_CLOSE) {
        ++closes;
        return 0;  // kept open so the test can look at it
      }
      return TmyComponent::WndProc(m, wp, lp);
    }
    int closes = 0;
  } main;
  // Kept by its creator after the run, as a dialog shown again would be.
  struct TDialog : TScripted {
    explicit TDialog(HWND owner) : TScripted(kHidden, 30, 30, 150, 100, owner) { deleteWhenDestroyed = false; }
    LRESULT WndProc(UINT m, WPARAM wp, LPARAM lp) override {
      // Unlike TMain it passes the close on, so the dialog reacts to it as usual and is merely
      // counted.
      if (m == WM_CLOSE) ++closes;
      return TScripted::WndProc(m, wp, lp);
    }
    int closes = 0;
  } dialog(main.GetHandle());
  ModalGuard guard(&dialog);
  // The close goes to the owner, not to the dialog. The run ends with -1, the result of a run that
  // EndModal did not finish, and main receives its close only when Pump runs.
  dialog.Post([](TScripted* self, void*) { PostMessageA(self->GetParent()->GetHandle(), WM_CLOSE, 0, 0); }, nullptr);
  EXPECT_EQ(dialog.ShowModal(main.GetHandle()), -1);
  EXPECT_EQ(main.closes, 0) << "the close waits for the outer loop";
  Pump();
  EXPECT_EQ(main.closes, 1);
  EXPECT_EQ(dialog.closes, 1) << "one close of the ancestor is one close of the dialog";
  EXPECT_TRUE(IsWindow(dialog.GetHandle())) << "a close left over from the run destroyed the dialog";
}

TEST(ModalLoop, AQuitDuringTheRunReachesTheOuterLoop) {
  TmyComponent main("main", kShown, 0, 10, 10, 200, 150, nullptr);
  TScripted dialog(kHidden, 30, 30, 150, 100, main.GetHandle());
  ModalGuard guard(&dialog);
  dialog.Post([](TScripted*, void*) { PostQuitMessage(42); }, nullptr);
  EXPECT_EQ(dialog.ShowModal(main.GetHandle()), -1);
  MSG msg;
  // The run took the quit out of the queue to end itself and must post it again with its exit
  // code. Removing it here also keeps it from ending a later loop on this thread.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is handed on";
  EXPECT_EQ(msg.wParam, 42u);
  EXPECT_TRUE(IsWindowEnabled(main.GetHandle()));
}

TEST(ModalLoop, ActivatingTheMainWindowBringsTheInnermostPopupForward) {
  TmyComponent main("main", kShown, 0, 10, 10, 200, 150, nullptr);
  TScripted dialog(kHidden, 30, 30, 150, 100, main.GetHandle());
  ModalGuard guard(&dialog);
  struct Ctx { HWND main; HWND posted = nullptr; } ctx{main.GetHandle()};
  dialog.Post([](TScripted* self, void* c) {
    Ctx* x = static_cast<Ctx*>(c);
    // Sent while the run is going, because the message looks for the innermost popup. Main answers
    // by posting kMsgBringToFront to itself with the popup's handle in lParam.
    SendMessageA(x->main, WM_ACTIVATE, WA_ACTIVE, 0);
    MSG msg;
    // Takes the message out before the loop can dispatch it, so the handle can be compared after
    // the run.
    if (PeekMessageA(&msg, x->main, kMsgBringToFront, kMsgBringToFront, PM_REMOVE))
      x->posted = reinterpret_cast<HWND>(msg.lParam);
    self->EndModal(1);
  }, &ctx);
  EXPECT_EQ(dialog.ShowModal(main.GetHandle()), 1);
  EXPECT_EQ(ctx.posted, dialog.GetHandle());
  EXPECT_EQ(GetTopModalWindow(), nullptr);
}

TEST(ModalLoop, ADialogDestroyedFromOutsideEndsItsRunAndStaysWithItsCreator) {
  struct TDialog : TScripted {
    // Without deletion on destroy the object outlives its window, which lets the test ask it for
    // its handle afterwards.
    TDialog(HWND owner) : TScripted(kHidden, 30, 30, 150, 100, owner) { deleteWhenDestroyed = false; }
  };
  TmyComponent main("main", kShown, 0, 10, 10, 200, 150, nullptr);
  TDialog dialog(main.GetHandle());
  ModalGuard guard(&dialog);
  dialog.Post([](TScripted* self, void*) { DestroyWindow(self->GetHandle()); }, nullptr);
  // No EndModal is called; the loss of the window alone ends the run with -1, and the owner is
  // still enabled again.
  EXPECT_EQ(dialog.ShowModal(main.GetHandle()), -1);
  EXPECT_EQ(dialog.GetHandle(), nullptr) << "the object lives on without its window";
  EXPECT_TRUE(IsWindowEnabled(main.GetHandle()));
}

TEST(ThreadWindows, SystemDialogsDisableAndRestoreTheThreadsWindows) {
  TmyComponent main("main", kShown, 0, 10, 10, 200, 150, nullptr);
  TmyComponent other("other", kShown, 0, 220, 10, 100, 100, nullptr);
  struct Veto {
    HWND spared;
    void Allow(TmyComponent* sender, HWND window, unsigned char* allow) {
      // No component runs this modal state, so the sender is null. Writing 0 to allow keeps that
      // one window enabled; the others are left to the default.
      EXPECT_EQ(sender, nullptr);
      if (window == spared) *allow = 0;
    }
  };
  TmyComponent spared("spared", kShown, 0, 330, 10, 100, 100, nullptr);
  Veto veto{spared.GetHandle()};
  gOnModalDisable.Bind(&Veto::Allow, &veto);
  TmyDisabledWindows* record = DisableThreadWindows(main.GetHandle());
  // The handler is global while veto is local to this test, so it is unbound as soon as the call
  // is done.
  gOnModalDisable.Reset();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(IsWindowEnabled(main.GetHandle())) << "the owner stays enabled";
  EXPECT_FALSE(IsWindowEnabled(other.GetHandle()));
  EXPECT_TRUE(IsWindowEnabled(spared.GetHandle())) << "a handler kept it enabled";
  // The owner counts as the top modal window although no loop of its own is running; restoring
  // takes it off the stack again.
  EXPECT_EQ(GetTopModalWindow(), main.GetHandle());
  RestoreThreadWindows(record);
  EXPECT_TRUE(IsWindowEnabled(other.GetHandle()));
  EXPECT_EQ(gModalWindows.GetCount(), 0);
  // A null record is accepted and changes nothing, so a caller may pass on a missing record
  // unchecked.
  RestoreThreadWindows(nullptr);
  EXPECT_EQ(GetTopModalWindow(), nullptr);
}
