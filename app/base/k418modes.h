// The channel mode list: the eleven program modes a channel's ModeIndex
// selects, with the demodulator mode code each stands for, the name of its
// registry subkey and the demodulator it runs by default. The receiver
// panel, the scheduler, the network packets and the plug-ins' radio
// description index the same list.
#pragma once

#include <cstdint>

constexpr int kModeCount = 11;

struct TK418ModeEntry {
  uint32_t Code;          // HalvexDemodulatorMode
  const char* Name;       // the mode's subkey below a channel's key
  int32_t DefaultDemod;   // DemodIndex of a fresh mode record
};

inline constexpr TK418ModeEntry kModeTable[kModeCount] = {
    {1, "AM", 1},    {8, "AMS", 8},  {4, "LSB", 4},   {5, "USB", 5},   {0, "CW", 0},   {2, "FM", 2},
    {14, "ISB", 14}, {13, "DSB", 13}, {18, "DRM", 18}, {7, "FSK", 0},   {20, "UDM", 0},
};

// Mode indexes the code refers to by meaning.
enum : int32_t {
  kModeAM = 0, kModeAMS = 1, kModeLSB = 2, kModeUSB = 3, kModeCW = 4, kModeFM = 5,
  kModeISB = 6, kModeDSB = 7, kModeDRM = 8, kModeFSK = 9, kModeUDM = 10,
};

// Mode codes the channel tests (HalvexDemodulatorMode).
enum : uint32_t {
  kCodeCW = 0, kCodeAM = 1, kCodeFM = 2, kCodeLSB = 4, kCodeUSB = 5, kCodeAMS = 8,
  kCodeDSB = 13, kCodeISB = 14, kCodeDRM = 18,
};

// The mode code of a mode index; 0xFFFFFFFF outside the list.
constexpr uint32_t ModeCodeOf(int32_t index) {
  return index >= 0 && index < kModeCount ? kModeTable[index].Code : 0xFFFFFFFFu;
}
