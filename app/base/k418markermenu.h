// The right-click menu of frequency labels that the wide-band view and the
// receiver panel's scopes share: the items for one frequency, built from a
// scope's 16 label slots and the label reference, and which slot each
// command names. Its owner tracks it and carries out the chosen command.
#pragma once

#include <cstdint>
#include <memory>

#include "mymenu.h"
#include "myscopelabel.h"

// The reference frequency when there is none.
constexpr uint64_t kNoMarkerReference = ~0ull;

class TK418MarkerMenu {
public:
  // labels: the scope's 16 slots (a waterfall beside it holds the same).
  // Without tune items the menu lacks "Tune to nearest peak" and "Tune to
  // marker" (the audio scope's menu).
  TK418MarkerMenu(const TmyScopeLabel* labels, uint64_t reference, int64_t frequency, bool tuneItems = true);

  TmyPopupMenu* GetPopup() { return popup.get(); }
  int64_t GetFrequency() const { return frequency; }
  // The first slot not in use; kScopeLabelCount when all are.
  unsigned GetFreeSlot() const { return freeSlot; }
  // The slot in use nearest the frequency; -1 when none is.
  int GetNearestSlot() const { return nearestSlot; }
  // The sub-menu's items, one a label in use in slot order.
  unsigned GetReferenceCount() const { return referenceCount; }
  unsigned GetReferenceSlot(unsigned item) const { return referenceSlots[item]; }

  // The items in menu order; the tune items keep id 0 when left out.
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
