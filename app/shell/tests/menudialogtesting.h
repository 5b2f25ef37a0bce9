// What the tests of the menu's dialogs share: a main window whose dialogs
// are answered from inside their modal loops (through the dialog hook), the
// key and mouse messages a user's typing and clicks would send, and the
// two ways a run ends.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "../../../vuzez/framework/tests/modalguard.h"
#include "mainUnit.h"
#include "mainmenu.h"
#include "menudialogbox.h"
#include "myapplication.h"
#include "texttable.h"
#include "windowfixture.h"

// What the running dialog does, set by each run.
inline std::function<void(TK418MenuDialog*)> gAnswer;
inline int gRuns = 0;

inline void AnswerDialog(TmyMsgBox* box) {
  ++gRuns;
  auto* dialog = dynamic_cast<TK418MenuDialog*>(box);
  ASSERT_NE(dialog, nullptr);
  if (gAnswer) gAnswer(dialog);
  // Whatever the answer left open ends as a cancel.
  if (dialog->GetModalResult() == 0) dialog->EndModal(ModalGuard::kGuardResult);
}

// The text typed into the edit and taken over with Enter, as key messages
// to the window that holds the keyboard focus.
template <class Edit>
void Type(Edit* edit, const std::string& text) {
  ASSERT_TRUE(edit->SetFocus());
  edit->SetText("");
  for (char c : text + "\r") SendMessageA(GetFocus(), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

// A left click at the middle of a windowless control, as mouse messages to
// the window that holds it.
inline void Click(TmyControl* control) {
  POINT p = {control->GetBoundsWidth() / 2, control->GetBoundsHeight() / 2};
  HWND host = nullptr;
  for (TmyControl* c = control; c && !host; c = c->GetParent()) {
    if (c->GetHandle()) {
      host = c->GetHandle();
    } else {
      p.x += c->GetLeft();
      p.y += c->GetTop();
    }
  }
  ASSERT_NE(host, nullptr);
  SendMessageA(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageA(host, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

inline void Ok(TK418MenuDialog* d) { d->EndModal(1); }
inline void Cancel(TK418MenuDialog* d) { d->EndModal(2); }

class TMenuDialogFixture : public TK418WindowFixture {
protected:
  void PrepareDialogs(const char* tag) {
    LoadTextTable();
    Prepare(tag, false);
  }
  void Open(int channels) {
    StorePanelDword("DemodsCount", DWORD(channels));
    gApplication.ClearTerminated();
    window = new TK418window(device);
    SetDialogHook(AnswerDialog);
  }
  void TearDown() override {
    SetDialogHook(nullptr);
    gAnswer = nullptr;
    delete window;
    window = nullptr;
    TK418WindowFixture::TearDown();
  }
  // Runs the item's dialog with that answer: exactly one run.
  void Run(TK418MenuCommand command, std::function<void(TK418MenuDialog*)> answer) {
    gAnswer = std::move(answer);
    gRuns = 0;
    ModalGuard guard(nullptr, 20000);
    window->RunMenuCommand(command);
    EXPECT_EQ(gRuns, 1);
  }
  TK418window* window = nullptr;
};
