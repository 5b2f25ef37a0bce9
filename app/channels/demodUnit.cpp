// The demodulator channel's object: construction and destruction, its
// records and their registry storage (see demodUnit.h). The audio path is
// in demodaudio.cpp, tuning and device control in demodtuning.cpp, the DDC2
// intake in demodintake.cpp, the time shift in demodpause.cpp.
#include "demodUnit.h"

#include <cmath>
#include <cstring>

#include "k418audiosink.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mypausebuffer.h"
#include "myregistry.h"

namespace {

constexpr uint32_t kNoOverlay = 0x80000000u;
constexpr int32_t kPluginHeader = 16;

// Defaults of a mode record by mode index.
int32_t DefaultBandwidth(int index) {
  // The index is the mode's, not the demodulator code that DefaultPresets takes; the two number
  // different things. Modes not named here get 6000 Hz.
  switch (index) {
    case kModeCW: return 500;
    case kModeFSK:
    case kModeUDM: return 2000;
    case kModeLSB:
    case kModeUSB: return 2300;
    case kModeFM:
    case kModeDRM: return 10000;
    default: return 6000;
  }
}

int32_t DefaultTone(int index) {
  switch (index) {
    case kModeCW: return 800;
    case kModeFSK: return 1900;
    case kModeUDM: return 800;
    default: return 0;
  }
}

// The bandwidth presets by demodulator; false for a demodulator without any.
bool DefaultPresets(int32_t demod, int32_t* presets) {
  // Fifteen widths to match BWbtns; the CW list is uneven, so it is copied whole, while the other
  // demodulators get an arithmetic series.
  static const int32_t cw[15] = {20, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1500, 2000, 2500};
  int32_t first, step;
  switch (demod) {
    case 0: std::memcpy(presets, cw, sizeof cw); return true;
    case 1: case 8: case 13: case 14: first = 3000; step = 500; break;
    case 2: first = 1000; step = 1000; break;
    case 4: case 5: first = 1900; step = 100; break;
    case 18: first = 10000; step = 0; break;
    default: return false;
  }
  // With first 3000 and step 500 the presets run from 3000 to 10000 Hz; with 1900 and 100 they run
  // from 1900 to 3300. A step of 0 fills all fifteen with the same width.
  for (int i = 0; i < 15; ++i) presets[i] = first + i * step;
  return true;
}

const char* const kSpeedNames[6] = {"Slow", "Medium", "Fast", "User1", "User2", "User3"};
const uint32_t kDefaultAttack[6] = {15, 15, 15, 5, 5, 5};
const uint32_t kDefaultDecay[6] = {4000, 2000, 200, 200, 200, 200};

// The last wave output whose product name is exactly name; -1 when none.
int FindWaveOut(const TmyString& name) {
  // The search does not stop at a match, so of two devices with the same name the one with the
  // higher index is taken.
  int found = -1;
  const unsigned count = GetWaveOutDeviceCount();
  for (unsigned i = 0; i < count; ++i)
    if (GetWaveOutDeviceName(i) == name) found = static_cast<int>(i);
  return found;
}

// A device name into a 64-byte field: 63 characters and the terminator.
void CopyName(char (&field)[64], const TmyString& name) {
  // strncpy writes no terminator when the name fills its limit, so the zeroed last byte is what
  // ends a name of 63 characters or more.
  std::memset(field, 0, sizeof field);
  std::strncpy(field, name.GetText(), sizeof field - 1);
}

int32_t ReadInt(TmyRegistry* key, const char* name, int32_t fallback) { return key->ReadInteger(name, fallback); }

}  // namespace

// Builds a channel that is not streaming and has no stored settings yet: the mode records hold
// little more than their demodulator until LoadSettings fills them. The buffers and DSP objects
// come first, the audio thread and the timer last, since both can enter this object as soon as
// they run. A new member that the thread uses must be set up before the thread is created.
TK418virtDemod::TK418virtDemod(TmyString name, TK418windowData* owner)
    : TmyComponent("", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0, nullptr),
      Owner(owner),
      Name(name),
      VSCRate(1000),
      DDC2Rate(1000),
      AudioRate(1000),
      IFSpectrum(256, 48000, 2, 2, 20, 0),
      AudioSpectrum(256, 48000, 2, 1, 20, 0),
      OutputSpectrum(256, 48000, 2, 1, 20, 0),
      DeviceLock((name + " Device").GetText()),
      VSCLock((name + " VSC").GetText()),
      AudioLock((name + " Audio").GetText()),
      WaveOutLock((name + " WaveOut").GetText()),
      FinalAudioLock((name + " Final").GetText()) {
  // The channel's hidden window carries its timers and posted work; the
  // panel owns the channel.
  handsOnClose = true;
  // The channel's name is part of the file name, so "RX1" gives "$_pause-RX1.tmp"; names must
  // differ between channels or they would share one pause file.
  PauseBuffer = new TmyPauseBuffer(owner->UserDataFolder + "$_pause-" + name + ".tmp");
  // The channel's audio recorder takes its final audio: 48 kHz mono floats.
  Recorder = new TK418Recorder(owner, &owner->AudioRecording, TK418Recorder::kAudio, 300);
  Recorder->SetFormat(48000, 32, 2);
  Recorder->OnPlaybackStarted.Bind(&TK418virtDemod::OnPlaybackStarted, this);
  Recorder->OnPlaybackPaused.Bind(&TK418virtDemod::OnPlaybackPaused, this);
  Recorder->OnPlaybackStopped.Bind(&TK418virtDemod::OnPlaybackStopped, this);
  Recorder->OnChannelItems.Bind(&TK418virtDemod::FillRecorderItems, this);
  AudioSpectrum.SetFloorLevel(-100);
  OutputSpectrum.SetFloorLevel(-100);
  // Both kinds of settings and the results are plain records, so clearing their bytes gives every
  // field a defined zero; the fields whose start value is not zero are set further down.
  std::memset(&Settings, 0, sizeof Settings);
  std::memset(Modes, 0, sizeof Modes);
  std::memset(&Results, 0, sizeof Results);

  Ring = new float[kRingSize]();
  // An auto-reset event, not signalled at first: one SetEvent releases one wait and the event then
  // clears itself.
  AudioEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Plug-in blocks: the header, the samples and 4 spare bytes, so the size
  // given to the plug-ins (samples + 20) stays inside the block.
  AudioBlock = new uint8_t[kPluginHeader + kMaxPiece * 4 + 4]();
  // The same layout with I/Q pairs of 8 bytes: 16 + 65536 * 8 + 4 = 524308 bytes.
  DDC2Block = new uint8_t[kPluginHeader + 65536 * 8 + 4]();
  OutputFrames = new int16_t[kMaxPiece * 2]();
  VSCFrames = new int16_t[kMaxPiece * 2]();
  Notch1Overlay = new float[kMaxPiece]();
  Notch2Overlay = new float[kMaxPiece]();
  CorrectionOverlay = new float[kMaxPiece]();
  Impulse = new float[kOverlaySize]();
  ImpulseSpectrum = new float[kOverlaySize]();
  HighPassWork = new float[kMaxPiece]();

  Settings.RemoteListener = 0;
  Active = false;
  // The cleared record holds 0 here, which would read as an overlay built at centre 0; the marker
  // says that none exists.
  Settings.Notch1OverlayCentre = static_cast<int32_t>(kNoOverlay);
  Settings.Notch2OverlayCentre = static_cast<int32_t>(kNoOverlay);
  AudioAveraging = IFAveraging = 0;

  // Without the library's entry point the five pointers stay null, and so does one whose object
  // cannot be made. That is why each use below, and in the destructor, tests its pointer first.
  if (gRuzOduCreateInstance) {
    gRuzOduCreateInstance(RUZODU_ID_VOICE_DETECTOR, reinterpret_cast<void**>(&VoiceDetector));
    gRuzOduCreateInstance(RUZODU_ID_FILTER_REAL, reinterpret_cast<void**>(&NotchFilter));
    gRuzOduCreateInstance(RUZODU_ID_FILTER_REAL, reinterpret_cast<void**>(&HighPass));
    gRuzOduCreateInstance(RUZODU_ID_FFT, reinterpret_cast<void**>(&NotchFFT));
    gRuzOduCreateInstance(RUZODU_ID_AUDIO_ANALYZER, reinterpret_cast<void**>(&Analyzer));
  }
  if (NotchFilter) {
    NotchFilter->SetType(RUZODU_FILTER_BANDSTOP);
    NotchFilter->SetLength(512);
  }
  if (NotchFFT) NotchFFT->SetWindow(RUZODU_WINDOW_RECTANGULAR);
  // Coefficients of a one-pole smoother with a corner of 10 Hz at 48 kHz: NoiseA is about 0.99869
  // and NoiseB about 0.00131. They add up to 1, so a steady input keeps its level. Another sample
  // rate would need other values.
  NoiseA = std::exp(-2.0 * 3.14159265358979323846 * 10.0 / 48000.0);
  NoiseB = 1.0 - NoiseA;
  if (HighPass) {
    HighPass->SetSampleRate(48000.0);
    HighPass->SetType(RUZODU_FILTER_HIGHPASS);
    HighPass->SetWindow(RUZODU_WINDOW_BLACKMAN_NUTTALL);
    HighPass->SetLength(256);
    HighPass->SetLowCutoff(5000.0);
  }
  if (Analyzer) Analyzer->SetSampleRate(48000.0);
  if (VoiceDetector) VoiceDetector->SetSampleRate(48000.0);

  IFSpectrum.SetCallback(this);
  AudioSpectrum.SetCallback(this);
  OutputSpectrum.SetCallback(this);

  VscDevice1 = VscDevice2 = INVALID_HANDLE_VALUE;
  OpenVscDevices(&VscDevice1, &VscDevice2);

  // No mode is chosen yet; until LoadSettings runs, GetModeSettings(-1) falls back to the first
  // record.
  Settings.ModeIndex = -1;
  Settings.SecWaveOutIndex = -1;
  Settings.MaxPauseLengthSecs = 3600;
  for (int i = 0; i < kModeCount; ++i) Modes[i].DemodIndex = kModeTable[i].DefaultDemod;

  // The audio thread last: everything it touches exists.
  HANDLE thread = CreateThread(nullptr, 0, &AudioThreadEntry, this, CREATE_SUSPENDED, nullptr);
  // The thread is created suspended because AudioThread is also its run flag: the handle must be
  // stored before the thread first looks at it, or it could find null and end at once. If creation
  // fails the channel exists without an audio thread, and the destructor skips the wait.
  if (thread) {
    SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    AudioThread = thread;
    ResumeThread(thread);
  }
  SetTimer(kTimerId, 500);
}

// Takes the channel down from its sources to its buffers: timer, device stream and playback stop
// first, then the audio thread is joined, and only then are the outputs, DSP objects and arrays
// released. It must not run on the audio thread, which would wait for itself, nor while the caller
// holds a lock that this thread may want.
TK418virtDemod::~TK418virtDemod() {
  KillTimer(kTimerId);
  TraceDebug(this, 0, "Stopping demod [%d]", ChannelIndex);
  // Owner->Device may be null, when there is no device to stop.
  if (Owner->Device) Owner->Device->StopDDC2(static_cast<uint32_t>(ChannelIndex));
  Settings.Streaming = 0;
  TraceDebug(this, 0, "Streaming stopped");
  // Its end reaches the playback slots, which still find the device.
  Recorder->StopPlayback();
  TraceDebug(this, 0, "Playback stopped");

  // The handle is kept in a local because clearing the member is the signal to stop, and the wait
  // still needs it.
  HANDLE thread = AudioThread;
  AudioThread = nullptr;  // the thread's run flag
  // Wakes the thread if it is waiting for audio, so that it sees the cleared flag; without this
  // the wait below could last forever.
  SetEvent(AudioEvent);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  TraceDebug(this, 0, "Audio thread finished");
  // The event may go only after the join, since the thread can use it until its end.
  CloseHandle(AudioEvent);
  AudioEvent = nullptr;

  // Each lock is left before the next is taken, which keeps the rule that no two of the channel
  // locks are held at once. The pointers are set to null inside the lock, so whoever enters it
  // later finds no object instead of a released one.
  AudioLock.Enter();
  if (VoiceDetector) VoiceDetector->Release();
  if (Analyzer) Analyzer->Release();
  VoiceDetector = nullptr;
  Analyzer = nullptr;
  AudioLock.Leave();

  TraceDebug(this, 0, "Releasing VSC");
  VSCLock.Enter();
  delete VSCAudioOut;
  delete VSCIFOut;
  VSCAudioOut = VSCIFOut = nullptr;
  if (VSCResampler) VSCResampler->Release();
  VSCResampler = nullptr;
  VSCLock.Leave();

  TraceDebug(this, 0, "Releasing WaveOut");
  WaveOutLock.Enter();
  delete WaveOut;
  WaveOut = nullptr;
  WaveOutLock.Leave();
  delete[] AudioBlock;
  delete[] DDC2Block;
  TraceDebug(this, 0, "Releasing Recorders");
  delete Recorder;
  Recorder = nullptr;

  // A handle that was never opened can be INVALID_HANDLE_VALUE or null, and neither may be closed.
  if (VscDevice1 != INVALID_HANDLE_VALUE && VscDevice1) CloseHandle(VscDevice1);
  if (VscDevice2 != INVALID_HANDLE_VALUE && VscDevice2) CloseHandle(VscDevice2);
  if (NotchFilter) NotchFilter->Release();
  if (NotchFFT) NotchFFT->Release();
  if (HighPass) HighPass->Release();

  // The spectrum buffers call back into this object: no more of that.
  IFSpectrum.SetCallback(nullptr);
  AudioSpectrum.SetCallback(nullptr);
  OutputSpectrum.SetCallback(nullptr);
  delete[] Ring;
  delete[] OutputFrames;
  delete[] VSCFrames;
  delete[] Notch1Overlay;
  delete[] Notch2Overlay;
  delete[] CorrectionOverlay;
  delete[] Impulse;
  delete[] ImpulseSpectrum;
  delete[] HighPassWork;
  delete PauseBuffer;
}

// Never returns null: -1 stands for the current mode, and an index outside the table, or a current
// mode of -1, gives the first record. A caller cannot tell that fallback from a real request for
// mode 0.
TK418ModeSettings* TK418virtDemod::GetModeSettings(int index) {
  if (index == -1) index = Settings.ModeIndex;
  if (index < 0 || index >= kModeCount) index = 0;
  return &Modes[index];
}

TmySpectrumBuffer* TK418virtDemod::GetSpectrumBuffer(int kind) {
  switch (kind) {
    case 0: return &IFSpectrum;
    case 1: return &AudioSpectrum;
    case 2: return &OutputSpectrum;
    default: return nullptr;
  }
}

// Fills the records from the registry, a default standing in for each value that is missing, and
// limits those that later serve as an index or a gain. The mode records come first, then the
// channel's own values; the device hears of the settings in ApplySettings at the end, when
// everything is in place.
void TK418virtDemod::LoadSettings(TmyRegistry* key) {
  for (int i = 0; i < kModeCount; ++i) {
    TK418ModeSettings& m = Modes[i];
    const int32_t defaultDemod = kModeTable[i].DefaultDemod;
    // When the subkey cannot be opened sub is null, and each read below takes its default instead.
    TmyRegistry* sub = key->OpenSubKey(kModeTable[i].Name, 1, KEY_ALL_ACCESS);
    int32_t demod = sub ? ReadInt(sub, "DemodIndex", defaultDemod) : defaultDemod;
    // The cast turns a negative number into a very large one, so one test catches both ends: -1
    // becomes 4294967295 and is replaced.
    if (static_cast<uint32_t>(demod) > 256) demod = defaultDemod;
    // Only the user-defined mode keeps a demodulator of its own.
    if (i != kModeUDM) demod = defaultDemod;
    m.DemodIndex = demod;
    m.Bandwidth = sub ? ReadInt(sub, "Bandwidth", DefaultBandwidth(i)) : DefaultBandwidth(i);
    m.ToneFreq = sub ? ReadInt(sub, "ToneFreq", DefaultTone(i)) : DefaultTone(i);
    m.AudioHigh = sub ? ReadInt(sub, "AudioHigh", 4000) : 4000;
    m.AudioLow = sub ? ReadInt(sub, "AudioLow", 10) : 10;
    // Stored in tenths of a dB: the FM default of -60 becomes -6.0 dB per octave.
    const int32_t deEmph = i == kModeFM ? -60 : 0;
    m.DeEmph = static_cast<float>((sub ? ReadInt(sub, "DeEmph", deEmph) : deEmph) / 10.0);
    m.EnableAudioFilter = sub ? ReadInt(sub, "EnableAudioFilter", 0) : 0;
    m.Mute = sub ? ReadInt(sub, "Mute", 0) : 0;
    // A volume outside 0 to 31 would overflow the output's gain.
    int32_t volume = sub ? ReadInt(sub, "Volume", 20) : 20;
    m.Volume = volume < 0 ? 0 : (volume > 31 ? 31 : volume);
    m.AudioGain = sub ? ReadInt(sub, "AudioGain", 0) : 0;
    m.DRMchannel = 0;
    m.AFC = sub ? ReadInt(sub, "AFC", 0) : 0;
    // The defaults go in first, so a mode without stored presets keeps them. They depend on the
    // demodulator, so DemodIndex must be settled before this call. A demodulator without presets
    // leaves the array as it was.
    DefaultPresets(m.DemodIndex, m.BWbtns);
    if (sub && sub->ValueExists("BWbtns")) {
      unsigned type = 0;
      sub->ReadBinary("BWbtns", m.BWbtns, sizeof m.BWbtns, &type);
    }
    delete sub;
  }

  int32_t mode = ReadInt(key, "ModeIndex", 0);
  // The mode indexes Modes and kModeTable, so a stored value outside the table becomes 0.
  Settings.ModeIndex = mode >= 0 && mode < kModeCount ? mode : 0;
  Settings.AudioMix = static_cast<uint32_t>(ReadInt(key, "AudioMix", 0));
  uint32_t pause = static_cast<uint32_t>(ReadInt(key, "MaxPauseLengthSecs", 3600));
  // At least a minute: a stored 30 becomes 60.
  Settings.MaxPauseLengthSecs = pause < 60 ? 60 : pause;

  CopyName(Settings.WaveOut, key->ReadString("WaveOut", ""));
  // Devices are stored by name and looked up anew at each load, because their indexes can change
  // when hardware comes or goes. A name with no device gives -1.
  const int waveOutIndex = FindWaveOut(Settings.WaveOut);
  CopyName(Settings.SecWaveOut, key->ReadString("SecWaveOut", ""));
  Settings.SecWaveOutIndex = FindWaveOut(Settings.SecWaveOut);

  Settings.NotchFreq2 = ReadInt(key, "NotchFreq2", 0);
  Settings.NotchBW2 = ReadInt(key, "NotchBW2", 1000);
  Settings.Notch2 = ReadInt(key, "Notch2", 0);

  ReplaceWaveOut(waveOutIndex);

  Settings.SquelchValid = ReadInt(key, "SquelchValid", 0);
  Settings.SquelchFlags = static_cast<uint32_t>(ReadInt(key, "SquelchFlags", 0));
  Settings.LSquelch = ReadInt(key, "LSquelch", -100);
  Settings.NSquelch = static_cast<uint32_t>(ReadInt(key, "NSquelch", 100));
  Settings.VSquelch = static_cast<uint32_t>(ReadInt(key, "VSquelch", 0));
  Settings.IsAGC = ReadInt(key, "IsAGC", 1);
  const int32_t speed = ReadInt(key, "SAGCindex", 1);
  // The speed indexes the six-entry attack and decay arrays, so anything outside 0 to 5 becomes 1,
  // the medium speed.
  Settings.SAGCindex = speed >= 0 && speed <= 5 ? speed : 1;
  Settings.RefLevel = ReadInt(key, "RefLevel", -10);
  Settings.ManGain = ReadInt(key, "ManGain", 0);
  Settings.MaxGain = ReadInt(key, "MaxGain", 150);
  for (int i = 0; i < 6; ++i) {
    // The value's name is the prefix and the speed's name, as in "AGCattackSlow"; SaveSettings
    // builds the same names from the same table, so renaming a speed would orphan the stored
    // values.
    Settings.AGCattack[i] = static_cast<uint32_t>(
        ReadInt(key, (TmyString("AGCattack") + kSpeedNames[i]).GetText(), static_cast<int32_t>(kDefaultAttack[i])));
    Settings.AGCdecay[i] = static_cast<uint32_t>(
        ReadInt(key, (TmyString("AGCdecay") + kSpeedNames[i]).GetText(), static_cast<int32_t>(kDefaultDecay[i])));
  }

  int64_t frequency = 10000000;
  if (key->ValueExists("Freq")) {
    unsigned type = 0;
    int64_t stored = 0;
    // The stored value counts only if exactly eight bytes came back; a missing or shorter one
    // leaves the channel at 10 MHz.
    if (key->ReadBinary("Freq", &stored, sizeof stored, &type) == sizeof stored) frequency = stored;
  }
  // The device's threads read this 64-bit value, so it is written through StoreShared; a plain
  // write could be seen half done on a 32-bit build.
  StoreShared(Settings.Freq, frequency);

  Settings.IFShift = ReadInt(key, "IFShift", 0);
  Settings.IFShift2 = ReadInt(key, "IFShift2", 0);
  Settings.PBShift = ReadInt(key, "PBShift", 0);
  Settings.NotchFreq = ReadInt(key, "NotchFreq", 0);
  Settings.NotchBW = ReadInt(key, "NotchBW", 1000);
  Settings.Notch = ReadInt(key, "Notch", 0);
  Settings.Locked = ReadInt(key, "Locked", 0);
  Settings.SideBands = ReadInt(key, "SideBands", 3);
  Settings.NBenabled = ReadInt(key, "NBenabled", 0);
  Settings.NBthreshold = static_cast<uint32_t>(ReadInt(key, "NBthreshold", 140));

  // 1 is the output fed with the IF, 2 the one fed with audio; any other value starts neither.
  const int32_t vsc = ReadInt(key, "VSC", 0);
  if (vsc == 1) UseVSC(false, true);
  else if (vsc == 2) UseVSC(true, true);

  ApplySettings();
}

// Writes the values under the names that LoadSettings reads, so a setting added to one method
// needs its twin in the other.
void TK418virtDemod::SaveSettings(TmyRegistry* key) {
  // Everything that goes through put is cut to 32 bits; unsigned fields keep their bit pattern and
  // come back unchanged through the cast in LoadSettings.
  auto put = [key](const char* name, int64_t value) { key->WriteInteger(name, static_cast<int32_t>(value)); };
  put("ModeIndex", Settings.ModeIndex);
  put("NotchFreq", Settings.NotchFreq);
  put("NotchBW", Settings.NotchBW);
  put("Notch", Settings.Notch);
  put("Locked", Settings.Locked);
  put("SideBands", Settings.SideBands);
  put("SquelchValid", Settings.SquelchValid);
  put("SquelchFlags", Settings.SquelchFlags);
  put("LSquelch", Settings.LSquelch);
  put("NSquelch", Settings.NSquelch);
  put("VSquelch", Settings.VSquelch);
  put("IsAGC", Settings.IsAGC);
  put("SAGCindex", Settings.SAGCindex);
  put("RefLevel", Settings.RefLevel);
  put("ManGain", Settings.ManGain);
  put("MaxGain", Settings.MaxGain);
  // The frequency needs all 64 bits, as a 32-bit integer would end near 2.147 GHz, so it is stored
  // as eight binary bytes. The shared load gives a whole value while other threads use the field.
  const int64_t frequency = LoadShared(Settings.Freq);
  key->WriteBinary("Freq", &frequency, sizeof frequency, REG_BINARY);
  put("IFShift", Settings.IFShift);
  put("IFShift2", Settings.IFShift2);
  put("PBShift", Settings.PBShift);
  put("NBenabled", Settings.NBenabled);
  put("NBthreshold", Settings.NBthreshold);
  for (int i = 0; i < 6; ++i) put((TmyString("AGCattack") + kSpeedNames[i]).GetText(), Settings.AGCattack[i]);
  for (int i = 0; i < 6; ++i) put((TmyString("AGCdecay") + kSpeedNames[i]).GetText(), Settings.AGCdecay[i]);
  put("AudioMix", Settings.AudioMix);
  put("NotchFreq2", Settings.NotchFreq2);
  put("NotchBW2", Settings.NotchBW2);
  put("Notch2", Settings.Notch2);
  key->WriteString("WaveOut", Settings.WaveOut);
  key->WriteString("SecWaveOut", Settings.SecWaveOut);
  put("MaxPauseLengthSecs", Settings.MaxPauseLengthSecs);
  // One number holds the state of both outputs; the IF-fed one is asked first and wins if both
  // report being on.
  put("VSC", IsVSCOn(false) ? 1 : (IsVSCOn(true) ? 2 : 0));

  for (int i = 0; i < kModeCount; ++i) {
    const TK418ModeSettings& m = Modes[i];
    TmyRegistry* sub = key->OpenSubKey(kModeTable[i].Name, 1, KEY_ALL_ACCESS);
    // A mode whose subkey cannot be opened is skipped, and the remaining modes are still saved.
    if (!sub) continue;
    sub->WriteInteger("DemodIndex", m.DemodIndex);
    sub->WriteInteger("Bandwidth", m.Bandwidth);
    sub->WriteInteger("ToneFreq", m.ToneFreq);
    sub->WriteInteger("AudioHigh", m.AudioHigh);
    sub->WriteInteger("AudioLow", m.AudioLow);
    // Back to whole tenths, the reverse of the division in LoadSettings: -6.0 is stored as -60.
    sub->WriteInteger("DeEmph", static_cast<int32_t>(m.DeEmph * 10.0f));
    sub->WriteInteger("EnableAudioFilter", m.EnableAudioFilter);
    sub->WriteInteger("Mute", m.Mute);
    sub->WriteInteger("Volume", m.Volume);
    sub->WriteInteger("AudioGain", m.AudioGain);
    sub->WriteBinary("BWbtns", m.BWbtns, sizeof m.BWbtns, REG_BINARY);
    sub->WriteInteger("DRMchannel", m.DRMchannel);
    sub->WriteInteger("AFC", m.AFC);
    delete sub;
  }
}

// Passes the stored values through the same setters the rest of the program uses, so their limits
// and device calls apply here too. The frequency, the squelch values and the audio mix are not
// passed on from here; they stay in Settings for the code that reads them.
void TK418virtDemod::ApplySettings() {
  SetNotch2(Settings.Notch2 != 0);
  SetNotch2Frequency(Settings.NotchFreq2);
  SetNotch2Bandwidth(Settings.NotchBW2);
  // Before the first load ModeIndex is -1, which the cast turns into an index far beyond the
  // table; SetMode refuses such an index and changes nothing.
  SetMode(static_cast<unsigned>(Settings.ModeIndex));
  SetAGC(Settings.IsAGC != 0);
  SetAGCParams(Settings.RefLevel, static_cast<uint32_t>(Settings.SAGCindex));
  SetMaxAGCGain(Settings.MaxGain);
  SetGain(Settings.ManGain);
  // True moves the DDC2 centre, false the demodulator within it; the two offsets add up to the
  // channel's relative frequency.
  SetTuningOffset(true, Settings.IFShift);
  SetTuningOffset(false, Settings.IFShift2);
  SetFilterShift(Settings.PBShift);
  SetNotch(Settings.Notch != 0);
  SetNotchFrequency(Settings.NotchFreq);
  SetNotchBandwidth(Settings.NotchBW);
  SetSideBands(Settings.SideBands);
  SetNoiseBlanker(Settings.NBenabled != 0);
  SetNoiseBlankerThreshold(Settings.NBthreshold);
}
