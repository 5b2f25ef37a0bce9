// Screenshot program of the widget set's lists, tabs and decorations: list
// boxes in each mode with selections and the drum, a combo box closed and
// open, tab controls at rest and mid-fade (windowless and windowed), logos on
// two backgrounds, the scrolling label and splitters between panes. Each
// picture is saved as <name>.bmp in the folder given as the first argument
// (scripts/screens makes PNGs of them).
#include <windows.h>

#include "inputfixture.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "mydrawing.h"
#include "myfloatingselection.h"
#include "mylistbox.h"
#include "mylogo.h"
#include "mysplitter.h"
#include "mytabcontrol.h"
#include "paintroot.h"
#include "screenshots.h"

namespace {

using screens::CaptureRect;
using screens::CaptureWindowOnScreen;
using screens::Pump;

using screens::Save;

const COLORREF kParentFace = RGB(48, 48, 56);
const COLORREF kFace = RGB(92, 98, 112);
const COLORREF kBack = RGB(24, 40, 72);
const COLORREF kText = RGB(245, 245, 245);

void Scheme(TmyControl* c) {
  c->SetFaceColor(static_cast<int>(kFace));
  c->SetBackColor(static_cast<int>(kBack));
  c->SetTextColor(static_cast<int>(kText));
}

// The surface is filled with the face colour at once, so the areas that no child covers have a
// defined ground. The caller deletes the root.
TmyPaintRoot* NewRoot(int w, int h, COLORREF face = kParentFace) {
  auto* root = new TmyPaintRoot(w, h);
  root->SetFaceColor(static_cast<int>(face));
  root->SetTextColor(static_cast<int>(kText));
  RECT all = {0, 0, w, h};
  FillRectColor(root->GetSurface()->GetDC(), &all, face);
  return root;
}

// A host window on the screen with the scheme's colours.
TmyComponent* NewHost(int x, int y, int w, int h) {
  // The host has to be visible, since its picture is taken from the screen. The caller deletes it.
  auto* host = new TmyComponent("host", WS_POPUP | WS_VISIBLE, 0, x, y, w, h, nullptr);
  host->SetFaceColor(static_cast<int>(kParentFace));
  host->SetTextColor(static_cast<int>(kText));
  host->SetBorderStyle(0);
  return host;
}

void RenderListBoxes() {
  TmyComponent* host = NewHost(20, 20, 4 * 170 + 10, 190);
  const char* names[] = {"Amateur 80 m", "Broadcast 49 m", "Amateur 40 m", "Broadcast 31 m", "Broadcast 25 m",
                         "Amateur 20 m", "Broadcast 19 m", "Amateur 15 m", "Broadcast 13 m", "Amateur 10 m"};
  // Each list box takes 170 pixels, 160 of its own and a gap of 10: they start at x 10, 180, 350
  // and 520, and the last ends at 680 in the 690 wide host.
  for (int mode = 0; mode < 4; ++mode) {
    auto* list = new TmyListBox(host->GetHandle(), 10 + 170 * mode, 10, 160, 170, mode, 1);
    Scheme(list);
    list->SetSelectionBackColor(RGB(230, 170, 40));
    list->SetSelectionTextColor(RGB(20, 20, 20));
    for (const char* n : names) list->AddItem(n);
    // Selections go by item index, so they follow the loop that adds the items. Mode 0 selects
    // "Amateur 40 m" and mode 1 "Amateur 20 m"; mode 3 is left without a selection.
    if (mode == 0 || mode == 1) list->SetSelected(mode == 0 ? 2 : 5, 1);
    if (mode == 2) {
      // Two neighbouring rows and a separate one, so the picture shows a joined and a single
      // selection.
      list->SetSelected(1, 1);
      list->SetSelected(2, 1);
      list->SetSelected(6, 1);
    }
  }
  CaptureWindowOnScreen(host->GetHandle(), "listboxes");
  delete host;
}

void RenderComboBox() {
  TInputFixture input;
  TmyComponent* host = NewHost(20, 240, 240, 60);
  auto* combo = new Tmy_ComboBox(host, 10, 18, 160, 22);
  Scheme(combo);
  Scheme(combo->GetButton());
  for (const char* t : {"AM", "SAM", "LSB", "USB", "CW", "FM", "DRM"}) combo->AddItem(t);
  combo->SetItemIndex(3);
  CaptureWindowOnScreen(host->GetHandle(), "combobox_closed");
  combo->DropDown();
  // The open list is a window of its own and may reach beyond the host, so the captured area is
  // the union of both window rectangles. Without a list it stays the host's rectangle.
  RECT r;
  GetWindowRect(host->GetHandle(), &r);
  if (TmyFloatingSelection* list = combo->GetSelection()) {
    RECT pop;
    GetWindowRect(list->GetHandle(), &pop);
    // RDW_UPDATENOW paints the list before the call returns; otherwise the screen could be copied
    // before the list has drawn itself.
    RedrawWindow(list->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    UnionRect(&r, &r, &pop);
  }
  CaptureRect(r, "combobox_open");
  // The list is asked for again rather than kept from above, then closed, and the remaining
  // messages are handled while the host still exists.
  if (TmyFloatingSelection* list = combo->GetSelection()) SendMessageA(list->GetHandle(), WM_CLOSE, 0, 0);
  Pump();
  delete host;
}

void AddPages(Tmy_TabControl* tabs) {
  // Each page has a colour of its own, so that in the half-faded picture the old and the new page
  // can be told apart.
  const COLORREF colours[] = {RGB(150, 40, 40), RGB(40, 110, 60), RGB(40, 70, 150)};
  const char* captions[] = {"Receiver", "Memories", "Network"};
  for (int i = 0; i < 3; ++i) {
    Tmy_Tab* page = tabs->AddTab(captions[i], -1, static_cast<unsigned>(-1));
    page->SetFaceColor(static_cast<int>(colours[i]));
    page->SetBorderStyle(1);
    page->SetBorderSize(1);
  }
}

void RenderWindowlessTabs() {
  TInputFixture input;
  TmyPaintRoot* root = NewRoot(2 * 300 + 30, 180);
  for (int i = 0; i < 2; ++i) {
    auto* tabs = new Tmy_TabControl(root, 10 + 310 * i, 10, 300, 160);
    Scheme(tabs);
    tabs->SetBorderStyle(4);
    tabs->EqualTabWidths = 0;
    AddPages(tabs);
    for (int b = 0; b < 3; ++b) {
      // The tab buttons exist only once AddPages has added their pages, so they are coloured here
      // and not together with the control.
      Scheme(tabs->GetTabButton(static_cast<unsigned>(b)));
      tabs->GetTabButton(static_cast<unsigned>(b))->SetSkinned(true);
    }
    if (i == 1) {
      // Half way: the old page blended over the new one.
      tabs->SetActiveTab(2, 1);
      // The fade is advanced by hand, a fixed number of ticks, so that the picture does not depend
      // on how fast the program runs.
      for (int t = 0; t < 7; ++t) input.Tick(tabs->GetFadeTimer());
    }
  }
  root->Paint();
  Save(root->GetSurface(), "tabs_windowless");
  delete root;
}

void RenderWindowedTabs(bool fading, const char* name) {
  TmyComponent* host = NewHost(20, 320, 320, 200);
  auto* tabs = new TmyTabControl(host, 10, 10, 300, 180, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0);
  Scheme(tabs);
  tabs->SetBorderStyle(4);
  const COLORREF colours[] = {RGB(150, 40, 40), RGB(40, 110, 60), RGB(40, 70, 150)};
  const char* captions[] = {"Receiver", "Memories", "Network"};
  // Same captions and colours as in AddPages, which cannot be used here because it takes the
  // windowless control and its page type.
  for (int i = 0; i < 3; ++i) {
    TmyTab* page = tabs->AddTab(captions[i], -1, static_cast<unsigned>(-1));
    page->SetFaceColor(static_cast<int>(colours[i]));
  }
  // Page 1 is made active without a fade first, so a fade to page 2 has a known page to start
  // from.
  tabs->SetActiveTab(1, 0);
  if (fading) {
    tabs->SetActiveTab(2, 1);
    // SendMessageA returns only after the window has handled the message, so exactly six fade
    // steps are sent before the capture, with the timer's identifier in wParam as WM_TIMER carries
    // it.
    for (int t = 0; t < 6; ++t) SendMessageA(tabs->GetHandle(), WM_TIMER, tabs->GetFadeTimerId(), 0);
  }
  CaptureWindowOnScreen(host->GetHandle(), name);
  // Six steps may leave the fade unfinished, so its timer is stopped before the window goes.
  // Without a running timer the call merely fails.
  KillTimer(tabs->GetHandle(), tabs->GetFadeTimerId());
  delete host;
}

// A bitmap with a bright word on a dark ground, as a logo resource looks.
HBITMAP MakeLogoSource() {
  TmyBitmap32 canvas(120, 36);
  HDC dc = canvas.GetDC();
  RECT all = {0, 0, 120, 36};
  FillRectColor(dc, &all, RGB(20, 20, 20));
  HFONT font = MakeFont(-28, "Arial", true, 0, 0, 0, DEFAULT_PITCH, DEFAULT_CHARSET, ANTIALIASED_QUALITY);
  HGDIOBJ old = SelectObject(dc, font);
  // With the default opaque mode the text would get a box in the DC's background colour, white by
  // default, and the white word would vanish in it.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, 6, 2, "Halvex", 6);
  // A font must not be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(font);
  GdiFlush();
  canvas.ReleaseDC();
  // The canvas ends with this function, so the result is a copy in a DIB section of the same size
  // (0, 0 keeps it). The caller frees it with DeleteObject.
  return static_cast<HBITMAP>(CopyImage(canvas.GetHandle(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

void RenderLogos() {
  HBITMAP source = MakeLogoSource();
  TmyPaintRoot* root = NewRoot(2 * 140 + 10, 110);
  const COLORREF grounds[] = {RGB(40, 40, 48), RGB(215, 220, 230)};
  for (int i = 0; i < 2; ++i) {
    auto* panel = new TmyControl(root, 5 + 140 * i, 5, 135, 100);
    panel->SetFaceColor(static_cast<int>(grounds[i]));
    // The fill covers the whole panel and is made before the logos, which are transparent and so
    // show its colour around the word.
    auto* fill = new TmyFillControl(panel, 0, 0, 135, 100, grounds[i]);
    (void)fill;
    // The source is 36 pixels high, so the logos at y 10 and y 54 end at 46 and 90 and do not
    // overlap.
    auto* red = new TmyLogo(panel, 8, 10, source, RGB(255, 0, 0));
    red->SetTransparent(true);
    auto* tinted = new TmyLogo(panel, 8, 54, source, RGB(255, 204, 204));
    tinted->SetTransparent(true);
  }
  // The bitmap goes before the root is painted. This order relies on the logos having taken what
  // they need from it when they were constructed.
  DeleteObject(source);
  root->Paint();
  Save(root->GetSurface(), "logos");
  delete root;
}

void RenderScrollingLabel() {
  TInputFixture input;
  TmyPaintRoot* root = NewRoot(260, 60);
  const char* text = "Radio Free Station - International Service in English";
  // Only the second label is scrolled: its timer handler is called directly, once for each pixel
  // of text width beyond 60, so a width of 300 gives 240 calls. The first label gets none and
  // shows the text from its start.
  for (int i = 0; i < 2; ++i) {
    auto* label = new TmyHorizScrollingLabel(root, text, 50, 10, 8 + 26 * i, 240);
    Scheme(label);
    label->SetBorderStyle(3);
    label->SetBorderSize(1);
    label->SetText(text);
    // The second one part way through its text, the start following the end.
    for (int t = 0; i == 1 && t < label->GetTextWidth() - 60; ++t) label->DoOnTimer(label->GetTimerId());
  }
  root->Paint();
  Save(root->GetSurface(), "scrolling_label");
  delete root;
}

void RenderSplitters() {
  TmyPaintRoot* root = NewRoot(400, 240);
  auto* left = new TmyFillControl(root, 0, 0, 120, 10, RGB(60, 90, 140));
  left->SetAlign(3);
  // Each splitter is made right after the pane it belongs to, with the same parent and the same
  // align value: 3 here, 5 for the one inside the right pane. The pane with align 7 comes last in
  // both parents.
  auto* bar = new Tmy_Splitter(root, 3, 6);
  Scheme(bar);
  bar->SetBorderStyle(4);
  bar->SetBorderSize(1);
  // A plain control that only holds the nested pair of panes and their splitter.
  auto* right = new TmyControl(root, 0, 0, 10, 10);
  right->SetAlign(7);
  auto* top = new TmyFillControl(right, 0, 0, 10, 90, RGB(70, 130, 80));
  top->SetAlign(5);
  auto* across = new Tmy_Splitter(right, 5, 6);
  Scheme(across);
  across->SetBorderStyle(4);
  across->SetBorderSize(1);
  auto* rest = new TmyFillControl(right, 0, 0, 10, 10, RGB(140, 100, 60));
  rest->SetAlign(7);
  root->Paint();
  Save(root->GetSurface(), "splitters");
  delete root;
}

}  // namespace

int main(int argc, char** argv) {
  // Begin gets the arguments before any picture is saved, and the result of End becomes the exit
  // code.
  screens::Begin(argc, argv);
  RenderListBoxes();
  RenderComboBox();
  RenderWindowlessTabs();
  RenderWindowedTabs(false, "tabs_windowed");
  RenderWindowedTabs(true, "tabs_windowed_fade");
  RenderLogos();
  RenderScrollingLabel();
  RenderSplitters();
  return screens::End();
}
