// Two windowed containers no window of the program creates: a panel that
// looks like its parent, and a panel whose content scrolls under a viewport
// with a vertical bar shown only while the content is taller.
#pragma once

#include "mycomponent.h"

// Fills its parent's free area and paints nothing but its parent's face.
class TmyInvisiblePanel : public TmyComponent {
public:
  explicit TmyInvisiblePanel(HWND parent);
  ~TmyInvisiblePanel() override;

  int DoOnEraseBackground(HDC dc) override;
};
