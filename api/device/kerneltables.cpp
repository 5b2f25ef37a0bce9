// Fills every kernel table of the library for one processor feature word.
#include "kerneltables.h"

#include "demodulatorkernels.h"
#include "devicekernels.h"
#include "dsptables.h"
#include "fft.h"
#include "fir_f32.h"
#include "fir_f32_2ch.h"
#include "oscillator.h"

namespace halvex {

void InitKernelTables(uint32_t features) {
  dsp::InitDspTables();
  dsp::InitFIR_F32Kernels(features);
  dsp::InitFIR_F32_2CHKernels(features);
  dsp::InitFFTKernelsF32(features);
  dsp::InitFFTKernelsF64(features);
  dsp::InitOscillatorKernels(features);
  InitDeviceKernels(static_cast<uint8_t>(features));
  InitDemodulatorKernels(features);
}

}  // namespace halvex
