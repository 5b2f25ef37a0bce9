// HALVEX_GUI_TEST: real windows on the shared desktop.
// The windows of start-up: the splash with its picture (and closed from
// outside while a start-up box is up), the "No receiver" box's layout, keys
// and colours, and the help window its link opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "apidouble.h"
#include "mybitmap.h"
#include "mydrawing.h"
#include "mystyles.h"
#include "mypanel.h"
#include "startup.h"
#include "startupdialogs.h"
#include "texttable.h"

namespace {

// Looks the string up in the loaded text table, so the expectations follow the table and not a
// copied wording. LoadTextTable must have run first; the fixture's SetUp does that before each
// test.
std::string Text(unsigned id) { return gTextTable.GetString(id)->GetText(); }

// The mask keeps the three colour bytes for comparison with RGB(). A failed GetPixel returns
// CLR_INVALID, which reads as white here.
COLORREF PixelOf(TmyBitmap32& bitmap, int x, int y) { return GetPixel(bitmap.GetDC(), x, y) & 0xFFFFFF; }

// Watches the thread's windows being activated: the help window is
// measured, read and closed as soon as its modal run shows it.
struct THelpSeen {
  // Doubles as the "already seen" mark: WatchActivation acts only while it is null, so a test must
  // reset gHelp before it sets the hook.
  HWND window = nullptr;
  // Taken at activation, because the window no longer exists when the test compares the numbers.
  RECT rect = {};
  std::string text;
};
THelpSeen gHelp;
HHOOK gHook = nullptr;

// EnumChildWindows callback: TRUE goes on to the next child, FALSE ends the search, so the text of
// the first edit control is the one kept.
BOOL CALLBACK ReadMemo(HWND child, LPARAM) {
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Edit") != 0) return TRUE;
  char text[2048] = {};
  GetWindowTextA(child, text, sizeof text);
  gHelp.text = text;
  return FALSE;
}

// For HCBT_ACTIVATE, wParam is the window about to become active. Only the first one captioned
// "Help" is recorded; other activations on the thread pass through untouched.
LRESULT CALLBACK WatchActivation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && !gHelp.window) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char caption[32] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (lstrcmpA(caption, "Help") == 0) {
      // Placed and filled before it is shown.
      gHelp.window = window;
      GetWindowRect(window, &gHelp.rect);
      EnumChildWindows(window, ReadMemo, 0);
      // Posted, not sent: the window is still being activated here, and the message waits in the
      // queue until the modal loop fetches it.
      PostMessageA(window, WM_CLOSE, 0, 0);
    }
  }
  // The result must be passed on, since a non-zero return from a CBT hook would prevent the
  // activation.
  return CallNextHookEx(gHook, code, wParam, lParam);
}

class StartupWindows : public ::testing::Test {
protected:
  void SetUp() override { LoadTextTable(); }
};

// Start-up on the scripted receiver library with no receiver listed, the
// real splash and the real "No receiver" box. While the box is up another
// program closes the splash (a posted WM_CLOSE, which the box's loop
// delivers), then the user picks "Run in demo mode".
class TSplashClosedDuringBox : public TStartupSystem {
public:
  // A plain handle, copied before the close, so IsWindow can still be asked once the panel object
  // is gone.
  HWND splashWindow = nullptr;
  bool boxRan = false;
  bool splashGoneWhenAnswered = false;
  // Starts as a non-null marker. Finding null afterwards therefore shows both that
  // CreateMainWindow was reached and that gSplashPanel was null by then.
  const void* splashAtMainWindow = reinterpret_cast<const void*>(1);

  // Hands out made-up module handles: the library at index i of kLibraryNames gets 0x1000 + i, so
  // kApiLibrary at index 3 becomes 0x1003. Unlisted names fail with null.
  HMODULE LoadLibrary(const char* name) override {
    for (int i = 0; i < 4; ++i)
      if (std::string(name) == kLibraryNames[i]) return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1000 + i));
    return nullptr;
  }
  // Tells the libraries apart by the handles from LoadLibrary: 0x1003 gets the scripted double's
  // factory, the other three a CreateInstance that creates nothing.
  FARPROC GetProcAddress(HMODULE module, const char* name) override {
    if (std::string(name) != "CreateInstance") return nullptr;
    if (reinterpret_cast<uintptr_t>(module) == 0x1003)
      return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DoubleCreateInstance));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&NoObject));
  }
  void FreeLibrary(HMODULE) override {}
  bool IsDebuggerPresent() override { return false; }
  void GetArguments(TmyStringList* list) override { list->Add("C:\\Halvex\\Halvex.exe", -1); }
  // Runs the box with both messages already queued. The queue keeps their order, so the box's loop
  // delivers the splash's WM_CLOSE before the key that answers the box.
  int AskNoReceiver() override {
    boxRan = true;
    splashWindow = gSplashPanel ? gSplashPanel->GetHandle() : nullptr;
    TNoReceiverBox box;
    if (splashWindow) PostMessageA(splashWindow, WM_CLOSE, 0, 0);
    PostMessageA(box.GetHandle(), WM_KEYDOWN, VK_SPACE, 1);  // "Run in demo mode"
    const int answer = box.Run();
    splashGoneWhenAnswered = splashWindow && !::IsWindow(splashWindow);
    return answer;
  }
  // Notes what start-up knows of the splash at this point, then returns null, so no main window
  // takes part in the test.
  TK418window* CreateMainWindow(IHalvexDevice*) override {
    splashAtMainWindow = gSplashPanel;
    return nullptr;
  }
  void RunMessageLoop() override {}

private:
  static BOOL __stdcall NoObject(uint32_t, void**) { return FALSE; }
  // The order matters: GetProcAddress expects kApiLibrary at index 3.
  static constexpr const char* kLibraryNames[4] = {kExceptLibrary, kWaveLibrary, kDspLibrary, kApiLibrary};
};

}  // namespace

TEST_F(StartupWindows, TheSplashClosedFromOutsideWhileABoxIsUpLeavesNoDanglingPointer) {
  TDoubleScript script;
  // The process id keeps the receiver mutex names of test processes running at the same time
  // apart.
  script.mutexPrefix = "hxsplash" + std::to_string(GetCurrentProcessId());
  SetDoubleScript(script);
  TSplashClosedDuringBox system;
  EXPECT_EQ(RunStartup(&system), 0);
  ASSERT_TRUE(system.boxRan);
  ASSERT_NE(system.splashWindow, nullptr) << "the splash stood when the box came up";
  EXPECT_TRUE(system.splashGoneWhenAnswered) << "the close reached the splash";
  EXPECT_EQ(system.splashAtMainWindow, nullptr) << "no pointer left to the closed splash";
  EXPECT_EQ(gSplashPanel, nullptr);
  // Start-up must have released every object it got from the double, down to the last reference.
  EXPECT_EQ(LiveDoubleObjects(), 0);
}

TEST_F(StartupWindows, TheSplashIsACentredTopmostPopupShowingItsPicture) {
  TStartupSystem system;
  system.CreateSplash();
  ASSERT_NE(gSplashPanel, nullptr);
  HWND window = gSplashPanel->GetHandle();
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, 402);
  EXPECT_EQ(r.bottom - r.top, 305);
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  // The vertical tolerance is wide because a taskbar moves the work area's centre by half its
  // height: one 40 pixels high shifts it by 20.
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 20) << "centred in the work area";
  // Masking both styles checks that WS_POPUP is set and WS_CAPTION is not. WS_POPUP is the top
  // bit, hence the cast to the signed type GetWindowLongA returns.
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & (WS_POPUP | WS_CAPTION), LONG(WS_POPUP));
  EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  ASSERT_NE(gSplashPanel->GetBitmap(), nullptr) << "picture 135 loaded";

  // Painted into a bitmap of its own, so windows lying over the splash on the desktop can't change
  // the pixels read.
  TmyBitmap32 picture(402, 305);
  gSplashPanel->WMPaint(picture.GetDC());
  // GDI may batch drawing calls; the flush completes them before the pixels are read.
  GdiFlush();
  EXPECT_EQ(PixelOf(picture, 200, 61), RGB(0xF4, 0xF2, 0xA4)) << "the peak of the picture's trace";
  EXPECT_EQ(PixelOf(picture, 1, 0), RGB(0x0E, 0x1A, 0x50)) << "the picture's top row";
  EXPECT_EQ(PixelOf(picture, 401, 304), RGB(0x05, 0x08, 0x18)) << "its bottom-right corner, at full size";

  // Hiding leaves the window in existence; DeleteSplash is what destroys it and clears
  // gSplashPanel.
  system.HideSplash();
  EXPECT_FALSE(IsWindowVisible(window));
  system.DeleteSplash();
  EXPECT_EQ(gSplashPanel, nullptr);
  EXPECT_FALSE(IsWindow(window));
  system.DeleteSplash();  // none left: nothing happens
}

TEST_F(StartupWindows, TheNoReceiverBoxLaysOutItsTextsLinkAndButtons) {
  TNoReceiverBox box;
  char caption[64] = {};
  GetWindowTextA(box.GetHandle(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption), Text(7));
  EXPECT_EQ(box.GetOwner(), nullptr);
  EXPECT_EQ(box.GetButtonCount(), 3u);
  EXPECT_TRUE(box.IsSkinned());
  EXPECT_EQ(box.GetStyle()->GetBlock(), gCurrentStyles.Find("Panel")->GetBlock());
  EXPECT_EQ(box.GetPanel()->GetStyle()->GetBlock(), gCurrentStyles.Find("Panel")->GetBlock());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(box.GetButton(i)->GetStyle()->GetBlock(), gCurrentStyles.Find("Buttons")->GetBlock()) << i;

  Tmy_Label* first = box.GetFirstLabel();
  Tmy_Label* link = box.GetLink();
  Tmy_Label* last = box.GetLastLabel();
  EXPECT_EQ(first->GetLeft(), 20);
  EXPECT_EQ(first->GetTop(), 20);
  EXPECT_EQ(first->GetText(), TmyString(Text(8).c_str()));
  EXPECT_EQ(first->GetAlignment() & kAlignHCenter, kAlignHCenter);
  EXPECT_EQ(link->GetTop(), first->GetBottom() + 10);
  EXPECT_GT(link->GetLeft(), first->GetLeft()) << "right after the label with text 9";
  EXPECT_EQ(link->GetText(), TmyString(Text(10).c_str()));
  // System cursors are shared, so loading IDC_HAND again gives the same handle and the handles can
  // be compared.
  EXPECT_EQ(link->GetCursor(), LoadCursorA(nullptr, IDC_HAND));
  LOGFONTA font = {};
  GetObjectA(box.GetLinkFont(), sizeof font, &font);
  EXPECT_TRUE(font.lfUnderline);
  EXPECT_EQ(font.lfHeight, 14);
  EXPECT_STREQ(font.lfFaceName, "Arial");
  EXPECT_EQ(last->GetLeft(), 20);
  EXPECT_EQ(last->GetTop(), link->GetBottom() + 10);
  EXPECT_EQ(last->GetText(), TmyString(Text(11).c_str()));

  // Minimum widths. A button grows when its caption plus 12 needs more: with a minimum of 70, a
  // caption 50 wide gives 70 and one 80 wide gives 92.
  const int widths[3] = {70, 100, 70};
  for (int i = 0; i < 3; ++i) {
    SIZE caption = {0, 0};
    box.GetButton(i)->GetTextExtent(box.GetButton(i)->GetCaption(), &caption);
    EXPECT_EQ(box.GetButton(i)->GetBoundsWidth(), std::max(widths[i], int(caption.cx) + 12)) << i;
    EXPECT_GE(box.GetButton(i)->GetBoundsWidth(), caption.cx + 12) << "the caption fits: " << i;
    EXPECT_EQ(box.GetButton(i)->GetBoundsHeight(), 20) << i;
    EXPECT_EQ(box.GetButton(i)->GetCaption(), TmyString(Text(12 + unsigned(i)).c_str())) << i;
    EXPECT_EQ(box.GetButton(i)->GetTop(), box.GetPanel()->GetBottom()) << i;
  }
  EXPECT_EQ(box.GetButton(0)->GetLeft(), first->GetLeft());
  EXPECT_EQ(box.GetButton(2)->GetRight(), first->GetRight());
  const int gapLeft = box.GetButton(1)->GetLeft() - box.GetButton(0)->GetRight();
  const int gapRight = box.GetButton(2)->GetLeft() - box.GetButton(1)->GetRight();
  // An odd remainder can't be split evenly, so the gaps may differ by one pixel.
  EXPECT_LE(std::abs(gapLeft - gapRight), 1) << "the middle button centred in the gap";
  EXPECT_EQ(box.GetKeyButton(VK_RETURN), 0);
  EXPECT_EQ(box.GetKeyButton(VK_ESCAPE), 2);
  EXPECT_EQ(box.GetKeyButton(VK_SPACE), 1);
  EXPECT_GE(box.GetPanel()->GetRight(), first->GetRight() + 20) << "the content sized with a margin of 20";
}

TEST_F(StartupWindows, TheBoxAnswersWithItsButtonOrMinusTwoWhenClosed) {
  // Key 0 stands for closing the box by WM_CLOSE, which must answer -2 and so stay distinct from
  // the button indices 0 to 2.
  struct Case { int key; int answer; } cases[] = {{VK_RETURN, 0}, {VK_SPACE, 1}, {VK_ESCAPE, 2}, {0, -2}};
  for (const Case& c : cases) {
    TNoReceiverBox box;
    if (c.key) PostMessageA(box.GetHandle(), WM_KEYDOWN, WPARAM(c.key), 1);
    else PostMessageA(box.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(box.Run(), c.answer) << c.key;
  }
}

TEST_F(StartupWindows, TheLinkOpensTheHelpTextCentredOnTheBox) {
  TNoReceiverBox box;
  box.SetBounds(100, 80, 400, 300);
  gHelp = {};
  // Set for this thread only. It must be in place before the link is invoked, because that call
  // returns only after the help window has run and closed.
  gHook = SetWindowsHookExA(WH_CBT, WatchActivation, nullptr, GetCurrentThreadId());
  box.GetLink()->OnMouseUp.Invoke(box.GetLink(), 0, 1, 1);
  UnhookWindowsHookEx(gHook);
  ASSERT_NE(gHelp.window, nullptr) << "a help window ran";
  EXPECT_FALSE(IsWindow(gHelp.window)) << "deleted after its run";
  RECT boxRect;
  GetWindowRect(box.GetHandle(), &boxRect);
  const int cx = (boxRect.left + boxRect.right) / 2, cy = (boxRect.top + boxRect.bottom) / 2;
  // Half the help window's size is taken from the box's centre: 300 / 2 = 150 across and 250 / 2 =
  // 125 down.
  EXPECT_EQ(gHelp.rect.left, cx - 150);
  EXPECT_EQ(gHelp.rect.top, cy - 125);
  EXPECT_EQ(gHelp.rect.right - gHelp.rect.left, 300);
  EXPECT_EQ(gHelp.rect.bottom - gHelp.rect.top, 250);
  EXPECT_EQ(gHelp.text, Text(134) + "\r\n\r\n" + Text(135));
}

TEST_F(StartupWindows, ChooseReceiverListsTheSerialsAndAnswersWithTheSelection) {
  TmyStringList serials(0, 0);
  for (const char* s : {"AA000001", "DEMO  ", "CC000003"}) serials.Add(s, -1);
  TChooseReceiverDialog dialog(serials);
  char caption[64] = {};
  GetWindowTextA(dialog.GetHandle(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption), Text(572));
  EXPECT_EQ(dialog.GetButtonCount(), 2u);
  EXPECT_EQ(dialog.GetButton(0)->GetCaption(), TmyString(Text(98).c_str()));
  EXPECT_EQ(dialog.GetButton(1)->GetCaption(), TmyString(Text(14).c_str()));
  Tmy_Label* label = dialog.GetLabel();
  Tmy_ComboBox* list = dialog.GetList();
  EXPECT_EQ(label->GetLeft(), 20);
  EXPECT_EQ(label->GetTop(), 20);
  EXPECT_EQ(label->GetText(), TmyString(Text(572).c_str()));
  EXPECT_GT(list->GetLeft(), label->GetLeft());
  EXPECT_EQ(list->GetBoundsWidth(), 100);
  EXPECT_EQ(list->GetBoundsHeight(), 20);
  // The list is 20 high, so its top plus 10 is its middle; one pixel is allowed for halving an odd
  // label height.
  EXPECT_LE(std::abs((list->GetTop() + 10) - (label->GetTop() + label->GetBoundsHeight() / 2)), 1) << "centred on the label";
  EXPECT_EQ(list->GetStyle()->GetBlock(), gCurrentStyles.Find("Edits")->GetBlock());
  EXPECT_EQ(list->GetButton()->GetStyle()->GetBlock(), gCurrentStyles.Find("Combo buttons")->GetBlock());
  ASSERT_EQ(list->GetCount(), 3u);
  EXPECT_EQ(list->GetItem(1), TmyString("DEMO  ")) << "the blanks kept";
  EXPECT_EQ(list->GetItemIndex(), 0) << "the first one selected";
  LOGFONTA font = {};
  GetObjectA(dialog.GetDialogFont(), sizeof font, &font);
  // A negative height asks for the character height without internal leading, unlike the link
  // font's positive 14, which is a cell height.
  EXPECT_EQ(font.lfHeight, -11);
  EXPECT_STREQ(font.lfFaceName, "Arial");

  // The same dialog is run four times, so neither an answer nor WM_CLOSE may destroy it. Each
  // message is posted before Run, which would otherwise wait for input.
  list->SetItemIndex(2);
  PostMessageA(dialog.GetHandle(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(dialog.Run(), 2);
  PostMessageA(dialog.GetHandle(), WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(dialog.Run(), -1);
  PostMessageA(dialog.GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog.Run(), -1);
  // With nothing selected, Return gives the same -1 as cancelling, so a caller can't tell the two
  // apart.
  list->SetItemIndex(-1);
  PostMessageA(dialog.GetHandle(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_EQ(dialog.Run(), -1) << "no selection";
}
