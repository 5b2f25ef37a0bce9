// TmyPanel, the windowed container every dialog and many widgets are built
// on (a framed area with a caption, its window text, and an optional
// background picture), and Tmy_Panel, its windowless twin drawn by the
// parent: a plain framed area.
#pragma once

#include "mycomponent.h"

class TmyPanel : public TmyComponent {
public:
  // x = y = -1 centres the window on the screen. Border style 4 unless the
  // panel inherits the skinned look.
  TmyPanel(const char* text, HWND parentWindow, int x, int y, int width, int height, DWORD style, DWORD exStyle);
  ~TmyPanel() override;

  void WMPaint(HDC dc) override;
  // The margins grow by the border width.
  void AutoSize(int marginX, int marginY) override;
  // The panel paints its whole client area itself.
  int DoOnEraseBackground(HDC dc) override;

  virtual void DrawFocus(HDC dc, RECT* r);
  // OnPaintBackground when bound; otherwise the back colour in border style
  // 3 with the back-colour fill, else the face colour.
  virtual void PaintBackground(HDC dc, RECT* r);
  virtual void PaintBitmap(HDC dc, RECT* r);
  // Sizes the panel to its text (up to 1024 characters, every line) plus
  // twice its border width.
  virtual void FitToText();

  int GetAlignment() const { return alignment; }
  void SetAlignment(int flags);
  int GetBitmapAlignment() const { return bitmapAlignment; }
  // kBitmapStretch stretches the picture over the client area.
  void SetBitmapAlignment(int flags);
  void SetDrawFocusRect(bool on);
  void SetBackColorFill(bool on);
  void SetHalfSizeBitmap(bool on);

  // The background picture from a bitmap resource (module -1: the
  // program's own) and its silhouette in the disabled-text colour for the
  // disabled state; false, with no picture left, when either cannot be made.
  bool LoadBitmap(const char* name, HINSTANCE module);
  // Replaces the disabled picture by a resource of its own (module as
  // given); false, with no disabled picture left, when it cannot be loaded.
  bool LoadDisabledBitmap(const char* name, HINSTANCE module);
  HBITMAP GetBitmap() const { return bitmap; }
  HBITMAP GetDisabledBitmap() const { return disabledBitmap; }

  static HINSTANCE ProgramModule() { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(-1)); }
  static constexpr int kBitmapStretch = 0x33;

  TmyEvent<void(TmyControl* sender, HDC dc, RECT* r)> OnPaintBackground;

protected:
  COLORREF BackgroundColour() const;
  void ReleaseBitmaps();

  int alignment;
  int bitmapAlignment;
  bool drawFocusRect;
  HBITMAP bitmap;
  HBITMAP disabledBitmap;
  HGDIOBJ previousObject;
  HDC memoryDC;
  bool backColorFill;
  bool halfSizeBitmap;
};

class Tmy_Panel : public TmyControl {
public:
  // Border style 4 unless the panel inherits the skinned look.
  Tmy_Panel(TmyControl* parent, int x, int y, int width, int height);

  // Face colour inside the frame (over the whole area in border style 2),
  // then the frame; no caption, picture or focus mark.
  void WMPaint(HDC dc) override;
  // The margins grow by the border width.
  void AutoSize(int marginX, int marginY) override;
};
