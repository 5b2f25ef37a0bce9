// Two windowed containers no window of the program creates: a panel that
// looks like its parent, and a panel whose content scrolls under a viewport
// with a vertical bar shown only while the content is taller.
#pragma once

#include "mypanel.h"

// Fills its parent's free area and paints nothing but its parent's face.
class TmyInvisiblePanel : public TmyComponent {
public:
  explicit TmyInvisiblePanel(HWND parent);
  ~TmyInvisiblePanel() override;

  int DoOnEraseBackground(HDC dc) override;
};

class Tmy_ScrollBar;

// A viewport over a content window as wide as the viewport; the vertical bar
// at the right shows only while the content is taller than the viewport.
class TmyScrollPanel : public TmyPanel {
public:
  TmyScrollPanel(HWND parent, int x, int y, int width, int height);
  ~TmyScrollPanel() override;

  virtual void OnViewportResize(TmyControl* sender);
  virtual void OnScroll(TmyControl* sender);
  // The bar's range again from the content's and the viewport's heights.
  void Update() override;
  virtual void UpdateScrollBar();

  TmyComponent* GetContent() const { return content; }
  TmyComponent* GetViewport() const { return viewport; }
  Tmy_ScrollBar* GetScrollBar() const { return scrollBar; }

private:
  TmyComponent* content;
  TmyComponent* viewport;
  Tmy_ScrollBar* scrollBar;
};
