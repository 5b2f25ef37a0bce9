// The colour schemes: the thirty default style blocks ("Panel" to "Inner
// border"), never changed after start-up, and the current scheme, private
// copies of them that the windows' controls share and the user edits.
#pragma once

#include "mycontrol.h"

class TmyStyleScheme {
public:
  enum : int { kCount = 30 };

  // The defaults, in the table's order.
  TmyStyleScheme();
  // Private copies of the other scheme's entries, in the order given.
  TmyStyleScheme(TmyStyleScheme* from, const char* const* order);
  ~TmyStyleScheme();
  TmyStyleScheme(const TmyStyleScheme&) = delete;
  TmyStyleScheme& operator=(const TmyStyleScheme&) = delete;

  // Entries in build order; null past the end.
  TmyStyleRef* Get(int index) const { return index >= 0 && index < kCount ? entries[index] : nullptr; }
  // The entry of that name; null when there is none.
  TmyStyleRef* Find(const char* name) const;
  // Copies every entry's values from the other scheme's entry of its name.
  void CopyFrom(TmyStyleScheme* from);

private:
  TmyStyleRef* entries[kCount];
};

extern TmyStyleScheme gDefaultStyles;
extern TmyStyleScheme gCurrentStyles;
