// Screenshot program of the widget set: message boxes with one to four
// buttons, the help window, owner-drawn menu items in their states and the
// tool tip, each saved as <name>.bmp in the folder given as the first
// argument (scripts/screens makes PNGs of them). The dialogs are captured
// from inside their modal runs, which then end themselves.
#include <windows.h>

#include <cstdio>
#include <string>

#include "myapplication.h"
#include "mybitmap.h"
#include "screenshots.h"
#include "mydrawing.h"
#include "myinput.h"
#include "mylabeltip.h"
#include "mymenu.h"
#include "mymsgbox.h"

namespace {

using screens::CaptureWindow;
using screens::Pump;

using screens::Save;

// A message box that captures itself once its run has painted it.
class TShotBox : public TmyMsgBox {
public:
  // The file name is kept as a bare pointer, so the string must outlive the box;
  // RenderMessageBoxes passes literals from a static array.
  TShotBox(unsigned count, const char* file) : TmyMsgBox(nullptr, count, "Halvex"), file(file) {}
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    // Id 1 is the number RenderMessageBoxes posts. The capture has to come before EndModal, while
    // the box is still up, and the message then goes on to the base class like any other.
    if (id == 1) {
      CaptureWindow(GetHandle(), file);
      EndModal(1);
    }
    TmyMsgBox::DoOnUserMessage(id, wParam, lParam);
  }
  const char* file;
};

void RenderMessageBoxes() {
  static const char* captions[4] = {" OK ", " Cancel ", " Retry ", " Ignore "};
  static const char* files[4] = {"msgbox_1", "msgbox_2", "msgbox_3", "msgbox_4"};
  for (unsigned n = 1; n <= 4; ++n) {
    TShotBox box(n, files[n - 1]);
    // The box has n buttons, so the index stays below n: for n = 3 it gets OK, Cancel and Retry,
    // and the picture is msgbox_3.
    for (unsigned i = 0; i < n; ++i) box.SetButtonText(i, captions[i], 20);
    box.GetPanel()->SetAlignment(kAlignHCenter | kAlignVCenter);
    // Posted before ShowMessage, because that call does not return until the run has ended. The
    // message waits in the queue until the run's own loop delivers it.
    box.PostUserMessage(1, 0, 0);
    box.ShowMessage(n == 1 ? "The recording is finished." : "Save the changed settings\nbefore closing?", true);
  }
}

class TShotHelp : public TmyHelpWindow {
public:
  TShotHelp() : TmyHelpWindow(nullptr) {}
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override {
    if (id == 1) {
      CaptureWindow(GetHandle(), "help_window");
      EndModal(-1);
    }
    TmyHelpWindow::DoOnUserMessage(id, wParam, lParam);
  }
};

void RenderHelpWindow() {
  TShotHelp help;
  std::string text = "Keys of the main window\r\n\r\n";
  // The key number wraps within 1 to 12: i = 1 gives F2, i = 11 gives F12, i = 12 gives F1 and i =
  // 30 gives F7.
  for (int i = 1; i <= 30; ++i) text += "F" + std::to_string(i % 12 + 1) + "\tcommand number " + std::to_string(i) + "\r\n";
  help.GetMemo()->SetText(text.c_str());
  help.PostUserMessage(1, 0, 0);
  help.ShowModal(nullptr);
}

void RenderMenuItems() {
  TmyPopupMenu popup(CreatePopupMenu(), 1);
  TmyMenu* menu = popup.GetMenu();
  menu->SetColors(RGB(0x34, 0x07, 0x07), RGB(0xCC, 0xCC, 0xFF), nullptr);
  // A null text marks the separator row. The state goes straight into the draw record, while the
  // check mark is set on the item itself.
  struct Row { const char* text; UINT state; bool checked; } rows[] = {
      {"Normal item", 0, false},   {"Selected item", ODS_SELECTED, false}, {"Checked item", 0, true},
      {"Grayed item", ODS_GRAYED, false}, {nullptr, 0, false}, {"Default item", ODS_DEFAULT, false},
  };
  const int w = 160, h = 22;
  TmyBitmap32 bitmap(w, h * 6);
  for (int i = 0; i < 6; ++i) {
    TmyMenuItem item = menu->InsertItem(rows[i].text, -1, 1, nullptr);
    // For the separator the item is fetched by position instead, which relies on row i having
    // landed at index i.
    if (!rows[i].text) item = menu->GetItemAt(i);
    if (rows[i].checked) item.SetState(MFS_CHECKED);
    DRAWITEMSTRUCT record = {};
    record.CtlType = ODT_MENU;
    record.itemID = item.GetId();
    record.itemState = rows[i].state;
    record.hwndItem = reinterpret_cast<HWND>(menu->GetHandle());
    record.hDC = bitmap.GetDC();
    // Each row has its own 22-pixel band: row 2 runs from y = 44 to 66, and six rows fill the
    // height of 132.
    record.rcItem = {0, i * h, w, (i + 1) * h};
    menu->DrawItem(item, &record);
  }
  // GDI may hold drawing calls back in a batch; the flush makes sure they have reached the bitmap
  // before Save reads it.
  GdiFlush();
  Save(&bitmap, "menu_items");
}

POINT gCursor;
BOOL Cursor(POINT* p) {
  *p = gCursor;
  return TRUE;
}

void RenderToolTip() {
  InstallToolTip();
  TmyComponent window("window", WS_POPUP | WS_VISIBLE, 0, 200, 200, 200, 100, nullptr);
  TmyControl control(&window, 10, 10, 100, 40);
  control.SetHint("Tuned frequency in kHz");
  TmyToolTip* tip = gApplication.GetToolTip();
  tip->Activate(control.GetHintIndex());
  // In screen coordinates the control covers x 210 to 309 and y 210 to 249, so this point lies
  // inside it.
  gCursor = {230, 240};
  TmyInputSeam seam = {};
  seam.cursorPos = Cursor;
  SetInputSeam(&seam);
  // Sending the timer message runs the tip's handler at once, without waiting for the delay, and
  // while the cursor replacement is still in place.
  SendMessageA(tip->GetHandle(), WM_TIMER, TmyToolTip::kTimer, 0);
  SetInputSeam(nullptr);
  CaptureWindow(tip->GetHandle(), "tool_tip");
  tip->Activate(0);
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  RenderMessageBoxes();
  RenderHelpWindow();
  RenderMenuItems();
  RenderToolTip();
  return screens::End();
}
