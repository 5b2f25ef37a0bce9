// TK418DisplayColors: the display colours that are not control styles
// (scope grids, traces and cursors, markers, waterfall axes, S-meter and
// knob details). It is stored byte for byte in colour-scheme files, so its
// layout is a file layout.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 4)
struct TK418DisplayColors {
  // Sets the factory defaults; the reserved tail is zero.
  TK418DisplayColors();

  uint32_t HFScopeGrid;          // 0
  uint32_t HFScopeTrace;         // 4
  uint32_t HFScopeCursor;        // 8
  uint32_t DDCScopeGrid;         // 12
  uint32_t DDCScopeTrace;        // 16
  uint32_t DDCScopeCursor;       // 20
  uint32_t IFScopeGrid;          // 24
  uint32_t IFScopeTrace;         // 28
  uint32_t IFScopeCursor;        // 32
  uint32_t AudioScopeGrid;       // 36
  uint32_t AudioScopeTrace;      // 40
  uint32_t AudioScopeCursor;     // 44
  uint32_t HFWaterfallAxes;      // 48
  uint32_t DDCWaterfallAxes;     // 52
  float SMeterCurve10;           // 56: the S-meter's curve x 10
  float KnobMinShadow100;        // 60: the knob's minimum shadow x 100
  uint32_t SMeterSquelch;        // 64
  uint32_t KnobDimple;           // 68
  uint32_t DDCScopeMarker;       // 72
  uint32_t SMeterSquelchDefault; // 76
  uint32_t DDCBandMarker;        // 80: wide-band scope and waterfall
  uint32_t ActiveRXMarker;       // 84: DDC scope
  uint32_t InactiveRXMarker;     // 88: DDC scope; the wide-band scope's second marker
  uint32_t DDCAMSMarker;         // 92
  uint32_t IFBandMarker;         // 96
  uint32_t NotchMarker;          // 100
  uint32_t IFAMSMarker;          // 104
  uint32_t FilterMarker;         // 108: audio scope
  uint32_t DDCLabels;            // 112: frequency labels of the DDC scope and waterfall
  uint32_t HFLabels;             // 116: frequency labels of the wide-band scope and waterfall
  int32_t ReservedFlag;          // 120: stored and loaded, not interpreted
  uint32_t ListSelected;         // 124: "String lists" value 9
  uint32_t ListHeading;          // 128: "String lists" value 10
  uint32_t ListIcons;            // 132: "String lists" value 11
  int32_t SolidGrid;             // 136: non-zero: solid grid lines in the scopes
  uint8_t Reserved[1004];        // 140: written as zero, ignored when read
};
#pragma pack(pop)

static_assert(sizeof(TK418DisplayColors) == 1144);
static_assert(offsetof(TK418DisplayColors, HFWaterfallAxes) == 48);
static_assert(offsetof(TK418DisplayColors, SMeterCurve10) == 56);
static_assert(offsetof(TK418DisplayColors, KnobDimple) == 68);
static_assert(offsetof(TK418DisplayColors, DDCBandMarker) == 80);
static_assert(offsetof(TK418DisplayColors, InactiveRXMarker) == 88);
static_assert(offsetof(TK418DisplayColors, FilterMarker) == 108);
static_assert(offsetof(TK418DisplayColors, HFLabels) == 116);
static_assert(offsetof(TK418DisplayColors, ListSelected) == 124);
static_assert(offsetof(TK418DisplayColors, SolidGrid) == 136);
static_assert(offsetof(TK418DisplayColors, Reserved) == 140);
