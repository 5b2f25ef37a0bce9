#include "mymsgbox.h"

#include <cstring>

TmyMsgBox::TmyMsgBox(HWND ownerWindow, unsigned count, const char* caption)
    : TmyComponent(caption, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION,
                   WS_EX_TOPMOST | WS_EX_NOPARENTNOTIFY, 0, 0, 100, 100, ownerWindow),
      panel(nullptr),
      buttons(nullptr),
      buttonCount(0),
      owner(ownerWindow) {
  RegisterTypeId(this, 44, "MsgBox");
  deleteWhenDestroyed = false;
  panel = new TmyPanel("", handle, 0, 0, 10, 10, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, 0);
  if (count > 4) count = 4;
  if (count == 0) count = 1;
  buttons = new Tmy_Btn2*[count];
  for (unsigned i = 0; i < count; ++i) {
    buttons[i] = new Tmy_Btn2("", this, 0, 0, 20, 10);
    buttons[i]->SetCommand(static_cast<int>(i) + 1);
    if (i == 0) buttons[0]->GetStyle()->MakeUnique();
    else buttons[i]->GetStyle()->Assign(buttons[0]->GetStyle(), true);
  }
  buttonCount = count;
  for (unsigned i = 0; i < count; ++i) SetButtonText(i, " OK ", 0);
  std::memset(keys, 255, sizeof keys);
}

TmyMsgBox::~TmyMsgBox() { delete[] buttons; }

void TmyMsgBox::SetButtonText(unsigned index, TmyString text, int minimumHeight) {
  if (index >= buttonCount) return;
  Tmy_Btn2* button = buttons[index];
  button->SetCaption(text);
  SIZE extent = {0, 0};
  button->GetTextExtent(text, &extent);
  const int border = GetBorderWidth(-1, -1);
  extent.cx += border;
  extent.cy += border;
  // The measured height, but never below the caller's minimum.
  int height = static_cast<int>(extent.cy) * 10 / 7;
  if (height < minimumHeight) height = minimumHeight;
  button->Resize(2 * static_cast<int>(extent.cx), height);
  for (unsigned j = 0; j < buttonCount; ++j) {
    Tmy_Btn2* other = buttons[j];
    if (other->GetBoundsHeight() < button->GetBoundsHeight() || other->GetBoundsWidth() < button->GetBoundsWidth())
      other->Resize(button->GetBoundsWidth(), button->GetBoundsHeight());
    if (button->GetBoundsHeight() < other->GetBoundsHeight() || button->GetBoundsWidth() < other->GetBoundsWidth())
      button->Resize(other->GetBoundsWidth(), other->GetBoundsHeight());
  }
}

void TmyMsgBox::DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) {
  (void)child, (void)keyFlags;
  if (static_cast<unsigned>(*key) > 255) return;
  const unsigned entry = keys[*key];
  if (entry == 255 || entry >= buttonCount) return;
  buttons[entry]->PerformClick();
}

int TmyMsgBox::ShowMessage(TmyString text, bool centreOnScreen) {
  panel->SetText(text);
  panel->FitToText();
  const int t = GetTextHeight();
  panel->Resize(panel->GetBoundsWidth() + 2 * t, panel->GetBoundsHeight() + 2 * t);
  return Execute(centreOnScreen, true);
}

int TmyMsgBox::Execute(bool centreOnScreen, bool arrangeButtons) {
  while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  RECT area = {0, 0, 0, 0};  // left, top, width, height
  if (owner) {
    RECT w;
    GetWindowRect(owner, &w);
    area = {w.left, w.top, w.right - w.left, w.bottom - w.top};
  }
  if (centreOnScreen) area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};

  int clientWidth = panel->GetBoundsWidth();
  if (clientWidth < static_cast<int>(buttonCount + 1) * 10) clientWidth = static_cast<int>(buttonCount + 1) * 10;
  SetClientSize(clientWidth, panel->GetBoundsHeight() + buttons[0]->GetBoundsHeight() + 20);
  int x = (area.right - GetBoundsWidth()) / 2 + area.left;
  int y = (area.bottom - GetBoundsHeight()) / 2 + area.top;
  Move(x < 0 ? 0 : x, y < 0 ? 0 : y);

  if (arrangeButtons) {
    const unsigned w = static_cast<unsigned>(buttons[0]->GetBoundsWidth());
    unsigned freeWidth;
    if (static_cast<unsigned>(GetWidth()) > buttonCount * w) {
      freeWidth = static_cast<unsigned>(GetWidth()) - buttonCount * w;
    } else {
      SetClientSize(static_cast<int>((w + 10) * buttonCount + 10), GetHeight());
      panel->SetAlign(5);
      freeWidth = (buttonCount + 1) * 10;
    }
    const unsigned gap = freeWidth / (buttonCount + 1);
    const unsigned rest = freeWidth - (buttonCount + 1) * gap;
    for (unsigned i = 0; i < buttonCount; ++i)
      buttons[i]->Move(static_cast<int>(rest / 2 + gap + (w + gap) * i), panel->GetTop() + panel->GetBoundsHeight() + 10);
  }
  return ShowModal(owner) - 1;
}

// ---------------------------------------------------------------------------

TmyHelpWindow::TmyHelpWindow(HWND owner)
    : TmyComponent("Help", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, 0, -1, -1, 300, 400,
                   owner) {
  RegisterTypeId(this, 45, "HelpWindow");
  deleteWhenDestroyed = false;
  buttonBar = new TmyPanel("", handle, 0, 0, 0, 40, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
  closeButton = new Tmy_Btn2("Close", buttonBar, 0, 0, 60, 20);
  memo = new TmyMemo(handle, 0, 0, 100, 100, 0x56410044);
  buttonBar->SetAlign(6);
  memo->SetAlign(7);
  memo->SetScrollBar(true, -1);
  memo->SetReadOnly(true);
  memo->SetDoubleBuffered(true);
  memo->SetFocus();
  closeButton->SetBorderSize(2);
  closeButton->OnClick.Bind(&TmyHelpWindow::OnCloseClick, this);
  memo->OnKeyDown.Bind(&TmyHelpWindow::OnMemoKeyDown, this);
  buttonBar->OnResize.Bind(&TmyHelpWindow::CentreCloseButton, this);
  CentreCloseButton(buttonBar);
}

void TmyHelpWindow::ShowText(const char* text) {
  memo->SetText(text);
  buttonBar->Resize(GetWidth(), closeButton->GetBoundsHeight() + 20);
  SetVisible(true);
  SetForegroundWindow(handle);
}

LRESULT TmyHelpWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE && handle) {
    SetVisible(false);
    if (GetModalResult() == 0) EndModal(-1);
    return 0;
  }
  return TmyComponent::WndProc(message, wParam, lParam);
}

void TmyHelpWindow::OnCloseClick(TmyControl* sender) {
  (void)sender;
  EndModal(-1);
  SetVisible(false);
}

void TmyHelpWindow::OnMemoKeyDown(TmyControl* sender, int key, int flags) {
  (void)sender, (void)flags;
  if (key == VK_ESCAPE) closeButton->PerformClick();
}

void TmyHelpWindow::CentreCloseButton(TmyControl* sender) {
  (void)sender;
  closeButton->Move((buttonBar->GetWidth() - closeButton->GetBoundsWidth()) / 2,
                    (buttonBar->GetHeight() - closeButton->GetBoundsHeight()) / 2);
}
