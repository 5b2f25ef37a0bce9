// Keeps a modal test from ever blocking: while the guard lives, a thread
// timer ends the given window's modal run (and fails the test) when nothing
// else has ended it within the time limit.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include "mycomponent.h"

class ModalGuard {
public:
  static constexpr int kGuardResult = 9999;

  explicit ModalGuard(TmyComponent* window, UINT ms = 20000) {
    guarded = window;
    timer = SetTimer(nullptr, 0, ms, &ModalGuard::Fire);
  }
  ~ModalGuard() {
    KillTimer(nullptr, timer);
    guarded = nullptr;
  }
  ModalGuard(const ModalGuard&) = delete;
  ModalGuard& operator=(const ModalGuard&) = delete;
  // The window to end next (an inner dialog while it runs).
  static void Guard(TmyComponent* window) { guarded = window; }

private:
  static void CALLBACK Fire(HWND, UINT, UINT_PTR, DWORD) {
    ADD_FAILURE() << "the modal run did not end by itself";
    if (guarded) guarded->EndModal(kGuardResult);
  }
  static inline TmyComponent* guarded = nullptr;
  UINT_PTR timer;
};

// Runs an action inside a window's modal loop: the action is posted as a user
// message, so it runs when the loop dispatches it.
class TScripted : public TmyComponent {
public:
  using Action = void (*)(TScripted* self, void* context);
  TScripted(DWORD style, int x, int y, int w, int h, HWND owner)
      : TmyComponent("scripted", style, 0, x, y, w, h, owner) {}
  void Post(Action a, void* c) {
    action = a;
    context = c;
    PostUserMessage(1, 0, 0);
  }
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    if (id == 1 && action) {
      Action a = action;
      action = nullptr;
      a(this, context);
    }
    TmyComponent::DoOnUserMessage(id, wParam, lParam);
  }

private:
  Action action = nullptr;
  void* context = nullptr;
};
