// TmyMsgBox, the program's modal dialog (a content panel over a row of one
// to four buttons, with a key table mapping keys to the buttons), and
// TmyHelpWindow, a read-only text with a "Close" button.
#pragma once

#include "mybutton.h"
#include "mycomponent.h"
#include "mymemo.h"
#include "mypanel.h"

class TmyMsgBox : public TmyComponent {
public:
  // buttonCount is brought into 1 to 4.
  TmyMsgBox(HWND owner, unsigned buttonCount, const char* caption);
  ~TmyMsgBox() override;

  TmyPanel* GetPanel() const { return panel; }
  // No range check: index below GetButtonCount().
  Tmy_Btn2* GetButton(int index) const { return buttons[index]; }
  unsigned GetButtonCount() const { return buttonCount; }
  // Captions one button and sizes it to the caption (at least minimumHeight
  // high), then gives every button the size of the largest.
  void SetButtonText(unsigned index, TmyString text, int minimumHeight);
  void SetDefaultButton(unsigned char button) { keys[VK_RETURN] = button; }
  void SetCancelButton(unsigned char button) { keys[VK_ESCAPE] = button; }
  void SetKeyButton(unsigned char key, unsigned char button) {
    if (button < buttonCount) keys[key] = button;
  }
  unsigned char GetKeyButton(unsigned char key) const { return keys[key]; }
  HWND GetOwner() const { return owner; }

  void DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) override;
  // Both return the index of the button that ended the run, -2 after a
  // close, -1 when the application ended the loop.
  int ShowMessage(TmyString text, bool centreOnScreen);
  int Execute(bool centreOnScreen, bool arrangeButtons);

private:
  TmyPanel* panel;
  Tmy_Btn2** buttons;
  unsigned buttonCount;
  HWND owner;
  unsigned char keys[256];
};

class TmyHelpWindow : public TmyComponent {
public:
  explicit TmyHelpWindow(HWND owner);

  TmyMemo* GetMemo() const { return memo; }
  Tmy_Btn2* GetCloseButton() const { return closeButton; }
  TmyPanel* GetButtonBar() const { return buttonBar; }
  void ShowText(const char* text);
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void OnCloseClick(TmyControl* sender);
  void OnMemoKeyDown(TmyControl* sender, int key, int flags);
  void CentreCloseButton(TmyControl* sender);

  TmyMemo* memo;
  Tmy_Btn2* closeButton;
  TmyPanel* buttonBar;
};
