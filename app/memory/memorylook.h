// The look the memory windows share: a control takes a colour-scheme entry
// by name, and each window starts the same way (the owner's big icon, the
// skinned look, the "Panel" entry, Arial 11 pixels).
#pragma once

#include "mycomponent.h"
#include "mydrawing.h"
#include "mystyles.h"

namespace memlook {

inline void UseScheme(TmyControl* control, const char* entry) {
  if (TmyStyleRef* style = gCurrentStyles.Find(entry)) control->SetStyle(style);
}

// Returns the window's font, which the window deletes at its end.
inline HFONT StartWindow(TmyComponent* window, HWND iconOwner) {
  if (iconOwner) {
    if (LRESULT icon = SendMessageA(iconOwner, WM_GETICON, ICON_BIG, 0))
      SendMessageA(window->GetHandle(), WM_SETICON, ICON_BIG, icon);
  }
  window->SetSkinned(true);
  UseScheme(window, "Panel");
  HFONT font = MakeFont(-11, "Arial", false, 0, 0, 0, 0, DEFAULT_CHARSET, 0);
  window->SetFont(font);
  return font;
}

}  // namespace memlook
