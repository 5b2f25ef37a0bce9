// "ruzodu.dll" entry: picks the DSP library's kernel tables for this
// processor at load, and CreateInstance, the one factory of every object.
#include "cpufeatures.h"
#include "dsptables.h"
#include "fft.h"
#include "fir_f32.h"
#include "fir_f32_2ch.h"
#include "ruzoduobjects.h"

using namespace ruzodu;
namespace dsp = halvex::dsp;

// The DSP library's tables and kernel pointers are filled once, on process attach, so they are
// ready before LoadLibrary returns and a caller can reach CreateInstance. Thread notices and
// process detach return at once.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  const uint32_t features = dsp::GetCpuFeatures();
  dsp::InitDspTables();
  dsp::InitFIR_F32Kernels(features);
  dsp::InitFIR_F32_2CHKernels(features);
  dsp::InitFFTKernelsF32(features);
  dsp::InitFFTKernelsF64(features);
  return TRUE;
}

extern "C" BOOL RUZODU_CALL CreateInstance(uint32_t id, void** object) {
  if (!object) return Fail(ERROR_INVALID_PARAMETER);
  *object = nullptr;
  // Each case turns a different interface pointer into void*, so the caller must cast the result
  // back to exactly the interface that belongs to the id.
  void* made = nullptr;
  switch (id) {
    case RUZODU_ID_FFT: made = NewFFT(false); break;
    case RUZODU_ID_FFT_PRECISE: made = NewFFT(true); break;
    case RUZODU_ID_FILTER_REAL: made = NewFilter(false); break;
    case RUZODU_ID_FILTER_IQ: made = NewFilter(true); break;
    case RUZODU_ID_VOICE_DETECTOR: made = NewVoiceDetector(); break;
    case RUZODU_ID_AUDIO_ANALYZER: made = NewAudioAnalyzer(); break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  // A null from a factory is reported as lack of memory; *object is already null by then.
  if (!made) return Fail(ERROR_OUTOFMEMORY);
  *object = made;
  return Succeed();
}
