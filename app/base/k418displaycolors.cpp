// The factory defaults of the display colours (see k418displaycolors.h).
#include "k418displaycolors.h"

#include <cstring>

TK418DisplayColors::TK418DisplayColors()
    : HFScopeGrid(0x643333),
      HFScopeTrace(0xA4F2F4),
      HFScopeCursor(0x3E3EF0),
      DDCScopeGrid(0x643333),
      DDCScopeTrace(0xA4F2F4),
      DDCScopeCursor(0x3E3EF0),
      IFScopeGrid(0x643333),
      IFScopeTrace(0xA4F2F4),
      IFScopeCursor(0x3E3EF0),
      AudioScopeGrid(0x643333),
      AudioScopeTrace(0xA4F2F4),
      AudioScopeCursor(0x3E3EF0),
      HFWaterfallAxes(0xFFB8B0),
      DDCWaterfallAxes(0xFFB8B0),
      SMeterCurve10(40.0f),
      KnobMinShadow100(80.0f),
      SMeterSquelch(0x0000CC),
      KnobDimple(0x0000CC),
      DDCScopeMarker(0x3E3EF0),
      SMeterSquelchDefault(0xFF0000),
      DDCBandMarker(0x928282),
      ActiveRXMarker(0x928282),
      InactiveRXMarker(0x402424),
      DDCAMSMarker(0x605050),
      IFBandMarker(0x928282),
      NotchMarker(0xFF8080),
      IFAMSMarker(0x605050),
      FilterMarker(0x928282),
      DDCLabels(0xFFAAAA),
      HFLabels(0xFFAAAA),
      ReservedFlag(1),
      ListSelected(0xAA6666),
      ListHeading(0xFFFFFF),
      ListIcons(0xFFAAAA),
      SolidGrid(0) {
  std::memset(Reserved, 0, sizeof Reserved);
}
