// The channel's audio path: the one-second ring the device's audio tap
// fills, the audio thread that drains it, the measures (noise content, voice
// level, the analyser), and the output stage: volume, muting, left/right
// mixing and latency control of the sound card, and the virtual sound card
// fed with audio or with the pre-processed DDC2 stream.
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "demodUnit.h"
#include "k418audiosink.h"
#include "k418hostlink.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainclock.h"
#include "myformat.h"
#include "mysysinfo.h"
#include "texttable.h"

namespace {

constexpr uint32_t kNotifyStream = 0x0E07;
constexpr uint32_t kVSCCorrectionMs = 5000;

// The plug-in block's header before the samples.
struct TStreamHeader {
  uint32_t sampleRate;
  uint32_t bits;
  uint32_t channels;
  uint32_t count;
};
static_assert(sizeof(TStreamHeader) == 16);

// Rounded to nearest by the SSE conversion (the default rounding mode):
// std::nearbyint is a library call that saves and restores the floating-point
// state, and twice a sample it cost more than the rest of the output stage.
int16_t ToInt16(float x, double gain) {
  double v = x * gain;
  if (v > 32767.0) v = 32767.0;
  if (v < -32768.0) v = -32768.0;
  return static_cast<int16_t>(_mm_cvtsd_si32(_mm_set_sd(v)));
}

}  // namespace

// ---- intake and thread ------------------------------------------------------------

void TK418virtDemod::FeedAudioSpectrum(const float* samples, unsigned count) {
  if (GetModeSettings(-1)->EnableAudioFilter) AudioSpectrum.AddSamples(samples, count);
}

void TK418virtDemod::DropAudio(const float* samples, unsigned count) {
  (void)samples;
  (void)count;
}

void TK418virtDemod::QueueAudio(const float* samples, unsigned count) {
  uint32_t w = static_cast<uint32_t>(RingWrite);
  // A block as long as the ring would leave the write index where it was,
  // and the reader would see nothing new: only the newest 47999 samples
  // are kept, so the ring is never written past its end.
  if (count > kRingSize - 1) {
    TraceDebug(this, 0, "audio buff: %x+%x/%x", w, count, kRingSize - w);
    samples += count - (kRingSize - 1);
    count = kRingSize - 1;
  }
  if (w + count >= kRingSize) {
    const uint32_t first = kRingSize - w;
    std::memcpy(Ring + w, samples, first * sizeof(float));
    samples += first;
    count -= first;
    w = 0;
  }
  std::memcpy(Ring + w, samples, count * sizeof(float));
  InterlockedExchange(&RingWrite, static_cast<LONG>(w + count));
  SetEvent(AudioEvent);
}

DWORD WINAPI TK418virtDemod::AudioThreadEntry(void* parameter) {
  static_cast<TK418virtDemod*>(parameter)->RunAudioThread();
  return 0;
}

void TK418virtDemod::RunAudioThread() {
  while (AudioThread) {
    WaitForSingleObject(AudioEvent, 1000);
    if (!AudioThread) break;
    DrainRing();
  }
  TraceDebug(this, 0, "Audio thread ended");
}

void TK418virtDemod::DrainRing() {
  const uint32_t w = static_cast<uint32_t>(InterlockedCompareExchange(&RingWrite, 0, 0));
  uint32_t r = static_cast<uint32_t>(RingRead);
  if (w < r) {
    ProcessAudio(Ring + r, kRingSize - r);
    r = 0;
  }
  if (w != r) {
    ProcessAudio(Ring + r, w - r);
    r = w;
  }
  InterlockedExchange(&RingRead, static_cast<LONG>(r));
}

// ---- processing ---------------------------------------------------------------------

void TK418virtDemod::ProcessAudio(const float* samples, unsigned count) {
  OutputSpectrum.AddSamples(samples, count);
  const unsigned filtered = count < kMaxPiece ? count : kMaxPiece;
  if (HighPass) HighPass->Process(HighPassWork, samples, filtered);
  else std::memcpy(HighPassWork, samples, filtered * sizeof(float));
  // Noise content: the envelope of what lies above 5 kHz.
  double e = NoiseEnvelope;
  for (unsigned i = 0; i < filtered; ++i) e = NoiseA * e + NoiseB * std::fabs(HighPassWork[i]);
  NoiseEnvelope = e;
  double v = e * 1200.0;
  if (v > 100.0) v = 100.0;
  StoreShared(Results.NoiseContent, 0.8 * LoadShared(Results.NoiseContent) + 0.2 * v);

  AudioLock.Enter();
  if (Analyzer) {
    Analyzer->Process(samples, count);
    StoreShared(Results.AnalyzerMeasure1, Analyzer->GetFirstMeasure());
    StoreShared(Results.AnalyzerMeasure2, Analyzer->GetSecondMeasure());
  }
  if (VoiceDetector) {
    VoiceDetector->Process(samples, count);
    StoreShared(Results.VoiceLevel, VoiceDetector->GetLevel());
  }
  AudioLock.Leave();
  ProcessFinalAudio(samples, count);
}

void TK418virtDemod::ProcessFinalAudio(const float* samples, unsigned count) {
  FinalAudioLock.Enter();
  UpdateSquelch();
  // The recorder records only while a recording runs.
  Recorder->WriteSamples(samples, count);
  AudioRate.AddSamples(count);
  if (TK418NetServer* server = Owner->Server)
    if (server->HasClients()) server->SendAudioBuffer(ChannelIndex, samples, count);

  const TK418ModeSettings* mode = GetModeSettings(-1);
  const double unit = mode->Volume / 31.0;
  const double gain = unit * unit * unit * unit * 32767.0;
  double left = gain, right = gain;
  const bool playing = RecorderPlaying();
  const bool silent = (Settings.PauseRecording && !Settings.PausePlaying && !playing) || mode->Mute ||
                      gHostLink.IsMuted() || (Results.SquelchClosed && !playing);
  if (silent) left = right = 0.0;
  if (Settings.AudioMix & 1) {
    if (!((Settings.AudioMix & 2) && Owner->AudioMixSwitch)) left = 0.0;
    if (!((Settings.AudioMix & 4) && Owner->AudioMixSwitch)) right = 0.0;
  } else if (!Active) {
    left = right = 0.0;
  }
  if (Owner->ServerWindowOpen && Owner->MuteServer) left = right = 0.0;

  // The virtual sound card takes the audio before volume and muting.
  WriteVSCAudio(samples, count);

  const bool client = ClientConnected();
  WaveOutLock.Enter();
  uint32_t maximum = Owner->AudioMaxBlocks;
  if (CurrentModeCode() == kCodeDRM) maximum += 25;
  if (client) maximum += 5 * Owner->ExtraClientAudioBuffer;
  bool overflow = false;
  if (WaveOut) {
    if (maximum > WaveOut->GetBufferCount()) maximum = WaveOut->GetBufferCount();
    overflow = static_cast<uint32_t>(WaveOut->GetQueued()) >= maximum;
    if (overflow) {
      TraceDebug(this, 0, "Max audio latency reached");
      WaveOut->Reset();
    }
  }
  WaveOutLock.Leave();
  if (overflow && client) Owner->AddNetworkLog(false, TableText(372));

  const uint32_t minimum = Owner->AudioMinBlocks;
  while (count > 0) {
    const unsigned piece = count < kMaxPiece ? count : kMaxPiece;
    // The plug-ins see the piece and may change it: what is heard comes from
    // the block.
    TStreamHeader header{48000, 32, 1, piece};
    std::memcpy(AudioBlock, &header, sizeof header);
    float* block = reinterpret_cast<float*>(AudioBlock + sizeof header);
    std::memcpy(block, samples, piece * sizeof(float));
    if (Active) Notify(kNotifyStream, 8, static_cast<int32_t>(piece * 4 + 20), AudioBlock);
    for (unsigned i = 0; i < piece; ++i) {
      float x = block[i];
      if (x > 1.0f) x = 1.0f;
      if (x < -1.0f) x = -1.0f;
      OutputFrames[2 * i] = ToInt16(x, left);
      OutputFrames[2 * i + 1] = ToInt16(x, right);
    }
    bool doubled = false, refused = false;
    WaveOutLock.Enter();
    if (WaveOut) {
      if (!overflow && static_cast<uint32_t>(WaveOut->GetQueued()) < minimum) {
        WaveOut->Write(OutputFrames, piece * 4);
        doubled = true;
        TraceDebug(this, 0, "Sound card underbuffer handled.");
      }
      if (!WaveOut->Write(OutputFrames, piece * 4)) {
        refused = true;
        TraceDebug(this, 0, "Sound card overbuffer.");
      }
    }
    WaveOutLock.Leave();
    if (doubled && client && Owner->NetworkLogDetails) Owner->AddNetworkLog(false, TableText(373));
    if (refused && client) Owner->AddNetworkLog(false, TableText(372));
    samples += piece;
    count -= piece;
  }
  FinalAudioLock.Leave();
}

// ---- virtual sound card -------------------------------------------------------------

// Under the VSC lock: samples (points of `channels` floats) resampled in
// chunks of at most 16384 outputs and written, with at most one queue
// correction per 5 s: the audio feed doubles a chunk while fewer than 2
// blocks wait and drops a full queue after the block; the IF feed drops a
// full queue, or doubles a chunk while fewer than 2 (and fewer than half
// its) blocks wait.
void TK418virtDemod::FeedVSC(TK418AudioSink* out, const float* samples, unsigned count, unsigned channels) {
  uint32_t up = 1, down = 1;
  VSCResampler->GetRatio(&up, &down);
  if (up == 0) up = 1;
  const bool audio = channels == 1;
  const unsigned frameBytes = 2 * channels;
  while (count > 0) {
    unsigned chunk = down * 32768 / up / 2;
    if (chunk == 0) chunk = 1;
    if (chunk > count) chunk = count;
    const uint32_t m = VSCResampler->ProcessInt16(VSCFrames, samples, chunk);
    const DWORD now = MainTickCount();
    if (now - LastVSCCorrection > kVSCCorrectionMs) {
      const unsigned queued = static_cast<unsigned>(out->GetQueued());
      if (!audio && queued >= out->GetBufferCount()) {
        out->Reset();
        LastVSCCorrection = now;
      } else if (queued < 2) {
        if (audio || queued < out->GetBufferCount() / 2) out->Write(VSCFrames, m * frameBytes);
        LastVSCCorrection = now;
      }
    }
    out->Write(VSCFrames, m * frameBytes);
    VSCRate.AddSamples(m);
    samples += chunk * channels;
    count -= chunk;
  }
  const DWORD now = MainTickCount();
  if (audio && now - LastVSCCorrection > kVSCCorrectionMs &&
      static_cast<unsigned>(out->GetQueued()) >= out->GetBufferCount()) {
    out->Reset();
    LastVSCCorrection = now;
  }
}

void TK418virtDemod::WriteVSCAudio(const float* samples, unsigned count) {
  VSCLock.Enter();
  if (VSCAudioOut && VSCResampler) FeedVSC(VSCAudioOut, samples, count, 1);
  VSCLock.Leave();
}

void TK418virtDemod::ProcessDDC2Preprocessed(const float* samples, unsigned count) {
  VSCLock.Enter();
  if (VSCIFOut && VSCResampler) FeedVSC(VSCIFOut, samples, count, 2);
  VSCLock.Leave();
}

void TK418virtDemod::UseVSC(bool audio, bool on) {
  TraceDebug(this, 1, "TK418virtDemod::UseVSC");
  VSCLock.Enter();
  // A client has no DDC2 stream: only the audio feed.
  if (on && ClientConnected()) audio = true;
  TK418AudioSink*& mine = audio ? VSCAudioOut : VSCIFOut;
  TK418AudioSink*& other = audio ? VSCIFOut : VSCAudioOut;
  // One resampler serves whichever feed exists: switching a feed off that
  // was not on leaves the other feed's resampler in place.
  const bool wasOn = mine != nullptr;
  delete mine;
  mine = nullptr;
  if ((wasOn || on) && VSCResampler) {
    VSCResampler->Release();
    VSCResampler = nullptr;
  }
  if (on) {
    delete other;
    other = nullptr;
    const uint32_t input = audio ? 48000 : DDC2SampleRate();
    uint32_t rate = audio ? Owner->VSC_SR_Audio : Owner->VSC_SR_IF;
    if (rate == 0) rate = input;
    const int channels = audio ? 1 : 2;
    const int bytes = static_cast<int>(static_cast<uint64_t>(Owner->VSC_BuffSize) * 2 * channels * rate / 1000);
    mine = CreateAudioSink(Settings.SecWaveOutIndex, static_cast<int>(rate), channels, 16, Owner->VSC_BuffCount, bytes);
    if (gRuzOduCreateInstance)
      gRuzOduCreateInstance(audio ? RUZODU_ID_FILTER_REAL : RUZODU_ID_FILTER_IQ, reinterpret_cast<void**>(&VSCResampler));
    unsigned up = 1, down = 1;
    if (input > 0 && rate > 0) FindResampleRatio(input, rate, &up, &down, 500, 1e-6);
    TraceDebug(this, 0, audio ? "VSC audio [%x] resampler %dHz -> %dHz [%d/%d] <%d>"
                              : "VSC IF [%x] resampler %dHz -> %dHz [%d/%d] <%d>",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(mine)), static_cast<int>(input),
               static_cast<int>(rate), static_cast<int>(up), static_cast<int>(down), QueryVscDevice(VscDevice2));
    if (VSCResampler) {
      VSCResampler->SetType(RUZODU_FILTER_RESAMPLER);
      VSCResampler->SetSampleRate(input);
      VSCResampler->SetRatio(up, down);
      VSCResampler->SetLength(up * 100);
      VSCResampler->SetOutputScale(32767.0);
    }
    VSCRate.Reset();
    LastVSCCorrection = MainTickCount();
  }
  VSCLock.Leave();
  TraceDebug(this, -1, "TK418virtDemod::UseVSC");
  RaiseChange();
}

bool TK418virtDemod::IsVSCOn(bool audio) {
  VSCLock.Enter();
  const bool on = (audio ? VSCAudioOut : VSCIFOut) != nullptr;
  VSCLock.Leave();
  return on;
}

int TK418virtDemod::GetVSCQueued() {
  VSCLock.Enter();
  const int queued = VSCAudioOut ? VSCAudioOut->GetQueued() : (VSCIFOut ? VSCIFOut->GetQueued() : 0);
  VSCLock.Leave();
  return queued;
}

double TK418virtDemod::GetVSCSampleRate() {
  VSCLock.Enter();
  const double rate = VSCAudioOut || VSCIFOut ? VSCRate.GetRate() : 0.0;
  VSCLock.Leave();
  return rate;
}

bool TK418virtDemod::GetVSCStatusLines(TmyString* line1, TmyString* line2) {
  if (!IsVSCOn(true) && !IsVSCOn(false)) return false;
  *line1 = TmyString(TableText(140)) + " " + IntToStr(GetVSCQueued());
  *line2 = TmyString(TableText(141)) + " " +
           FrequencyToStr(static_cast<int64_t>(GetVSCSampleRate() + 0.5), false, -1);
  return true;
}

// ---- sound card ---------------------------------------------------------------------

int TK418virtDemod::GetWaveOutQueued() {
  WaveOutLock.Enter();
  const int queued = WaveOut ? WaveOut->GetQueued() : 0;
  WaveOutLock.Leave();
  return queued;
}

double TK418virtDemod::GetWaveOutRate() {
  WaveOutLock.Enter();
  const double rate = WaveOut ? WaveOut->GetMeasuredRate() : 0.0;
  WaveOutLock.Leave();
  return rate;
}

void TK418virtDemod::SetWaveOutDevice(int device) {
  const TmyString name = device < 0 ? TmyString("") : GetWaveOutDeviceName(static_cast<unsigned>(device));
  if (name == Settings.WaveOut) return;
  std::memset(Settings.WaveOut, 0, sizeof Settings.WaveOut);
  std::strncpy(Settings.WaveOut, name.GetText(), sizeof Settings.WaveOut - 1);
  ReplaceWaveOut(device);
}

void TK418virtDemod::ReplaceWaveOut(int device) {
  // 250 buffers asked for; the output keeps at most 128.
  TK418AudioSink* output = CreateAudioSink(device, 48000, 2, 16, 250, 3840);
  // Every write happens under the lock: once the new output is current the
  // old one is no longer used and can go at once.
  WaveOutLock.Enter();
  TK418AudioSink* old = WaveOut;
  WaveOut = output;
  WaveOutLock.Leave();
  delete old;
}
