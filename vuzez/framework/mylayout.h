// Lining up and equalising lists of sibling controls; the rest of the layout
// (bounds, align modes, anchors, automatic size) are TmyControl operations.
#pragma once

#include <windows.h>

class TmyControl;

// Test seam: the DeferWindowPos the layout batches its windows with (null
// restores the system's), so that a test can make one fail.
void SetDeferWindowPosHook(HDWP(WINAPI* hook)(HDWP, HWND, HWND, int, int, int, int, UINT));

// Moves each control of the null-terminated list relative to the reference
// by the alignment flags (0x10 top, 0x20 bottom, 0x30 both: same top and
// height, 0x40 vertical centre; 0x01, 0x02, 0x03, 0x04 the same across).
void AlignControls(int flags, TmyControl* reference, ...);
// Gives every control of the null-terminated list the largest width and/or
// height among them.
void EqualizeSizes(bool sameWidth, bool sameHeight, ...);
