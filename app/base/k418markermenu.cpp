// The frequency-label menu: its items for one frequency and the slots its
// commands name (k418markermenu.h).
#include "k418markermenu.h"

#include "myformat.h"
#include "texttable.h"

namespace {

TmyString FrequencyText(int64_t hz) { return FrequencyToStr(hz, true, -1); }

constexpr UINT kGrayed = 3;   // disabled and grayed
constexpr UINT kChecked = 8;  // the check mark

}  // namespace

// The label slots are scanned before any item is inserted, because the captions and grayed states
// below depend on the free and nearest slots found.
TK418MarkerMenu::TK418MarkerMenu(const TmyScopeLabel* labels, uint64_t reference, int64_t at, bool tuneItems)
    : popup(new TmyPopupMenu()), frequency(at) {
  uint64_t nearestDistance = 0;
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    if (!labels[i].used) {
      // kScopeLabelCount still means "none found", so later unused slots leave the first one in
      // place.
      if (freeSlot == kScopeLabelCount) freeSlot = i;
      continue;
    }
    const int64_t d = labels[i].frequency - at;
    // With at = 7100000, labels at 7098000 and 7103000 give distances 2000 and 3000, so the first
    // stays nearest.
    const uint64_t distance = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
    // The first of equally near labels wins.
    if (nearestSlot < 0 || distance < nearestDistance) {
      nearestSlot = static_cast<int>(i);
      nearestDistance = distance;
    }
  }

  TmyMenu* menu = popup->GetMenu();
  if (tuneItems) nearestPeak = menu->InsertItem(TableText(122), -1, 0, nullptr);
  place = menu->InsertItem((TmyString(TableText(123)) + FrequencyText(at)).GetText(), -1, 0, nullptr);
  // With every slot in use there is nowhere to put another label.
  if (freeSlot == kScopeLabelCount) place.SetState(kGrayed);
  referenceMenu = menu->InsertItem(TableText(124), -1, 0, nullptr);
  TmyMenuItems sub = referenceMenu.CreateSubMenu();
  for (unsigned i = 0; i < kScopeLabelCount; ++i) {
    if (!labels[i].used) continue;
    TmyMenuItem item = sub.InsertItem(FrequencyText(labels[i].frequency).GetText(), -1, 0, nullptr);
    if (static_cast<uint64_t>(labels[i].frequency) == reference) item.SetState(kChecked);
    // Items and slots are stored under the same index, so a chosen item leads back to its label:
    // labels in slots 2 and 5 give referenceSlots 2, 5 and a count of 2.
    referenceItems[referenceCount] = item;
    referenceSlots[referenceCount++] = i;
  }
  if (referenceCount == 0) referenceMenu.SetState(kGrayed);
  cancelReference = menu->InsertItem(TableText(125), -1, 0, nullptr);
  if (reference == kNoMarkerReference) cancelReference.SetState(kGrayed);
  const TmyString nearestText = nearestSlot >= 0 ? FrequencyText(labels[nearestSlot].frequency) : TmyString("");
  remove = menu->InsertItem((TmyString(TableText(126)) + nearestText).GetText(), -1, 0, nullptr);
  if (tuneItems) tuneToMarker = menu->InsertItem((TmyString(TableText(127)) + nearestText).GetText(), -1, 0, nullptr);
  clearAll = menu->InsertItem(TableText(128), -1, 0, nullptr);
  // A negative slot means the scan met no label in use, so nothing can be removed, tuned to or
  // cleared.
  if (nearestSlot < 0) {
    remove.SetState(kGrayed);
    if (tuneItems) tuneToMarker.SetState(kGrayed);
    clearAll.SetState(kGrayed);
  }
}
