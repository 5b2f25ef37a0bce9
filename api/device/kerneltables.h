// The library's load-time choice of kernel variants: every kernel table
// filled for one processor feature word, in the fixed order the library
// entry uses (and that tests repeat to force a level).
#pragma once

#include <stdint.h>

namespace halvex {

// The DSP tables, then the FIR, two-channel FIR, FFT (single and double
// precision), oscillator, device and demodulator kernel tables; the
// demodulator table comes last.
void InitKernelTables(uint32_t features);

}  // namespace halvex
