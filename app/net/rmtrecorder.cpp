// The recorder, pause and scanner packets of a link: a client operates the
// server's DDC recorder and the channels' time shift, the server reports
// what its recorder and pause buffers do, and a client's scan list runs on
// the server's scanner, which reports the signals it finds. Names that a
// peer sends for the server's disk are checked here before anything opens
// a file.
#include <cstring>
#include <cwchar>
#include <string>

#include "RMTunit.h"
#include "demodUnit.h"
#include "k418recorder.h"
#include "k418recorderpanel.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mypausebuffer.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

constexpr unsigned kTextRefusedFileName = 598;
// The recorder strip's pre-buffer field ends at 60 s.
constexpr uint32_t kMaxPreBufferMs = 60000;
constexpr int kMaxWidePath = 32768;

// What follows the last "\" or "/" of a file name.
TmyString NamePart(const TmyString& name) {
  const char* t = name.GetText();
  int from = 0;
  for (int i = 0; t[i]; ++i)
    if (t[i] == '\\' || t[i] == '/') from = i + 1;
  return name.SubString(unsigned(from), name.GetLength());
}

// A text of the packet from offset at, up to its first NUL or its end.
TmyString PacketText(const TK418RMT_Packet* packet, unsigned at) {
  const uint32_t length = packet->header.totalLength;
  if (length <= at) return TmyString("");
  const char* text = reinterpret_cast<const char*>(packet->Bytes()) + at;
  return TmyString(text, int(strnlen(text, length - at)));
}

bool IsDeviceName(const wchar_t* name) {
  // The part before the first dot, blanks at its end aside.
  size_t n = 0;
  while (name[n] && name[n] != L'.') ++n;
  while (n > 0 && name[n - 1] == L' ') --n;
  wchar_t base[5] = {};
  if (n < 3 || n > 4) return false;
  for (size_t i = 0; i < n; ++i) base[i] = wchar_t(towupper(name[i]));
  if (n == 3) return !wcscmp(base, L"CON") || !wcscmp(base, L"PRN") || !wcscmp(base, L"AUX") || !wcscmp(base, L"NUL");
  const bool com = !wcsncmp(base, L"COM", 3), lpt = !wcsncmp(base, L"LPT", 3);
  return (com || lpt) && base[3] >= L'1' && base[3] <= L'9';
}

bool NameAllowed(const wchar_t* name) {
  const size_t n = wcslen(name);
  if (n == 0 || !wcscmp(name, L".") || !wcscmp(name, L"..")) return false;
  for (size_t i = 0; i < n; ++i)
    if (name[i] < 0x20 || wcschr(L":*?\"<>|", name[i])) return false;
  if (name[n - 1] == L'.' || name[n - 1] == L' ') return false;
  return !IsDeviceName(name);
}

// The canonical form of a path, false when it has none.
bool Canonical(const wchar_t* path, wchar_t* out) {
  const DWORD n = GetFullPathNameW(path, kMaxWidePath, out, nullptr);
  return n > 0 && n < DWORD(kMaxWidePath);
}

template <class T> const T* As(const TK418RMT_Packet* packet) { return reinterpret_cast<const T*>(packet); }

}  // namespace

bool RMTPathDirectlyIn(const wchar_t* folder, const wchar_t* fullPath) {
  const size_t n = wcslen(folder);
  if (n == 0 || wcslen(fullPath) <= n + 1 || fullPath[n] != L'\\') return false;
  if (CompareStringOrdinal(folder, int(n), fullPath, int(n), TRUE) != CSTR_EQUAL) return false;
  return !wcschr(fullPath + n + 1, L'\\') && !wcschr(fullPath + n + 1, L'/');
}

bool RMTRecordingPath(const TmyString& folder, const TmyString& peerName, bool mustExist, TmyString* path) {
  if (folder.GetLength() == 0) return false;
  std::wstring wideName(size_t(peerName.GetLength()) + 1, L'\0');
  std::wstring wideFolder(size_t(folder.GetLength()) + 1, L'\0');
  if (peerName.GetLength() && peerName.ToWide(wideName.data(), int(wideName.size()), CP_ACP) <= 0) return false;
  if (folder.ToWide(wideFolder.data(), int(wideFolder.size()), CP_ACP) <= 0) return false;
  const wchar_t* name = wideName.c_str();
  for (const wchar_t* c = wideName.c_str(); *c; ++c)
    if (*c == L'\\' || *c == L'/') name = c + 1;
  if (!NameAllowed(name)) return false;

  std::wstring canonicalFolder(kMaxWidePath, L'\0');
  if (!Canonical(wideFolder.c_str(), canonicalFolder.data())) return false;
  canonicalFolder.resize(wcslen(canonicalFolder.c_str()));
  while (!canonicalFolder.empty() && (canonicalFolder.back() == L'\\' || canonicalFolder.back() == L'/'))
    canonicalFolder.pop_back();
  const std::wstring joined = canonicalFolder + L"\\" + name;
  std::wstring full(kMaxWidePath, L'\0');
  if (!Canonical(joined.c_str(), full.data())) return false;
  full.resize(wcslen(full.c_str()));
  if (!RMTPathDirectlyIn(canonicalFolder.c_str(), full.c_str())) return false;
  if (mustExist) {
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  }
  // Back to the program's 8-bit texts; a name the code page cannot carry
  // exactly is refused rather than changed.
  BOOL lossy = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, full.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (bytes <= 0 || lossy) return false;
  TmyString result(bytes);
  WideCharToMultiByte(CP_ACP, 0, full.c_str(), -1, result.GetText(), bytes, nullptr, nullptr);
  result.UpdateLength();
  *path = result;
  return true;
}

bool TK418RMT_Connection::IsRecorderType(int type) {
  return (type >= RMT_PKT_RECORD_START && type <= RMT_PKT_PAUSE_INFO) || type == RMT_PKT_SCAN_LIST ||
         type == RMT_PKT_SCAN_STATE;
}

// ---- Senders --------------------------------------------------------------------

void TK418RMT_Connection::SendRecordStart() {
  if (!IsConnected() || !owner) return;
  // The server records at this client's tuning.
  SendTuning();
  const TK418RecorderSettings& s = owner->DDCRecording;
  const TmyString name = NamePart(s.FileName);
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_RECORD_START, int(ReceiverChannel()), 21 + s.FileName.GetLength());
  if (!p) return;
  auto* r = reinterpret_cast<TK418RMT_RecordStart*>(p);
  r->RecAction = uint32_t(s.RecAction);
  r->SplitLarge = uint32_t(s.SplitLarge);
  memcpy(p->Payload() + 8, name.GetText(), name.GetLength());
  QueueSetting(p, int(ReceiverChannel()));
}

void TK418RMT_Connection::SendPlaybackStart() {
  if (!IsConnected() || !owner) return;
  const TK418RecorderSettings& s = owner->DDCRecording;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_PLAYBACK_START, int(ReceiverChannel()), 17 + s.FileName.GetLength());
  if (!p) return;
  reinterpret_cast<TK418RMT_PlaybackStart*>(p)->LoopPlayback = uint32_t(s.LoopPlayback);
  memcpy(p->Payload() + 4, s.FileName.GetText(), s.FileName.GetLength());
  QueueSetting(p, int(ReceiverChannel()));
}

void TK418RMT_Connection::SendRecorderPause(bool recording, bool paused) {
  if (!IsConnected()) return;
  auto* p = reinterpret_cast<TK418RMT_TwoValues*>(NewRMTPacket(RMT_PKT_RECORDER_PAUSE, int(ReceiverChannel()), 20));
  if (!p) return;
  p->first = paused ? 1 : 0;
  p->second = recording ? 1 : 0;
  if (!QueuePacket(reinterpret_cast<TK418RMT_Packet*>(p), nullptr)) FreeRMTPacket(reinterpret_cast<TK418RMT_Packet*>(p));
}

void TK418RMT_Connection::SendRecorderStop(int what) {
  if (!IsConnected()) return;
  auto* p = reinterpret_cast<TK418RMT_TwoValues*>(NewRMTPacket(RMT_PKT_RECORDER_STOP, int(ReceiverChannel()), 20));
  if (!p) return;
  p->first = 1;
  p->second = uint32_t(what);
  if (!QueuePacket(reinterpret_cast<TK418RMT_Packet*>(p), nullptr)) FreeRMTPacket(reinterpret_cast<TK418RMT_Packet*>(p));
}

void TK418RMT_Connection::SendPlaybackPosition(uint64_t position) {
  if (!IsConnected()) return;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_PLAYBACK_POSITION, int(ReceiverChannel()), sizeof(TK418RMT_PlaybackPosition));
  if (!p) return;
  reinterpret_cast<TK418RMT_PlaybackPosition*>(p)->Position = position;
  QueueSetting(p, int(ReceiverChannel()));
}

void TK418RMT_Connection::SendRecordingStatus(uint32_t state, uint64_t bytes, uint64_t time, const TmyString& fileName,
                                              uint32_t preBuffer, uint32_t openFlags) {
  const TmyString name = NamePart(fileName);
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_RECORDING_STATUS, int(ReceiverChannel()), 41 + name.GetLength());
  if (!p) return;
  auto* r = reinterpret_cast<TK418RMT_RecordingStatus*>(p);
  r->State = state;
  r->PreBuffer = preBuffer;
  r->OpenFlags = openFlags;
  r->RecordedBytes = bytes;
  r->RecordedTime = time;
  memcpy(p->Payload() + 28, name.GetText(), name.GetLength());
  QueueSetting(p, int(ReceiverChannel()));
}

void TK418RMT_Connection::SendRecorderOptions(uint32_t loop, uint32_t preBuffer, uint32_t storeFreq,
                                              uint32_t recAction, uint32_t splitLarge) {
  if (!IsConnected()) return;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_RECORDER_OPTIONS, int(ReceiverChannel()), sizeof(TK418RMT_RecorderOptions));
  if (!p) return;
  auto* o = reinterpret_cast<TK418RMT_RecorderOptions*>(p);
  o->LoopPlayback = loop;
  o->PreBuffer = preBuffer;
  o->StoreFreq = storeFreq;
  o->RecAction = recAction;
  o->SplitLarge = splitLarge;
  QueueSetting(p, int(ReceiverChannel()));
}

void TK418RMT_Connection::SendPlaybackStatus(uint32_t state, uint64_t position, uint64_t length, uint32_t rate,
                                             uint32_t bits, const TmyString& fileName, uint32_t timeStamp,
                                             uint64_t frequency) {
  const TmyString name = NamePart(fileName);
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_PLAYBACK_STATUS, int(ReceiverChannel()), 57 + name.GetLength());
  if (!p) return;
  auto* r = reinterpret_cast<TK418RMT_PlaybackStatus*>(p);
  r->DDCIndex = owner ? owner->DDCType : 0;
  r->State = state;
  r->Length = length;
  r->Position = position;
  r->SampleRate = rate;
  r->Bits = bits;
  r->TimeStamp = timeStamp;
  r->Frequency = frequency;
  memcpy(p->Payload() + 44, name.GetText(), name.GetLength());
  QueueSetting(p, int(ReceiverChannel()));
}

void TK418RMT_Connection::SendPauseState(int channel, uint32_t recording, uint32_t playing, uint32_t skip,
                                         uint32_t maxSeconds) {
  if (!IsConnected() || channel < 0) return;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_PAUSE_STATE, channel, sizeof(TK418RMT_PauseState));
  if (!p) return;
  auto* s = reinterpret_cast<TK418RMT_PauseState*>(p);
  s->PauseRecording = recording;
  s->PausePlaying = playing;
  s->SkipSeconds = skip;
  s->MaxPauseLengthSecs = maxSeconds;
  if (!QueuePacket(p, nullptr)) FreeRMTPacket(p);
}

void TK418RMT_Connection::SendPauseInfo(int channel, uint64_t readCount, uint64_t writtenCount, uint32_t pauseSeconds) {
  if (!IsConnected() || channel < 0) return;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_PAUSE_INFO, channel, sizeof(TK418RMT_PauseInfo));
  if (!p) return;
  auto* i = reinterpret_cast<TK418RMT_PauseInfo*>(p);
  i->ReadCount = readCount;
  i->WrittenCount = writtenCount;
  i->PauseLength = pauseSeconds;
  QueueSetting(p, channel);
}

void TK418RMT_Connection::SendScanState(int state, int index) {
  if (!IsConnected()) return;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_SCAN_STATE, int(ReceiverChannel()), sizeof(TK418RMT_ScanState));
  if (!p) return;
  auto* s = reinterpret_cast<TK418RMT_ScanState*>(p);
  s->Index = uint32_t(index);
  s->State = uint32_t(state);
  if (!QueuePacket(p, nullptr)) FreeRMTPacket(p);
}

// ---- Dispatcher cases ---------------------------------------------------------------

void TK418RMT_Connection::ReportRecorderState() {
  // A refused command changed nothing, so nothing is broadcast: only the
  // peer that asked hears the recorder's true state, as the recorder panel
  // reports it to every client after a change.
  TK418Panel* panel = owner && owner->Window ? owner->Window->GetPanel() : nullptr;
  TK418Recorder* recorder = panel ? panel->GetRecorder() : nullptr;
  if (!recorder || !IsConnected()) return;
  const uint32_t paused = recorder->IsRecordingPaused(false) || recorder->IsPlaybackPaused() ? 4 : 0;
  if (recorder->IsRecording()) {
    SendRecordingStatus(1 | paused, recorder->GetRecordedSize(), recorder->GetRecordedTime(), recorder->GetFileName(),
                        uint32_t(recorder->GetSettings()->PreBuffer), recorder->GetOpenFlags());
  } else if (recorder->IsPlaying()) {
    SendPlaybackStatus(2 | paused, recorder->GetPlaybackPosition(), recorder->GetPlaybackLength(),
                       recorder->GetPlaybackSampleRate(), recorder->GetPlaybackBits(), recorder->GetFileName(),
                       recorder->GetPlaybackTime(), recorder->GetPlaybackFrequency());
  } else {
    SendPlaybackStatus(0, 0, 0, 0, 0, recorder->GetFileName(), 0, 0);
  }
}

bool TK418RMT_Connection::PeerRecordingPath(const TK418RMT_Packet* packet, unsigned nameAt, bool mustExist,
                                            TmyString* path) {
  if (RMTRecordingPath(owner->ServerRecDir, PacketText(packet, nameAt), mustExist, path)) return true;
  Log(TmyString(TableText(kTextRefusedFileName)) + " " + peerName);
  ReportRecorderState();
  return false;
}

bool TK418RMT_Connection::HandleRecorderPacket(const TK418RMT_Packet* packet) {
  const int type = packet->header.type;
  if (type == RMT_PKT_SCAN_LIST) return HandleScanList(packet);
  if (!owner || !owner->Window || !owner->Window->GetPanel()) return true;
  TK418window* window = owner->Window;
  TK418Panel* panel = window->GetPanel();
  TK418Recorder* recorder = panel->GetRecorder();
  const bool carryOut = role == 1 || role == 2;
  const bool client = role == 0 || role == 2;

  switch (type) {
    case RMT_PKT_RECORD_START:
    case RMT_PKT_PLAYBACK_START:
    case RMT_PKT_RECORDER_PAUSE:
    case RMT_PKT_RECORDER_STOP:
    case RMT_PKT_PLAYBACK_POSITION:
      if (role == 3) {
        // A listener operates nothing: it gets the recorder's true state.
        ReportRecorderState();
        return true;
      }
      return carryOut ? HandleRecorderCommand(packet) : true;
    case RMT_PKT_RECORDER_OPTIONS: {
      if (!carryOut || !recorder) return true;
      auto* o = As<TK418RMT_RecorderOptions>(packet);
      const uint32_t preBuffer = o->PreBuffer < kMaxPreBufferMs ? o->PreBuffer : kMaxPreBufferMs;
      recorder->SetRemoteSettings(o->LoopPlayback != 0, preBuffer, o->StoreFreq != 0, int(o->RecAction <= 2 ? o->RecAction : 0),
                                  o->SplitLarge != 0);
      return true;
    }
    case RMT_PKT_RECORDING_STATUS: {
      if (!client || !recorder) return true;
      auto* r = As<TK418RMT_RecordingStatus>(packet);
      recorder->SetRemoteRecordingState(r->State, r->RecordedBytes, r->RecordedTime, PacketText(packet, 40), r->PreBuffer,
                                        r->OpenFlags);
      return true;
    }
    case RMT_PKT_PLAYBACK_STATUS: {
      if (!client || !recorder) return true;
      auto* r = As<TK418RMT_PlaybackStatus>(packet);
      // The client runs the DDC type of the file being played; an index
      // outside the type list is not applied.
      if (r->DDCIndex != owner->DDCType && r->DDCIndex < unsigned(owner->DDCBandwidths.GetCount()))
        panel->SetDDCIndex(int(r->DDCIndex));
      recorder->SetRemotePlaybackState(r->State, r->Length, r->Position, r->SampleRate, r->Bits, PacketText(packet, 56),
                                       r->TimeStamp, r->Frequency);
      return true;
    }
    case RMT_PKT_PAUSE_STATE: {
      if (role == 0) return true;
      TK418virtDemod* demod = Channel(packet->header.channel);
      if (!demod) return true;
      TK418DemodSettings* s = demod->GetSettings();
      if (role == 3) {
        SendPauseState(packet->header.channel, uint32_t(s->PauseRecording), uint32_t(s->PausePlaying), 0,
                       uint32_t(s->MaxPauseLengthSecs));
        return true;
      }
      TouchActivity();
      auto* p = As<TK418RMT_PauseState>(packet);
      if (p->PauseRecording != uint32_t(s->PauseRecording)) demod->SetPauseRecording(p->PauseRecording != 0);
      s->PausePlaying = p->PausePlaying ? 1 : 0;
      // The channel keeps at least a minute, as its own setting does.
      s->MaxPauseLengthSecs = p->MaxPauseLengthSecs < 60 ? 60 : p->MaxPauseLengthSecs;
      if (p->SkipSeconds != 0)
        demod->SkipPauseBuffer(p->SkipSeconds);
      else if (p->PauseRecording == 0 && p->PausePlaying == 0)
        demod->ClearPauseBuffer();
      return true;
    }
    case RMT_PKT_PAUSE_INFO: {
      if (!client) return true;
      TK418virtDemod* demod = Channel(packet->header.channel);
      auto* i = As<TK418RMT_PauseInfo>(packet);
      if (demod) demod->SetRemotePauseState(i->ReadCount, i->WrittenCount, i->PauseLength);
      return true;
    }
    case RMT_PKT_SCAN_STATE: {
      auto* s = As<TK418RMT_ScanState>(packet);
      if (role == 1) {
        // A state outside the scanner's five is not stored.
        if (s->State > 4) return true;
        owner->ScannerState = s->State;
        window->ReceiveScanStep(int(s->Index));
      } else if (role == 0) {
        window->ReceiveScanSignal(int(s->Index));
      }
      return true;
    }
    default:
      return true;
  }
}

bool TK418RMT_Connection::HandleRecorderCommand(const TK418RMT_Packet* packet) {
  TK418Panel* panel = owner->Window->GetPanel();
  TK418Recorder* recorder = panel->GetRecorder();
  TK418RecorderPanel* strip = panel->DDCRecorderPanel;
  if (!recorder || !strip) return true;
  TK418RecorderSettings* settings = recorder->GetSettings();
  TmyString path;
  switch (packet->header.type) {
    case RMT_PKT_RECORD_START: {
      TouchActivity();
      if (!PeerRecordingPath(packet, 20, false, &path)) return true;
      auto* r = As<TK418RMT_RecordStart>(packet);
      settings->FileName = path;
      settings->RecAction = int32_t(r->RecAction <= 2 ? r->RecAction : 0);
      settings->SplitLarge = r->SplitLarge ? 1 : 0;
      strip->StartRecording();
      return true;
    }
    case RMT_PKT_PLAYBACK_START: {
      TouchActivity();
      if (!PeerRecordingPath(packet, 16, true, &path)) return true;
      settings->FileName = path;
      settings->LoopPlayback = As<TK418RMT_PlaybackStart>(packet)->LoopPlayback ? 1 : 0;
      strip->StartPlayback();
      return true;
    }
    case RMT_PKT_RECORDER_PAUSE:
      strip->SetPause(As<TK418RMT_TwoValues>(packet)->first != 0);
      return true;
    case RMT_PKT_RECORDER_STOP:
      // Whatever +16 says: the strip stops what runs.
      strip->Stop();
      return true;
    case RMT_PKT_PLAYBACK_POSITION:
      recorder->SetPlaybackPosition(As<TK418RMT_PlaybackPosition>(packet)->Position);
      return true;
    default:
      return true;
  }
}

bool TK418RMT_Connection::HandleScanList(const TK418RMT_Packet* packet) {
  auto* list = As<TK418RMT_ScanList>(packet);
  const uint64_t length = packet->header.totalLength;
  // 64 bits: a count near 2^32 must not wrap the size past the check.
  if (length < 29 || list->ItemSize != 12 || length < 29 + 12 * uint64_t(list->Count)) {
    Disconnect(RMT_PKT_SCAN_LIST);
    return false;
  }
  if (role != 1 || !owner || !owner->Window) return true;
  // The items sit at +28, byte-aligned in the packet; the scanner copies them.
  owner->Window->ReceiveScanList(int(list->Count), reinterpret_cast<const TScannerItem*>(packet->Bytes() + 28),
                                 int(list->Direction), list->Flags);
  return true;
}
