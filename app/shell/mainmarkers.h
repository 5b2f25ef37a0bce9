// The wide-band view's right-click menu of frequency markers: the items for
// one frequency, built from the 16 label slots and the marker reference, and
// which slot each command names. The main window builds it, tracks it and
// carries out the chosen command (mainmarkers.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "mymenu.h"
#include "myscopelabel.h"

// The reference frequency when there is none.
constexpr uint64_t kNoMarkerReference = ~0ull;

class TK418MarkerMenu {
public:
  // labels: the spectrum scope's 16 slots (the waterfall's hold the same).
  TK418MarkerMenu(const TmyScopeLabel* labels, uint64_t reference, int64_t frequency);

  TmyPopupMenu* GetPopup() { return popup.get(); }
  int64_t GetFrequency() const { return frequency; }
  // The first slot not in use; kScopeLabelCount when all are.
  unsigned GetFreeSlot() const { return freeSlot; }
  // The slot in use nearest the frequency; -1 when none is.
  int GetNearestSlot() const { return nearestSlot; }
  // The sub-menu's items, one a label in use in slot order.
  unsigned GetReferenceCount() const { return referenceCount; }
  unsigned GetReferenceSlot(unsigned item) const { return referenceSlots[item]; }

  // The items in menu order.
  TmyMenuItem nearestPeak;
  TmyMenuItem place;
  TmyMenuItem referenceMenu;  // the sub-menu's parent
  TmyMenuItem cancelReference;
  TmyMenuItem remove;
  TmyMenuItem tuneToMarker;
  TmyMenuItem clearAll;
  TmyMenuItem referenceItems[kScopeLabelCount];

private:
  std::unique_ptr<TmyPopupMenu> popup;
  int64_t frequency;
  unsigned freeSlot = kScopeLabelCount;
  int nearestSlot = -1;
  unsigned referenceCount = 0;
  unsigned referenceSlots[kScopeLabelCount] = {};
};
