// The wide-band view's right-click menu of frequency markers is the shared
// label menu (k418markermenu.h); the main window builds it, tracks it and
// carries out the chosen command (mainmarkers.cpp).
#pragma once

#include "k418markermenu.h"
