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

// Puts a label into slot index of a scope's labels: refused (false) for an
// index past them and for a frequency that another label in use holds (free
// slots keep 0 Hz and cleared ones their old frequency, so only labels in
// use count). A colour of -1 keeps the slot's colour.
inline bool PlaceScopeLabel(TmyScopeLabel* labels, unsigned index, int64_t frequency, const TmyString& text,
                            const TmyString& text2, COLORREF colour) {
  if (index >= kScopeLabelCount) return false;
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    if (i != index && labels[i].used && labels[i].frequency == frequency) return false;
  }
  TmyScopeLabel& l = labels[index];
  l.used = 1;
  l.frequency = frequency;
  l.text = text;
  l.text2 = text2;
  l.spare = 0;
  if (colour != static_cast<COLORREF>(-1)) l.colour = colour;
  return true;
}
