// Labels and panels: the label's self-sizing and its painting over or
// instead of the parent, the framed panels' fill and frame, the windowed
// panel's background rules, caption and auto-sizing, and the windowed
// label. Windows stay hidden: everything is painted into memory bitmaps.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../framework/tests/paintroot.h"
#include "mybitmap.h"
#include "mydrawing.h"
#include "mylabel.h"
#include "mypanel.h"

namespace {

constexpr COLORREF kParent = RGB(200, 30, 30);
constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kBack = RGB(20, 160, 20);
constexpr COLORREF kText = RGB(0, 0, 0);

SIZE Measure(TmyControl* control, const char* text) {
  RECT r = {0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, control->GetFont());
  DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, previous);
  DeleteDC(dc);
  return {r.right - r.left, r.bottom - r.top};
}

// A root painted in the parent colour with the colours of these tests.
struct Root : TmyPaintRoot {
  Root() : TmyPaintRoot(200, 100) {
    SetFaceColor(kParent);
    SetTextColor(kText);
  }
};

// A hidden window with a panel as child, painted through the panel's own
// paint handler into a bitmap of the panel's size.
struct PanelHost {
  PanelHost() : host("host", WS_POPUP, 0, 0, 0, 300, 200, nullptr) {}
  TmyComponent host;
};

void Paint(TmyPanel* panel, TmyBitmap32* into) {
  panel->WMPaint(into->GetDC());
  GdiFlush();
}

COLORREF PixelOf(TmyBitmap32* bitmap, int x, int y) { return ::GetPixel(bitmap->GetDC(), x, y); }

}  // namespace

TEST(Label, AZeroSizedLabelTakesItsTextsSizeWithBorderAndShadowAndStaysEmptyWithoutText) {
  Root root;
  Tmy_Label empty("", &root, 5, 5, 0, 0);
  EXPECT_EQ(empty.GetTypeId(), 40);
  EXPECT_EQ(empty.GetBorderStyle(), 0);
  EXPECT_EQ(empty.GetAlignment(), kAlignLeft | kAlignTop);
  EXPECT_EQ(empty.GetBoundsWidth(), 0);
  EXPECT_EQ(empty.GetBoundsHeight(), 0);

  struct Case {
    const char* text;
    int borderStyle, borderSize, textShadow;
  } cases[] = {
      {"Frequency", 0, 3, 0},   // no border
      {"Frequency", 3, 2, 0},   // twice the border width
      {"Frequency", 1, 4, 0},   // style 1: a 1-pixel border
      {"Frequency", 3, 2, 1},   // 2 more for the shadow
      {"two\nlines", 0, 3, 0},  // every line
  };
  for (const Case& c : cases) {
    Tmy_Label label("", &root, 0, 0, 0, 0);
    label.SetBorderStyle(c.borderStyle);
    label.SetBorderSize(c.borderSize);
    label.SetStyleValue(kStyleTextShadow, c.textShadow);
    label.SetText(c.text, true);
    const SIZE text = Measure(&label, c.text);
    const int extra = 2 * label.GetBorderWidth() + (c.textShadow ? 2 : 0);
    EXPECT_EQ(label.GetBoundsWidth(), text.cx + extra) << c.text << " style " << c.borderStyle;
    EXPECT_EQ(label.GetBoundsHeight(), text.cy + extra) << c.text << " style " << c.borderStyle;
  }

  Tmy_Label fixed("stored only", &root, 0, 0, 30, 12);
  EXPECT_EQ(fixed.GetBoundsWidth(), 30);
  EXPECT_EQ(fixed.GetText(), TmyString("stored only"));
  EXPECT_TRUE(fixed.SetText(static_cast<const char*>(nullptr), false));
  EXPECT_EQ(fixed.GetText().GetLength(), 0) << "null is the empty text";
}

TEST(Label, TheSameTextAgainNeitherResizesNorInvalidates) {
  Root root;
  Tmy_Label label("Gain", &root, 10, 10, 0, 0);
  const int width = label.GetBoundsWidth();
  label.Resize(width + 20, label.GetBoundsHeight());
  root.ClearInvalid();
  EXPECT_TRUE(label.SetText("Gain", true));
  EXPECT_EQ(label.GetBoundsWidth(), width + 20);
  EXPECT_EQ(root.GetInvalidations(), 0);
  EXPECT_TRUE(label.SetText("Gain dB", false));
  EXPECT_EQ(label.GetBoundsWidth(), width + 20) << "without autoSize the size stays";
  EXPECT_GT(root.GetInvalidations(), 0);
}

TEST(Label, OpaqueLabelsFillInsideTheirFrameAndTransparentOnesKeepTheParentsPixels) {
  Root root;
  TmyFillControl parent(&root, 0, 0, 200, 100, kParent);
  Tmy_Label opaque("x", &parent, 10, 10, 60, 30);
  Tmy_Label clear("x", &parent, 100, 10, 60, 30);
  for (Tmy_Label* label : {&opaque, &clear}) {
    label->GetStyle()->MakeUnique();
    label->SetFaceColor(kFace);
    label->SetTextColor(kText);
    label->SetBorderStyle(1);
    label->SetBorderSize(1);
    label->SetAlignment(kAlignRight | kAlignBottom);  // the text stays off the probes
  }
  clear.SetTransparent(true);
  root.Paint();
  const COLORREF ring = root.Pixel(10, 10);
  EXPECT_NE(ring, kFace) << "the frame is drawn before the fill and stays";
  EXPECT_EQ(root.Pixel(100, 10), ring) << "a transparent label still draws its frame";
  EXPECT_EQ(root.Pixel(15, 15), kFace);
  EXPECT_EQ(root.Pixel(105, 15), kParent) << "a transparent label keeps the parent's pixels";
}

TEST(Panel, WindowlessPanelFillsInsideTheBorderAndOverEverythingInStyleTwo) {
  Root root;
  Tmy_Panel panel(&root, 10, 10, 80, 60);
  EXPECT_EQ(panel.GetTypeId(), 92);
  EXPECT_EQ(panel.GetBorderStyle(), 4);
  panel.GetStyle()->MakeUnique();
  panel.SetFaceColor(kFace);
  panel.SetBorderSize(3);
  root.Paint();
  EXPECT_EQ(root.Pixel(50, 40), kFace);
  EXPECT_NE(root.Pixel(10, 10), kFace) << "style 4 bevel";

  panel.SetBorderStyle(2);  // a rounded frame whose corners the frame leaves alone
  root.Paint();
  EXPECT_EQ(root.Pixel(10, 10), kFace) << "style 2 fills the whole area";
  EXPECT_EQ(root.Pixel(89, 69), kFace);

  root.SetSkinned(true);
  Tmy_Panel skinned(&root, 0, 0, 10, 10);
  EXPECT_NE(skinned.GetBorderStyle(), 4) << "a skinned panel keeps its parent's border style";
}

TEST(Panel, AutoSizeAddsTheBorderWidthToTheMargins) {
  Root root;
  Tmy_Panel panel(&root, 0, 0, 10, 10);
  panel.SetBorderSize(3);
  TmyControl child(&panel, 5, 5, 30, 20);
  panel.AutoSize(2, 1);
  EXPECT_EQ(panel.GetBoundsWidth(), 35 + 2 + 3);
  EXPECT_EQ(panel.GetBoundsHeight(), 25 + 1 + 3);

  PanelHost h;
  TmyPanel windowed("", h.host.GetHandle(), 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0);
  windowed.SetBorderSize(2);
  TmyControl inner(&windowed, 0, 0, 40, 30);
  windowed.AutoSize(0, 0);
  EXPECT_EQ(windowed.GetBoundsWidth(), 42);
  EXPECT_EQ(windowed.GetBoundsHeight(), 32);
}

TEST(Panel, WindowedPanelBackgroundFollowsStyleFillFlagAndEvent) {
  PanelHost h;
  TmyPanel panel("", h.host.GetHandle(), 0, 0, 60, 40, WS_CHILD | WS_VISIBLE, 0);
  EXPECT_EQ(panel.GetTypeId(), 4);
  EXPECT_EQ(panel.GetBorderStyle(), 4);
  EXPECT_EQ(panel.GetAlignment(), kAlignHCenter | kAlignVCenter);
  EXPECT_EQ(panel.DoOnEraseBackground(nullptr), 1);
  panel.GetStyle()->MakeUnique();
  panel.SetFaceColor(kFace);
  panel.SetBackColor(kBack);
  panel.SetBorderSize(3);
  TmyBitmap32 out(60, 40);

  struct Case {
    int borderStyle;
    bool backFill;
    COLORREF centre;
  } cases[] = {{4, true, kFace}, {3, true, kBack}, {3, false, kFace}};
  for (const Case& c : cases) {
    panel.SetBorderStyle(c.borderStyle);
    panel.SetBackColorFill(c.backFill);
    Paint(&panel, &out);
    EXPECT_EQ(PixelOf(&out, 30, 20), c.centre) << "style " << c.borderStyle << " fill " << c.backFill;
  }

  struct Painter {
    RECT seen = {};
    void Fill(TmyControl*, HDC dc, RECT* r) {
      seen = *r;
      FillRectColor(dc, r, RGB(1, 2, 3));
    }
  } painter;
  panel.OnPaintBackground.Bind(&Painter::Fill, &painter);
  panel.SetBorderStyle(4);
  Paint(&panel, &out);
  EXPECT_EQ(PixelOf(&out, 30, 20), RGB(1, 2, 3));
  EXPECT_EQ(painter.seen.left, 3) << "the event gets the inside of the border";
  EXPECT_EQ(painter.seen.right, 57);

  panel.SetBorderStyle(2);
  Paint(&panel, &out);
  EXPECT_EQ(painter.seen.left, 0) << "style 2: the whole client area";
  EXPECT_EQ(painter.seen.bottom, 40);
  EXPECT_EQ(PixelOf(&out, 0, 0), RGB(1, 2, 3));
}

TEST(Panel, CaptionIsDrawnAtItsAlignmentInTheTextColourByState) {
  PanelHost h;
  TmyPanel panel("WWW", h.host.GetHandle(), 0, 0, 120, 40, WS_CHILD | WS_VISIBLE, 0);
  panel.GetStyle()->MakeUnique();
  panel.SetFaceColor(kFace);
  panel.SetTextColor(RGB(0, 0, 255));
  panel.SetDisabledTextColor(RGB(255, 0, 0));
  panel.SetBorderStyle(0);
  TmyBitmap32 out(120, 40);
  // The ink's horizontal extent in the middle rows, and whether any of it
  // has the colour's hue.
  auto ink = [&](int* first, int* last, COLORREF hue) {
    *first = 1000;
    *last = -1;
    bool hued = false;
    for (int x = 0; x < 120; ++x)
      for (int y = 5; y < 35; ++y) {
        const COLORREF c = PixelOf(&out, x, y);
        if (c == kFace) continue;
        *first = std::min(*first, x);
        *last = std::max(*last, x);
        if (GetRValue(hue) ? GetRValue(c) > GetBValue(c) + 60 : GetBValue(c) > GetRValue(c) + 60) hued = true;
      }
    return hued;
  };
  int first, last;
  Paint(&panel, &out);
  EXPECT_TRUE(ink(&first, &last, RGB(0, 0, 255)));
  EXPECT_NEAR((first + last) / 2, 60, 3) << "centred by default";
  panel.SetAlignment(kAlignLeft | kAlignVCenter);
  Paint(&panel, &out);
  ink(&first, &last, RGB(0, 0, 255));
  EXPECT_LE(first, 1);
  panel.SetEnabled(false);
  Paint(&panel, &out);
  EXPECT_TRUE(ink(&first, &last, RGB(255, 0, 0))) << "the disabled-text colour";
}

TEST(Panel, FitToTextMeasuresEveryLineAndLeftAlignmentWins) {
  PanelHost h;
  TmyPanel panel("", h.host.GetHandle(), 0, 0, 10, 10, WS_CHILD | WS_VISIBLE, 0);
  panel.SetBorderSize(2);  // style 4: 2 on each side
  panel.SetText("first line\nsecond, longer line\nthird");
  panel.SetAlignment(kAlignLeft | kAlignRight | kAlignHCenter);
  panel.FitToText();
  const SIZE text = Measure(&panel, "first line\nsecond, longer line\nthird");
  EXPECT_EQ(panel.GetBoundsWidth(), text.cx + 4);
  EXPECT_EQ(panel.GetBoundsHeight(), text.cy + 4);
  EXPECT_EQ(text.cy, 3 * Measure(&panel, "third").cy);
}

TEST(Label, WindowedLabelFitsItselfAtCreationAndThroughSetCaption) {
  PanelHost h;
  TmyLabel label("Volume", h.host.GetHandle(), 4, 4, 0, 0, WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(label.GetTypeId(), 19);
  EXPECT_EQ(label.GetBorderStyle(), 0);
  EXPECT_EQ(label.GetAlignment(), kAlignLeft | kAlignTop);
  EXPECT_EQ(label.GetBoundsWidth(), Measure(&label, "Volume").cx);
  EXPECT_TRUE(label.SetCaption("Volume and balance", true));
  EXPECT_EQ(label.GetText(), TmyString("Volume and balance"));
  EXPECT_EQ(label.GetBoundsWidth(), Measure(&label, "Volume and balance").cx);
  EXPECT_EQ(label.GetBoundsHeight(), Measure(&label, "V").cy);
  label.SetCaption(TmyString("V"), false);
  EXPECT_EQ(label.GetBoundsWidth(), Measure(&label, "Volume and balance").cx) << "no sizing asked";

  TmyLabel sized("fixed", h.host.GetHandle(), 0, 30, 80, 20, WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(sized.GetBoundsWidth(), 80);
}
