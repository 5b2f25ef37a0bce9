// TK418Recorder: recording and playback through the wave library's writer,
// probe and player. Stream threads only write blocks and pull samples; every
// stop and pause goes to the GUI thread, and the player's notifications reach
// their listeners there through the recorder's hidden window.
#include "k418recorder.h"

#include <cstring>

#include "k418hostlink.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myapplication.h"
#include "mycomponent.h"
#include "mydatetime.h"
#include "recorders.h"
#include "startupglobals.h"

namespace {

// Lies below WM_APP, so the hidden window tests for it apart from the range of its own messages.
// wParam holds the code that HandleUIRequest unpacks.
constexpr UINT kRecorderRequest = 2024;
// The hidden window's own messages.
constexpr UINT kAskOverwrite = WM_APP + 1;  // sent by the writer's thread; lParam the name buffer
// This message and the three after it carry no data. The handler reads the recorder's fields when
// the message arrives, so several queued ones may all see the latest values.
constexpr UINT kPlaybackStopped = WM_APP + 2;
constexpr UINT kPlaybackFormat = WM_APP + 3;
constexpr UINT kPlaybackCorrection = WM_APP + 4;
constexpr UINT kPlaybackRetune = WM_APP + 5;
// The host program's state message and its "a recording stopped" value.
constexpr UINT kHostState = 1029;
constexpr WPARAM kHostRecordingStopped = 0x10000;

// When set, this link takes precedence over the owner's own link for every recorder.
TK418RecorderNetLink* gNetLink = nullptr;
// A null member means the system timer call is used, so an empty seam gives normal behaviour.
TK418RecorderTimerSeam gTimerSeam;

// The timers belong to no window, so the id is the only way back to the recorder that started one.
void CALLBACK RecorderTimerProc(HWND, UINT, UINT_PTR id, DWORD) { TK418Recorder::DispatchTimer(id); }

// Without a window the system ignores the id passed in and returns a new one. That returned value
// must be kept, since killing and dispatching both go by it.
UINT_PTR SystemSetTimer(UINT ms) { return ::SetTimer(nullptr, 0, ms, &RecorderTimerProc); }
void SystemKillTimer(UINT_PTR id) { ::KillTimer(nullptr, id); }

// The lower-cased extension after the last dot of the file part, "" when
// there is none; *dot gets the dot's index (-1 without one).
TmyString ExtensionOf(const TmyString& name, int* dot) {
  const char* t = name.GetText();
  int last = -1;
  // A separator resets the search, so a dot in a folder name does not count: "C:\a.b\take" gives
  // -1 and "", while "C:\a.b\take.WAV" gives "wav".
  for (int i = 0; t[i]; ++i) {
    if (t[i] == '.') last = i;
    if (t[i] == '\\' || t[i] == '/') last = -1;
  }
  *dot = last;
  return last < 0 ? TmyString("") : name.SubString(unsigned(last + 1), name.GetLength()).ToLower();
}

}  // namespace

void SetRecorderNetLink(TK418RecorderNetLink* link) { gNetLink = link; }
TK418RecorderNetLink* GetRecorderNetLink() { return gNetLink; }
TK418RecorderNetLink* GetRecorderNetLink(const TK418windowData* owner) {
  if (gNetLink) return gNetLink;
  return owner ? owner->RecorderLink : nullptr;
}

void SetRecorderTimerSeam(const TK418RecorderTimerSeam* seam) { gTimerSeam = seam ? *seam : TK418RecorderTimerSeam{}; }

// The recorder's hidden window: notifications of the library's threads are
// posted (or, for the overwrite question, sent) to it and handled on the
// GUI thread. It goes with its recorder, and with it what was still queued.
class TK418RecorderPoster : public TmyComponent {
public:
  explicit TK418RecorderPoster(TK418Recorder* owner)
      : TmyComponent("", WS_POPUP, 0, 0, 0, 0, 0, nullptr), recorder(owner) {
    // The recorder's destructor deletes this object, so the end of the window must not delete it
    // too.
    deleteWhenDestroyed = false;
    handsOnClose = true;
  }
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kAskOverwrite) {
      // The buffer serves both ways: it brings the file name in and takes the answer back. That
      // works because the sender waits in SendMessage until this returns.
      auto* name = reinterpret_cast<wchar_t*>(lParam);
      TK418Recorder* asker = recorder->Asker();
      if (!asker) {
        // Nobody to ask: the file stays.
        const uint32_t no = 0;
        // Clears the first two wide characters of the name, which is how a refusal is given.
        std::memcpy(name, &no, 4);
        return 0;
      }
      // The listener gets a narrow copy of the name to show and the raw buffer to answer in. The
      // sender passed is the recorder that is opening the file, even when another one's listener
      // is asked.
      asker->OnFileExists.Invoke(recorder, TmyString(name, CP_ACP, -1), name);
      return 0;
    }
    if (message == kRecorderRequest) {
      TK418Recorder::HandleUIRequest(wParam, recorder);
      return 0;
    }
    // The overwrite question was handled above, so the four posted messages remain.
    // kPlaybackRetune is the upper bound: a message added after it must move this limit.
    if (message > WM_APP && message <= kPlaybackRetune) {
      recorder->DoOnPosted(message, wParam);
      return 0;
    }
    return TmyComponent::WndProc(message, wParam, lParam);
  }

private:
  TK418Recorder* recorder;
};

TK418Recorder::TK418Recorder(TK418windowData* ownerData, TK418RecorderSettings* recorderSettings, int32_t recorderKind,
                             int32_t)
    : kind(recorderKind), settings(recorderSettings), owner(ownerData) {
  RegisterTypeId(this, 0, "Recorder");
  // Being in this list is what marks a recorder as alive. HandleUIRequest and DispatchTimer look
  // here before they touch one.
  gRecorders.Insert(this, unsigned(-1));
  // Made before the writer gets its callback, because notifications need this window to reach the
  // GUI thread.
  poster = new TK418RecorderPoster(this);
  // The library may be missing (start-up goes on without it): the recorder
  // then records and plays nothing.
  void* made = nullptr;
  if (gVmqWaveCreateInstance && gVmqWaveCreateInstance(VMQWAVE_ID_WRITER, &made) && made) {
    writer = static_cast<IVmqWaveFileWriter*>(made);
    writer->SetCallback(this);
    writer->SetOption(1);
    // The setting is in milliseconds and the writer counts in tenths of a second: 500 becomes 5,
    // and anything under 100 becomes 0.
    writer->SetPreBuffer(uint32_t(settings->PreBuffer) / 100);
    const int32_t split = kind == kAudio ? gAudioSplitFileSize : gDDCSplitFileSize;
    if (split > 0) writer->SetSplitSize(split);
  }
}

// The order matters: timers first, then playback and recording while the recorder is still listed,
// then the library objects, and last the window that their notifications post to.
TK418Recorder::~TK418Recorder() {
  KillTimer(&squelchPauseTimer);
  KillTimer(&limitTimer);
  // Playback on a server is left running; only a local player is stopped here.
  if (IsPlaying() && !IsRemote()) StopPlayback();
  // Still listed: the GUI thread's stop finds this recorder and tells the
  // network client, the host program and the listeners, as any stop does.
  if (writer && writer->IsOpen()) StopRecordingOnUIThread();
  const int listed = gRecorders.IndexOf(this);
  // From here on a late stop or pause request for this recorder is dropped by HandleUIRequest.
  if (listed >= 0) gRecorders.Remove(unsigned(listed));
  playbackLock.Enter();
  // Clearing the field under the lock makes a concurrent GetSamples fail cleanly. It also keeps
  // notification 3 from putting this player among the retired ones, so it is released once, just
  // below.
  IVmqWavePlayer* left = player;
  player = nullptr;
  playbackLock.Leave();
  if (left) {
    left->Stop();
    ReleasePlayer(left);
  }
  // Releases players whose stop was notified but not yet handled; the posted message for them
  // would be lost with the window.
  FinishStop();
  if (writer) {
    // The callback is detached first, so that a writer kept alive by another reference cannot call
    // into a destroyed recorder.
    writer->SetCallback(nullptr);
    writer->Release();
  }
  delete poster;
}

TK418Recorder* TK418Recorder::Asker() {
  if (OnFileExists.IsBound()) return this;
  // The strip asks for the recorder it shows; a channel's recorder that it
  // does not show yet (a task just made that channel active) is asked about
  // by the same strip, whichever channel it still shows.
  for (int i = 0; i < gRecorders.GetCount(); ++i) {
    auto* r = static_cast<TK418Recorder*>(gRecorders.GetItem(unsigned(i)));
    if (r != this && r->owner == owner && r->kind == kind && r->OnFileExists.IsBound()) return r;
  }
  return nullptr;
}

uint64_t TK418Recorder::FormatWord(int32_t recorderKind, uint32_t bits, uint32_t rate) {
  // Audio is recorded as floats but described as 16 bits wide.
  return VmqFormatWord(uint32_t(recorderKind), recorderKind == kDDC ? bits : 16, rate);
}

void TK418Recorder::SetFormat(uint32_t rate, uint32_t bits, uint32_t type) {
  // The values are kept even without a writer, because StartPlayback compares an audio file's rate
  // with sampleRate.
  sampleRate = rate;
  sampleBits = bits;
  sampleType = type;
  const uint64_t word = FormatWord(kind, bits, rate);
  VmqSampleType description;
  // Type 0 means 16-bit integers, 1 means 32-bit integers, and 2 or more means 32-bit floats.
  description.FloatSamples = type > 1 ? 1 : 0;
  description.BitsPerSample = type != 0 ? 32 : 16;
  if (!writer) return;
  if (kind == kAudio)
    writer->SetFormat(0, 0, 75, &word, &description);
  else
    writer->SetFormat(2, 0, 55, &word, &description);
}

// ---- recording -------------------------------------------------------------

bool TK418Recorder::IsRemote() {
  // Evaluated anew at each call, so the answer changes as soon as the link comes up or goes down.
  // Audio recorders are always local.
  return kind == kDDC && NetLink() && NetLink()->IsClientLinkUp();
}

bool TK418Recorder::ToWideName(const TmyString& name, wchar_t* wide) {
  // The first call only measures. The count includes the terminator, so the longest accepted name
  // has kMaxWideName - 1 characters; a longer one is refused, not cut. A failed conversion gives 0
  // and is refused as well.
  const int n = MultiByteToWideChar(CP_ACP, 0, name.GetText(), -1, nullptr, 0);
  if (n <= 0 || n > kMaxWideName) {
    TraceDebug(this, 0, "File name too long (%d characters), refused", n - 1);
    return false;
  }
  MultiByteToWideChar(CP_ACP, 0, name.GetText(), -1, wide, kMaxWideName);
  return true;
}

TmyString TK418Recorder::RecordingName(const TmyString& name, uint32_t* flags) const {
  // Whatever follows the last dot counts as the extension and is replaced if unknown: for audio
  // "take" and "take.mp3" both become "take.wav", and "take1.5" becomes "take1.wav". Known
  // extensions keep the caller's spelling, as only the lower-cased copy is compared.
  int dot;
  const TmyString ext = ExtensionOf(name, &dot);
  const TmyString stem = dot < 0 ? name : name.SubString(0, unsigned(dot));
  if (kind == kAudio) {
    if (ext == "wwv") {
      *flags |= VMQ_OPEN_WWV;
      return name;
    }
    *flags |= VMQ_OPEN_PLAIN;
    return ext == "wav" ? name : stem + ".wav";
  }
  // The same stem goes two ways for DDC: .ddc is opened as a plain file, while .rxw, also the
  // default, is opened without that flag.
  if (ext == "rxw") return name;
  if (ext == "ddc") {
    *flags |= VMQ_OPEN_PLAIN;
    return name;
  }
  return stem + ".rxw";
}

bool TK418Recorder::StartRecording(TmyString name) {
  // This can be reached while Open runs, because the GUI thread handles sent messages during its
  // wait.
  if (starting) {
    // The writer is inside the first start's Open, waiting for its
    // question: a second Open would wait for that one for good.
    TraceDebug(this, 0, "FileWriter not opened, err=%d", int(ERROR_BUSY));
    return false;
  }
  if (IsRecording()) StopRecordingOnUIThread();
  if (IsRemote()) {
    // The server records; this recorder only mirrors its state.
    settings->FileName = name;
    RaiseChange();
    // Success here means only that the request went out. The outcome arrives later through
    // SetRemoteRecordingState.
    NetLink()->SendRecordStart(name);
    if (gHostLink.hosted) {
      // The host is to be told the new state, so the server's answer gets a short time to arrive
      // before the report.
      WaitForRemoteRecording(true);
      ReportStateToHost();
    }
    return true;
  }
  if (!writer || name.GetLength() == 0) {
    TraceDebug(this, 0, "FileWriter not opened, err=%d", int(writer ? ERROR_INVALID_NAME : ERROR_MOD_NOT_FOUND));
    return false;
  }
  // The empty block sets the metadata before the file exists.
  WriteSamples(nullptr, 0);
  // The flags are built in three steps, the last inside RecordingName, so all of them must come
  // before Open. A RecAction outside 0 to 2 adds no flag for existing files.
  uint32_t flags = 0;
  switch (settings->RecAction) {
    case 0:
      flags |= VMQ_OPEN_ASK;
      break;
    case 1:
      flags |= VMQ_OPEN_OVERWRITE;
      break;
    case 2:
      flags |= VMQ_OPEN_INCREMENT;
      break;
    default:
      break;
  }
  if (settings->SplitLarge) flags |= VMQ_OPEN_SPLIT;
  if (settings->StoreFreq) flags |= VMQ_OPEN_STORE_FDT;
  const TmyString path = RecordingName(name, &flags);
  wchar_t wide[kMaxWideName];
  if (!ToWideName(path, wide)) return false;
  // Kept so that a failed start can put back the name that was shown before.
  const TmyString before = GetFileName();
  fileNameLock.Enter();
  // Set before Open, not after it: if the writer reports another name through notification 8 while
  // opening, that name must stay.
  fileName = path;
  fileNameLock.Leave();
  openFlags = flags;
  // The totals are cleared before Open as well, since notification 10 fills them from the writer.
  recordedBytes = 0;
  recordedTime = 0;
  // Lets the first write error of the new recording ask for a stop again; WriteSamples asks only
  // once until this is cleared.
  stopRequested = false;
  starting = true;
  const BOOL opened = writer->Open(wide, flags);
  // Read at once, before another call can replace the thread's last error.
  const DWORD error = GetLastError();
  starting = false;
  if (!opened) {
    TraceDebug(this, 0, "FileWriter not opened, err=%d", int(error));
    fileNameLock.Enter();
    fileName = before;
    fileNameLock.Leave();
    return false;
  }
  OnRecordingStarted.Invoke(this);
  ReportStateToHost();
  if (kind == kAudio && NetLink()) NetLink()->SendClientRecording(Tag, true);
  return true;
}

void TK418Recorder::SetMetadata() {
  if (kind == kAudio) {
    // The listener fills in the items for the channel. Without a listener their initial values are
    // written.
    TK418RecorderChannelItems items;
    OnChannelItems.Invoke(this, &items);
    writer->SetMetadata(1, &items.Frequency, 8);
    writer->SetMetadata(3, &items.Mode, 1);
    writer->SetMetadata(6, &items.Level, 4);
    return;
  }
  const uint64_t frequency = owner->DDCFrequency;
  writer->SetMetadata(1, &frequency, 8);
  writer->SetMetadata(4, &owner->RecorderStateItems[0], 1);
  writer->SetMetadata(5, &owner->RecorderStateItems[1], 1);
  // The whole table is handed over with each block, so a correction changed during the recording
  // is stored from the next block on.
  writer->SetMetadata(2, owner->LevelCorrection, sizeof owner->LevelCorrection);
}

// Called with each block from a stream thread, and once with no samples by StartRecording. The
// metadata is set first so that it belongs to the block that follows.
void TK418Recorder::WriteSamples(const void* samples, uint32_t count) {
  if (!writer) return;
  SetMetadata();
  if (writer->GetError() != 0) {
    // The block is not written; one stop request goes to the GUI thread.
    if (!stopRequested.exchange(true)) StopRecordingOnUIThread();
    return;
  }
  writer->Write(samples, count, 0);
  // An empty block or a closed writer raises no change event.
  if (count && writer->IsOpen()) {
    const DWORD now = MainTickCount();
    // Limits the change events to one per period, however fast the blocks come.
    if (now - lastNotifyTick > kNotifyPeriod) {
      lastNotifyTick = now;
      RaiseChange();
    }
  }
}

// The user and the squelch pause independently, and the writer runs only when neither does. If the
// user pauses, the squelch closes and then opens again, pausedByUser is still 1 and the writer
// stays paused.
void TK418Recorder::SetPaused(bool paused, bool bySquelch) {
  int32_t& flag = bySquelch ? pausedBySquelch : pausedByUser;
  // A repeated request ends here, so it does not restart the squelch timer and push back its
  // limit.
  if (flag == int32_t(paused)) return;
  flag = paused;
  if (bySquelch) {
    KillTimer(&squelchPauseTimer);
    // The limit is in seconds and is widened before the multiplication: 5,000,000 s is
    // 5,000,000,000 ms, more than 32 bits hold. A limit of 0 starts no timer.
    if (paused && squelchPauseLimit) squelchPauseTimer = StartTimer(uint64_t(squelchPauseLimit) * 1000);
  }
  if (!writer) return;
  if (!pausedByUser && !pausedBySquelch)
    writer->Resume();
  else
    writer->Pause();
}

// Does the actual stop and is meant for the GUI thread; others go through StopRecordingOnUIThread.
// Timers and limits are cleared even when nothing is open, so that they cannot act on a later
// recording.
void TK418Recorder::StopRecording() {
  KillTimer(&squelchPauseTimer);
  KillTimer(&limitTimer);
  ClearLimits();
  stopRequested = false;
  if (IsRemote()) {
    NetLink()->SendRecorderStop(1);
    if (gHostLink.hosted) WaitForRemoteRecording(false);
    ReportStateToHost();
    RaiseChange();
    return;
  }
  // A second stop ends here, so the network, the host and the listeners hear of each local stop
  // once.
  if (!writer || !writer->IsOpen()) return;
  writer->Close();
  // The writer stays paused until told otherwise: the next recording would
  // lose its blocks.
  if (pausedByUser || pausedBySquelch) writer->Resume();
  // Cleared together with the writer's pause. A flag left at 1 would make SetPaused ignore the
  // next request to pause.
  pausedByUser = pausedBySquelch = 0;
  if (kind == kAudio && NetLink()) NetLink()->SendClientRecording(Tag, false);
  // The host hears that a recording ended before it hears the new state.
  if (gHostLink.hosted) gHostLink.NotifyHost(kHostState, kHostRecordingStopped, 0);
  ReportStateToHost();
  RaiseChange();
}

void TK418Recorder::StopRecordingOnUIThread() {
  TK418window* window = owner ? owner->Window : nullptr;
  if (window) {
    // Code 0 is the stop in HandleUIRequest.
    window->CallOnUIThread(0, reinterpret_cast<LPARAM>(this));
  } else {
    // No main window (tests of the recorder alone): the recorder's own window.
    DWORD_PTR result;
    // Waits up to two seconds for the stop to be done. If that fails, the request is sent again
    // without waiting, so a busy GUI thread cannot hold the caller for good.
    if (!SendMessageTimeoutA(poster->GetHandle(), kRecorderRequest, 0, 0, SMTO_BLOCK, 2000, &result))
      SendNotifyMessageA(poster->GetHandle(), kRecorderRequest, 0, 0);
  }
}

void TK418Recorder::SetPausedOnUIThread(bool paused, bool bySquelch) {
  // The low byte is the operation, the second byte the pause state and the third the reason. A
  // pause by squelch is 0x10101, and a resume by the user is 1.
  const WPARAM code = 1 | (paused ? 0x100 : 0) | (bySquelch ? 0x10000 : 0);
  TK418window* window = owner ? owner->Window : nullptr;
  if (window) {
    window->CallOnUIThread(code, reinterpret_cast<LPARAM>(this));
  } else {
    DWORD_PTR result;
    if (!SendMessageTimeoutA(poster->GetHandle(), kRecorderRequest, code, 0, SMTO_BLOCK, 2000, &result))
      SendNotifyMessageA(poster->GetHandle(), kRecorderRequest, code, 0);
  }
}

void TK418Recorder::HandleUIRequest(WPARAM code, TK418Recorder* recorder) {
  // The request may arrive after its recorder was destroyed, so the pointer is looked up in the
  // list before it is used.
  if (!recorder || gRecorders.IndexOf(recorder) < 0) return;
  switch (code & 0xFF) {
    case 0:
      recorder->StopRecording();
      break;
    case 1:
      // The shift binds tighter than the mask: 0x10101 gives 1 for the pause and 1 for the
      // squelch.
      recorder->SetPaused((code >> 8 & 0xFF) != 0, (code >> 16 & 0xFF) != 0);
      break;
    default:
      break;
  }
}

bool TK418Recorder::StartScheduledRecording(const TK418TuneRequest* request, bool audio) {
  if (!request) return false;
  // Any program may send the request: a name that fills its field without
  // a terminator is no usable name.
  const size_t length = strnlen(request->FileName, sizeof request->FileName);
  if (length == sizeof request->FileName) return false;
  TmyString name(request->FileName, unsigned(length));
  // Audio is recorded locally even with the link up, so its path stays whole.
  if (!audio && NetLink() && NetLink()->IsClientLinkUp()) {
    // The server records into its own folder: only the file's own name goes.
    int cut = name.FindLastChar('\\', name.GetLength());
    // The slash is tried only when there is no backslash: "C:\rec\a.rxw" and "rec/a.rxw" both
    // leave "a.rxw".
    if (cut < 0) cut = name.FindLastChar('/', name.GetLength());
    if (cut >= 0) name = name.SubString(unsigned(cut + 1), name.GetLength());
  }
  // Tested after the cut, because a path that ends in a separator leaves nothing.
  if (name.GetLength() == 0) return false;
  // The request's choices are written into the owner's settings and stay there after this
  // recording.
  TK418RecorderSettings* record = audio ? &owner->AudioRecording : &owner->DDCRecording;
  if (audio) squelchPauseLimit = request->SquelchPauseTime;
  // Gives overwrite or increment, never the question, since a scheduled start may find nobody to
  // answer it.
  record->RecAction = request->Increment == 0 ? 1 : 2;
  record->SplitLarge = request->Split != 0;
  // Widened before multiplying: 5,000,000 KB is 5,120,000,000 bytes, more than 32 bits hold.
  sizeLimit = uint64_t(request->SizeLimitKB) * 1024;
  timeLimit = request->TimeLimit;
  record->StoreFreq = (request->RecordingFlags & 3) != 0;
  if (!StartRecording(name)) {
    // Otherwise the limits of a start that failed would apply to the next recording.
    ClearLimits();
    return false;
  }
  // Limits are polled, not exact: a recording can run past one by up to a timer period. Zero means
  // no limit, and with both at zero no polling is needed.
  if (sizeLimit || timeLimit) limitTimer = StartTimer(kLimitPeriod);
  return true;
}

void TK418Recorder::ClearLimits() {
  squelchPauseLimit = 0;
  sizeLimit = 0;
  timeLimit = 0;
}

UINT_PTR TK418Recorder::StartTimer(uint64_t milliseconds) {
  // Clamped before the narrowing, as a larger value would wrap to a much shorter time.
  const UINT ms = UINT(milliseconds > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM : milliseconds);
  return gTimerSeam.set ? gTimerSeam.set(ms) : SystemSetTimer(ms);
}

void TK418Recorder::KillTimer(UINT_PTR* timer) {
  // Zero stands for no timer, so killing twice does nothing. The field is cleared below so that
  // DispatchTimer cannot match an id that is no longer in use.
  if (!*timer) return;
  if (gTimerSeam.kill)
    gTimerSeam.kill(*timer);
  else
    SystemKillTimer(*timer);
  *timer = 0;
}

void TK418Recorder::DispatchTimer(UINT_PTR id) {
  for (int i = 0; i < gRecorders.GetCount(); ++i) {
    auto* r = static_cast<TK418Recorder*>(gRecorders.GetItem(i));
    // A recorder without a timer holds 0, so an id of 0 would match the first idle one.
    if (id == 0) continue;
    if (r->squelchPauseTimer == id) {
      // Paused by squelch for the whole limit.
      r->StopRecordingOnUIThread();
      return;
    }
    if (r->limitTimer == id) {
      // The loop ends after a match, because handling it may stop the recording and run listeners
      // that change the list.
      r->CheckLimits();
      return;
    }
  }
}

void TK418Recorder::CheckLimits() {
  // recordedTime counts 100 ns units and the division drops the rest: 599,999,999 is still 59 s,
  // and 600,000,000 reaches a limit of 60.
  if ((sizeLimit && recordedBytes >= sizeLimit) || (timeLimit && recordedTime / 10000000 >= timeLimit))
    StopRecordingOnUIThread();
}

bool TK418Recorder::IsRecording() {
  // In remoteState bit 1 is recording, bit 2 playing and bit 4 paused. While it is 0, the local
  // writer or player gives the answer.
  if (kind == kDDC && remoteState && IsRemote()) return (remoteState & 1) != 0;
  return writer && writer->IsOpen();
}

bool TK418Recorder::IsRecordingPaused(bool bySquelch) {
  // The server reports a single paused bit, so the reason asked for makes no difference here.
  if (kind == kDDC && remoteState && IsRemote()) return (remoteState & 4) != 0;
  return (bySquelch ? pausedBySquelch : pausedByUser) != 0;
}

TmyString TK418Recorder::GetFileName() {
  fileNameLock.Enter();
  // Copied under the lock, since a library notification may replace the name from another thread.
  TmyString copy = fileName;
  fileNameLock.Leave();
  return copy;
}

void TK418Recorder::SetFileName(const wchar_t* name) {
  // Null keeps the present name.
  if (!name) return;
  TmyString narrow(name, CP_ACP, -1);
  fileNameLock.Enter();
  fileName = narrow;
  fileNameLock.Leave();
}

void TK418Recorder::RaiseChange() { OnChange.Invoke(this); }

void TK418Recorder::ReportStateToHost() {
  if (gHostLink.hosted && owner && owner->Window) owner->Window->ReportStateToHost();
}

void TK418Recorder::WaitForRemoteRecording(bool recording) {
  TK418window* window = owner ? owner->Window : nullptr;
  // Messages are handled during the wait, so the window is marked busy until it ends; the count
  // must be lowered again on the way out.
  if (window) window->SetBusyCount(window->GetBusyCount() + 1);
  // Ten rounds of at most 100 ms, so about a second at the longest. Input ends a round early, and
  // the wait may then give up sooner.
  for (int i = 0; i < 10 && ((remoteState & 1) != 0) != recording; ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    // Lets the GUI thread go on working, so that the server's new state can be taken in while this
    // waits.
    gApplication.ProcessMessages(nullptr);
  }
  if (window) window->LowerBusyCount();
}

// ---- playback ----------------------------------------------------------------

bool TK418Recorder::IsPlaying() {
  if (kind == kDDC && remoteState && IsRemote()) return (remoteState & 2) != 0;
  playbackLock.Enter();
  // A paused playback still counts as playing, because the player exists until its stop is
  // notified.
  const bool playing = player != nullptr;
  playbackLock.Leave();
  return playing;
}

bool TK418Recorder::IsPlaybackPaused() {
  if (kind == kDDC && remoteState && IsRemote()) return (remoteState & 4) != 0;
  return playbackPaused != 0;
}

// A probe lists the recordings in the file, those that suit this recorder are selected, and a
// player is given the probe and the selection. Each failure before the player is published
// releases what was made so far.
bool TK418Recorder::StartPlayback(TmyString name) {
  if (IsPlaying()) StopPlayback();
  playbackTimeStamp = 0;
  std::memset(owner->LevelCorrection, 0, sizeof owner->LevelCorrection);
  TraceDebug(this, 0, "Start playback %s", name.GetText());
  if (IsRemote()) {
    // Zeroed so that the server's first report with a real rate counts as a format change and
    // reaches the listeners.
    playbackSampleRate = playbackBits = 0;
    NetLink()->SendPlaybackStart(name);
    OnPlaybackStarted.Invoke(this);
    return true;
  }
  wchar_t wide[kMaxWideName];
  if (!gVmqWaveCreateInstance || !ToWideName(name, wide)) return false;
  void* madeProbe = nullptr;
  void* madePlayer = nullptr;
  if (!gVmqWaveCreateInstance(VMQWAVE_ID_FILE_INFO, &madeProbe) || !madeProbe) return false;
  auto* probe = static_cast<IVmqWaveFileInfo*>(madeProbe);
  if (!gVmqWaveCreateInstance(VMQWAVE_ID_PLAYER, &madePlayer) || !madePlayer) {
    probe->Release();
    return false;
  }
  auto* p = static_cast<IVmqWavePlayer*>(madePlayer);
  fileNameLock.Enter();
  fileName = name;
  fileNameLock.Leave();
  uint32_t count = 0;
  // An unreadable file counts as one without recordings and fails below, where both objects are
  // released.
  if (!probe->Open(wide, 1) || !probe->GetCount(&count)) count = 0;
  TmyList selected;  // indexes, as pointers
  uint64_t lastLength = 0;
  for (uint32_t i = 0; i < count; ++i) {
    VmqWaveInfo info;
    if (!probe->GetInfo(i, &info)) continue;
    uint64_t word, length;
    // The fields lie at odd offsets in the record, so they are copied out bytewise and not read
    // through a cast pointer.
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&info) + 1, 8);
    std::memcpy(&length, reinterpret_cast<const uint8_t*>(&info) + 29, 8);
    lastLength = length;
    // The rate sits in bits 12 to 41 and the kind in bits 2 to 5. For 48000 and kind 1 these parts
    // make 196,608,004, which gives 48000 and 1 again.
    const uint32_t rate = uint32_t(word >> 12) & 0x3FFFFFFF;
    const int32_t recordingKind = int32_t(word >> 2) & 0xF;
    bool fits = false;
    if (kind == kAudio) {
      // Audio must have exactly the rate set by SetFormat, while DDC recordings may have any
      // nonzero rate in the owner's list.
      fits = rate == sampleRate;
    } else {
      for (int t = 0; t < owner->DDCSampleRates.GetCount() && !fits; ++t)
        fits = uint32_t(owner->DDCSampleRates.GetValue(t)) == rate && rate != 0;
    }
    // The index itself is stored in the pointer's place. These list items point to nothing and
    // must not be dereferenced.
    if (fits && recordingKind == kind) selected.Insert(reinterpret_cast<void*>(uintptr_t(i)), unsigned(-1));
  }
  // The length logged is that of the last recording that could be read, not the sum.
  TraceDebug(this, 0, "%d recordings processed, lastlength=%u secs", int(count), unsigned(lastLength / 10000000));
  const int n = selected.GetCount();
  uint32_t* indexes = n ? new uint32_t[size_t(n)] : nullptr;
  for (int i = 0; i < n; ++i) indexes[i] = uint32_t(reinterpret_cast<uintptr_t>(selected.GetItem(i)));
  if (n == 0 || !p->SetCallback(this) || !p->SetSource(probe) || !p->Select(indexes, uint32_t(n))) {
    delete[] indexes;
    p->Release();
    probe->Release();
    return false;
  }
  delete[] indexes;
  p->SetOption(settings->LoopPlayback);
  probe->Release();
  playbackFrequency = 0;
  playbackPaused = 0;
  TraceDebug(this, 0, "Playback started, length=%u secs", unsigned(p->GetLength() / 10000000));
  playbackLock.Enter();
  // Published before the listeners are told, so that IsPlaying and GetSamples already work inside
  // their handlers.
  player = p;
  playbackLock.Leave();
  OnPlaybackStarted.Invoke(this);
  playbackLock.Enter();
  // A listener may have stopped the playback or started another in its handler. Start is called
  // only if this player is still the current one, and the extra reference keeps it alive through
  // the call even if it stops at once.
  const bool still = player == p;
  if (still) p->AddRef();
  playbackLock.Leave();
  if (still) {
    const BOOL started = p->Start(0, 0);
    if (!started) {
      // Nothing will play (a file gone since the probe): as if it had ended.
      TraceDebug(this, 0, "Player not started, err=%d", int(GetLastError()));
      p->Release();
      StopPlayback();
      playbackLock.Enter();
      // Normally notification 3 has cleared the field by now. If none came, the player is taken
      // out here, so that it is released either way and not twice.
      IVmqWavePlayer* left = player == p ? p : nullptr;
      if (left) player = nullptr;
      playbackLock.Leave();
      if (left) ReleasePlayer(left);
      FinishStop();
      return false;
    }
    playbackLength = p->GetLength();
    p->Release();
  }
  playbackPosition = 0;
  RaiseChange();
  TraceDebug(this, 0, "Playback start finished");
  return true;
}

// Pulled by a stream thread. The lock is held across Read so that the player cannot be retired and
// released in the middle of it.
bool TK418Recorder::GetSamples(void* buffer, uint32_t count, uint32_t) {
  playbackLock.Enter();
  if (!player) {
    playbackLock.Leave();
    TraceDebug(this, 0, "No player, GetSamples failed");
    return false;
  }
  uint32_t read = 0, flags = 0;
  if (!player->Read(buffer, count, 0, &read, &flags)) {
    // Saved before the lock is left and the trace runs, as either could change the last error.
    const int error = int(GetLastError());
    playbackLock.Leave();
    TraceDebug(this, 0, "Player reading failed, err=%d, GetSamples failed", error);
    return false;
  }
  bool retune = false;
  if (kind == kDDC) {
    uint64_t f = 0;
    // Only a frequency that differs from the last one counts, so blocks that repeat it cause no
    // retune.
    if ((flags & 2) && player->GetMetadata(1, &f, 8) && f != playbackFrequency) {
      const uint64_t p = playbackFrequency;
      const uint64_t h = playbackSampleRate / 2;
      // Subtracts the smaller value from the larger, because the unsigned difference would wrap
      // otherwise.
      const uint64_t distance = f > p ? f - p : p - f;
      // The playback frequency moves at once; the DDC follows on the GUI
      // thread (the panel's tuning is not for this thread).
      playbackFrequency = f;
      retuneFrequency = f;
      // A jump of up to half the sample rate moves the DDC, a longer one centres it. At a rate of
      // 2,000,000, going from 100,000,000 to 100,900,000 moves, and going to 102,000,000 centres.
      retuneKind = distance <= h ? kRetuneMoveDDC : kRetuneCentre;
      retune = true;
    }
    uint64_t stamp = 0;
    if ((flags & 1) && player->GetMetadata(0, &stamp, 8))
      playbackTimeStamp = uint32_t(TmyDateTime(int64_t(stamp)).GetSecondsSince2000());
  }
  // This is how a loop setting changed during playback reaches the player, at the next block.
  if (player->GetOption() != settings->LoopPlayback) player->SetOption(settings->LoopPlayback);
  playbackLock.Leave();
  if (retune) PostToGui(kPlaybackRetune);
  RaiseChange();
  return true;
}

void TK418Recorder::PausePlayback(bool paused) {
  // Sets the flag and tells the listeners; the player itself gets no call from here.
  playbackPaused = paused;
  OnPlaybackPaused.Invoke(this, paused);
  RaiseChange();
}

void TK418Recorder::StopPlayback() {
  if (IsRemote()) {
    NetLink()->SendRecorderStop(0);
    return;
  }
  playbackLock.Enter();
  IVmqWavePlayer* p = player;
  // Notification 3 makes the player releasable on the GUI thread, so this reference must hold it
  // until Stop has returned.
  if (p) p->AddRef();
  playbackLock.Leave();
  if (!p) return;
  TraceDebug(this, 0, "StopPlayback");
  // Stop returns once notification 3 was delivered; the lock is free
  // meanwhile, so the notification can take it.
  p->Stop();
  TraceDebug(this, 0, "Playback stopped");
  p->Release();
  // Tells the listeners before this method returns. The message posted by the notification then
  // finds nothing pending and does nothing.
  FinishStop();
}

void TK418Recorder::SetPlaybackPosition(uint64_t position) {
  playbackLock.Enter();
  if (player) player->SetPosition(position);
  playbackLock.Leave();
  RaiseChange();
}

void TK418Recorder::UpdatePlaybackPosition() {
  // On a remote link the position and length come from SetRemotePlaybackState and must not be
  // replaced here.
  if (IsRemote()) return;
  playbackLock.Enter();
  if (player) {
    playbackPosition = player->GetPosition();
    playbackLength = player->GetLength();
  }
  playbackLock.Leave();
}

void TK418Recorder::SetLoopPlayback(bool loop) { settings->LoopPlayback = loop; }

void TK418Recorder::SetPreBuffer(uint32_t milliseconds) {
  settings->PreBuffer = int32_t(milliseconds);
  if (writer) writer->SetPreBuffer(milliseconds / 100);
}

void TK418Recorder::ReleasePlayer(IVmqWavePlayer* p) {
  // Detached first, so that no notification reaches the recorder from a player it has given up.
  p->SetCallback(nullptr);
  p->Release();
}

// Posted, not sent: the GUI thread may be inside the player's Stop waiting for a notification to
// return, and a notification that waited for the GUI thread could block both.
void TK418Recorder::PostToGui(UINT message) { PostMessageA(poster->GetHandle(), message, 0, 0); }

void TK418Recorder::FinishStop() {
  // Must be as large as retired, since the copy below takes its size from here.
  IVmqWavePlayer* done[4];
  playbackLock.Enter();
  // The flag and the retired players are taken and cleared in one locked step. However many
  // callers arrive, each player is released once and each stop is announced once.
  const bool stopped = stopPending;
  stopPending = false;
  std::memcpy(done, retired, sizeof done);
  std::memset(retired, 0, sizeof retired);
  playbackLock.Leave();
  for (IVmqWavePlayer* p : done)
    if (p) ReleasePlayer(p);
  if (!stopped) return;
  // The listeners run with the lock free, so they may call back into the recorder. The correction
  // event follows because the stop zeroed the owner's table.
  RaiseChange();
  OnPlaybackStopped.Invoke(this);
  OnPlaybackCorrection.Invoke(this);
}

void TK418Recorder::DoOnPosted(UINT message, WPARAM) {
  switch (message) {
    case kPlaybackStopped:
      FinishStop();
      break;
    case kPlaybackFormat:
      OnPlaybackFormat.Invoke(this, playbackSampleRate, 32);
      break;
    case kPlaybackCorrection:
      OnPlaybackCorrection.Invoke(this);
      break;
    case kPlaybackRetune: {
      playbackLock.Enter();
      const uint64_t f = retuneFrequency;
      const int how = retuneKind;
      // Marks the change as taken. If two were posted before the GUI thread got here, the first
      // message delivers the newest frequency and the second does nothing.
      retuneKind = -1;
      playbackLock.Leave();
      if (how >= 0) OnRetune.Invoke(this, f, how);
      break;
    }
    default:
      break;
  }
}

// ---- the library's notifications ---------------------------------------------

void TK418Recorder::Notify(IVmqWaveFileWriter*, int32_t code, void* p1, void* p2) {
  switch (code) {
    case 1:
      TraceDebug(this, 0, "Writer error=%d,params=%d,%d", writer ? int(writer->GetError()) : 0,
                 int(reinterpret_cast<intptr_t>(p1)), int(reinterpret_cast<intptr_t>(p2)));
      break;
    case 8:
      SetFileName(static_cast<const wchar_t*>(p1));
      RaiseChange();
      break;
    case 10:
      // Either pointer may be null, and that total then keeps its last value.
      if (p1) recordedBytes = *static_cast<const uint64_t*>(p1);
      if (p2) recordedTime = *static_cast<const uint64_t*>(p2);
      break;
    case 11:
      // Asked inside the writer's Open, which the GUI thread runs and which
      // delivers sent messages while it waits: the question is the GUI's.
      if (p1) SendMessageA(poster->GetHandle(), kAskOverwrite, 0, reinterpret_cast<LPARAM>(p1));
      break;
    case 15:
      if (writer) writerBufferState = writer->GetBufferState();
      RaiseChange();
      break;
    default:
      break;
  }
}

void TK418Recorder::Notify(IVmqWavePlayer* from, int32_t code, uintptr_t p1, void* p2) {
  switch (code) {
    case 3: {
      TraceDebug(this, 0, "VMQWAVE has sent STOP notification");
      playbackLock.Enter();
      // A stop from a player that is no longer current must not clear its successor, and one
      // already taken by the destructor must not be retired here.
      if (player == from && from) {
        // Released on the GUI thread once this notification has returned.
        player = nullptr;
        for (IVmqWavePlayer*& slot : retired)
          if (!slot) {
            slot = from;
            break;
          }
      }
      playbackPaused = 0;
      playbackFrequency = 0;
      std::memset(owner->LevelCorrection, 0, sizeof owner->LevelCorrection);
      // Set in the same locked step that retires the player, so FinishStop sees both or neither.
      stopPending = true;
      playbackLock.Leave();
      PostToGui(kPlaybackStopped);
      break;
    }
    case 8:
      SetFileName(reinterpret_cast<const wchar_t*>(p1));
      RaiseChange();
      break;
    case 16: {
      // The player asks which sample type to deliver, and the answer is written through p2: 32-bit
      // floats for audio, 32-bit integers for DDC.
      auto* description = static_cast<VmqSampleType*>(p2);
      if (description) {
        description->FloatSamples = kind == kAudio ? 1 : 0;
        description->BitsPerSample = 32;
      }
      if (kind == kDDC) playbackBits = 32;
      uint64_t word = 0;
      // The same packed word as in StartPlayback, again at offset 1. Without it the rate becomes
      // 0.
      if (p1) std::memcpy(&word, reinterpret_cast<const uint8_t*>(p1) + 1, 8);
      playbackSampleRate = uint32_t(word >> 12) & 0x3FFFFFFF;
      // Index 0 also stands for a rate that is not in the list.
      int32_t type = 0;
      for (int t = 0; t < owner->DDCSampleRates.GetCount(); ++t)
        if (uint32_t(owner->DDCSampleRates.GetValue(t)) == playbackSampleRate) {
          type = t;
          break;
        }
      owner->PlaybackDDCType = type;
      PostToGui(kPlaybackFormat);
      break;
    }
    case 17:
      // For this code p1 is a set of flags, not a pointer.
      if (p1 & 4) {
        playbackLock.Enter();
        // Read only from the current player and under the lock, so a late notification cannot
        // bring back corrections that a stop has just zeroed.
        if (player == from && from) from->GetMetadata(2, owner->LevelCorrection, sizeof owner->LevelCorrection);
        playbackLock.Leave();
        PostToGui(kPlaybackCorrection);
      }
      break;
    default:
      break;
  }
}

// ---- network mirror -------------------------------------------------------------

void TK418Recorder::SetRemoteRecordingState(uint32_t state, uint64_t bytes, uint64_t time, TmyString name,
                                            uint32_t preBuffer, uint32_t flags) {
  recordedBytes = bytes;
  recordedTime = time;
  // The state is swapped before the report, so the host is told the new one, and only when it
  // changed. The same field ends the wait in WaitForRemoteRecording.
  const uint32_t before = remoteState.exchange(state);
  if (before != state && gHostLink.hosted) ReportStateToHost();
  settings->PreBuffer = int32_t(preBuffer);
  fileNameLock.Enter();
  fileName = name;
  fileNameLock.Leave();
  openFlags = flags;
  RaiseChange();
}

void TK418Recorder::SetRemotePlaybackState(uint32_t state, uint64_t length, uint64_t position, uint32_t rate,
                                           uint32_t bits, TmyString name, uint32_t timeStamp, uint64_t frequency) {
  playbackLength = length;
  playbackPosition = position;
  // Compared before the fields are overwritten; the listeners are told further down, when name and
  // state are current too.
  const bool formatChanged = rate != playbackSampleRate || bits != playbackBits;
  playbackSampleRate = rate;
  playbackBits = bits;
  fileNameLock.Enter();
  fileName = name;
  fileNameLock.Leave();
  const uint32_t before = remoteState.exchange(state);
  if (before != state && gHostLink.hosted) ReportStateToHost();
  playbackTimeStamp = timeStamp;
  if (formatChanged) OnPlaybackFormat.Invoke(this, rate, bits);
  if (frequency != playbackFrequency) {
    playbackFrequency = frequency;
    // With a state of 0 the frequency is only remembered and nothing is retuned.
    if (state != 0) OnRetune.Invoke(this, frequency, kRetuneActiveChannel);
  }
  RaiseChange();
}

void TK418Recorder::SetRemoteSettings(int loop, uint32_t preBuffer, int storeFreq, int recAction, int splitLarge) {
  // These two go through the setters, so the local writer also gets the new pre-buffer; the other
  // settings are read when a recording starts.
  SetLoopPlayback(loop != 0);
  SetPreBuffer(preBuffer);
  settings->StoreFreq = storeFreq;
  settings->RecAction = recAction;
  settings->SplitLarge = splitLarge;
  // A program that itself serves clients passes the new options on to them.
  if (NetLink() && NetLink()->IsServing())
    NetLink()->SendRecorderOptions(false, loop, preBuffer, storeFreq, recAction, splitLarge);
  RaiseChange();
}
