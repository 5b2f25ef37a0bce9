// The keyboard shortcuts of the program: the key word of each of the 96
// shortcut commands (bits 0-7 the virtual-key code, bit 16 Alt, bit 17
// Shift, bit 18 Ctrl; 0 = no key) and the built-in defaults.
#pragma once

#include <cstdint>

constexpr int kShortCutCount = 96;
constexpr uint32_t kShortCutAlt = 1u << 16;
constexpr uint32_t kShortCutShift = 1u << 17;
constexpr uint32_t kShortCutCtrl = 1u << 18;

// The default key word of every shortcut command, by command index.
extern const uint32_t kDefaultShortCuts[kShortCutCount];
