// The built-in default shortcut table (see k418shortcuts.h).
#include "k418shortcuts.h"

#include <windows.h>

namespace {
constexpr uint32_t S = kShortCutShift;
constexpr uint32_t C = kShortCutCtrl;
constexpr uint32_t K(char c) { return static_cast<uint32_t>(c); }
}  // namespace

const uint32_t kDefaultShortCuts[kShortCutCount] = {
    C | K('S'), C | K('D'), C | K('E'),                       // 0-2 alternative spectra
    K('D'), S | K('D'),                                       // 3-4 DDC bandwidth up, down
    VK_DELETE, VK_END, VK_NEXT,                               // 5-7 DDC bandwidth 20 kHz, 100 kHz, 1 MHz
    C | K('1'), C | K('2'), C | K('3'),                       // 8-10 select RX1 to RX3
    C | K('B'), S | C | K('B'), S | K('B'), K('B'),           // 11-14 demodulator bandwidth
    0xBC, S | 0xBC, 0xBE, S | 0xBE, 0xBF, S | 0xBF,           // 15-20 the three steps up and down
    K('A'), K('S'), K('L'), K('U'), K('C'), K('F'), K('R'), K('K'),  // 21-28 modes
    C | K('M'),                                               // 29 mute
    C | K('A'), S | C | K('A'), K('Q'), S | K('Q'), C | K('Q'),  // 30-34 attenuator
    C | K('W'), S | C | K('W'),                               // 35-36 MW filter
    C | K('F'), S | C | K('F'),                               // 37-38 audio filter
    0xDB, S | 0xDB, 0xDD, S | 0xDD,                           // 39-42 filter edges
    0xDC, S | 0xDC,                                           // 43-44 de-emphasis
    0xBD, 0xBB,                                               // 45-46 audio gain
    C | K('G'), K('T'), S | K('T'), C | K('T'), S | C | K('G'),  // 47-51 AGC
    K('G'), S | K('G'),                                       // 52-53 manual gain
    C | K('N'), S | C | K('N'), K('N'), S | K('N'), K('M'), S | K('M'),  // 54-59 notch
    C | 0xC0, S | C | 0xC0, 0xC0, S | 0xC0,                   // 60-63 noise blanker
    C | K('L'), S | C | K('L'),                               // 64-65 squelch
    C | K('H'), S | C | K('H'), K('H'), S | K('H'),           // 66-69 level squelch
    C | K('O'), S | C | K('O'), K('O'), S | K('O'),           // 70-73 noise squelch
    C | K('V'), S | C | K('V'), K('V'), S | K('V'),           // 74-77 voice squelch
    VK_INSERT, S | VK_INSERT, VK_HOME, S | VK_HOME, VK_PRIOR, S | VK_PRIOR,  // 78-83 mix, left, right
    C | 0xBA, 0xBA, S | 0xBA,                                 // 84-86 DDC recording and playback
    C | 0xDE, 0xDE, S | 0xDE,                                 // 87-89 audio recording and playback
    C | K('P'), C | K('R'), C | K('K'),                       // 90-92 pause, resume, skip pause
    S | C | K('T'), S | C | K('D'), S | C | K('M'),           // 93-95 time stamps, data rates, measurements
};
