// Modal runs of windows: the nested message loop, the disabling of the
// thread's other windows around it, and the ending of a run from a button
// or a child window.
#include "myapplication.h"
#include "mycomponent.h"

int TmyComponent::ShowModal(HWND owner) {
  if (!owner && parent) owner = parent->GetHandle();
  TmyDisabledWindows record{owner, handle, {}};
  gModalComponent = this;
  EnumThreadWindows(GetCurrentThreadId(), DisableModalWindowProc, reinterpret_cast<LPARAM>(&record));
  gModalComponent = nullptr;
  gModalWindows.Insert(handle, static_cast<unsigned>(-1));

  const int result = ModalLoop(owner);

  if (const int n = gModalWindows.GetCount()) gModalWindows.Remove(static_cast<unsigned>(n - 1));
  for (int i = 0; i < record.windows.GetCount(); ++i)
    EnableWindow(static_cast<HWND>(record.windows.GetItem(static_cast<unsigned>(i))), TRUE);
  if (owner) {
    SetActiveWindow(owner);
    SetForegroundWindow(owner);
  }
  return result;
}

int TmyComponent::ModalLoop(HWND owner) {
  modalResult = 0;
  inModalLoop = 1;
  bool wasEnabled = true;
  TmyControl* ownerControl = nullptr;
  if (!owner && parent) {
    ownerControl = parent;
    owner = parent->GetHandle();
    wasEnabled = parent->IsEnabled();
    parent->SetEnabled(false);
  } else if (owner) {
    wasEnabled = IsWindowEnabled(owner) != FALSE;
    EnableWindow(owner, FALSE);
  }
  SetParentDisabled(false);
  SetVisible(true);
  SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);

  MSG* msg = gApplication.GetMessageRecord();
  while (!gApplication.IsTerminated() && modalResult == 0) {
    const BOOL got = GetMessageA(msg, nullptr, 0, 0);
    if (!inModalLoop) return 0;
    if (got == 0) {
      // The quit belongs to the outer loop: hand it on and leave.
      PostQuitMessage(static_cast<int>(msg->wParam));
      modalResult = -1;
      break;
    }
    if (got == -1) {
      // A broken message queue: looping on it would only spin.
      modalResult = -1;
      break;
    }
    gApplication.Beat();
    if (msg->message == WM_CLOSE && msg->hwnd != handle) {
      bool ancestor = false;
      for (TmyControl* p = parent; p && !ancestor; p = p->GetParent()) ancestor = p->GetHandle() == msg->hwnd;
      if (ancestor) {
        // The dialog ends first; the ancestor's close waits for the outer
        // loop. The dialog's own close goes ahead of it in the queue: the
        // other way round this loop meets the ancestor's close again before
        // its own, posts a second close, and that one, left for after the
        // run, destroys a dialog its creator still holds.
        PostMessageA(handle, WM_CLOSE, 0, 0);
        PostMessageA(msg->hwnd, WM_CLOSE, msg->wParam, msg->lParam);
        continue;
      }
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
  }
  if (gApplication.IsTerminated()) return 0;

  if (ownerControl) ownerControl->SetEnabled(wasEnabled);
  else if (owner) EnableWindow(owner, wasEnabled);
  if (owner) SetForegroundWindow(owner);
  if (handle) SetVisible(false);
  inModalLoop = 0;
  return modalResult;
}

void TmyComponent::EndModal(int result) {
  if (inModalLoop) {
    if (result == 0) return;
    modalResult = result;
    if (handle) PostMessageA(handle, WM_NULL, 0, 0);
  } else if (TmyComponent* up = dynamic_cast<TmyComponent*>(parent)) {
    up->EndModal(result);
  }
}
