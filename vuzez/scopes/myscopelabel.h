// TmyScopeLabel: one frequency label of a scope (a vertical line at a
// frequency with two lines of text), shared by the spectrum scopes and the
// waterfall. Owners read and write the records directly and clear a label by
// setting used to 0.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mystring.h"

struct TmyScopeLabel {
  int32_t used = 0;         // non-zero while the slot holds a label
  int64_t frequency = 0;    // Hz
  TmyString text;           // first text line
  TmyString text2;          // second text line
  COLORREF colour = 0xFF;   // line and texts (red)
  int32_t spare = 0;        // the owner's; cleared when a label is set
};

// Labels a scope holds.
constexpr unsigned kScopeLabelCount = 16;
