// TK418Recorder: records one sample stream (the DDC1 stream or a channel's
// final audio) to files through the wave library's writer and plays
// recordings back through its probe and player; it adds the naming rules,
// the per-block metadata, pauses, limits, the retune during DDC playback,
// the hand-over of stop and pause requests to the GUI thread and the mirror
// of a network server's DDC recorder.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "k418tunerequest.h"
#include "k418windowdata.h"
#include "mylocks.h"
#include "myobject.h"
#include "myevent.h"
#include "mystring.h"
#include "vmqwave.h"

class TmyStringList;
class TK418RecorderPoster;

// What the network option does for the recorders and their strips. The
// network option installs one (SetRecorderNetLink); without it every
// recorder takes its local paths and nothing is sent.
class TK418RecorderNetLink {
public:
  virtual ~TK418RecorderNetLink() = default;
  // Connected to a server as its client, the link initialised.
  virtual bool IsClientLinkUp() = 0;
  // This instance serves network clients and has at least one.
  virtual bool IsServing() = 0;
  // Client to server: the tuning state and the request to record.
  virtual void SendRecordStart(const TmyString& fileName) = 0;
  // Client to server: 1 stops the recording, 0 the playback.
  virtual void SendRecorderStop(uint32_t value) = 0;
  virtual void SendPlaybackStart(const TmyString& fileName) = 0;
  virtual void SendRecorderPause(bool paused, bool recording) = 0;
  virtual void SendPlaybackPosition(uint64_t position) = 0;
  // Client to server: this channel's audio recorder records (or stopped).
  virtual void SendClientRecording(int channel, bool recording) = 0;
  // The five options; toServer: the client's request, else the server's
  // copy to every client.
  virtual void SendRecorderOptions(bool toServer, int loop, uint32_t preBuffer, int storeFreq, int recAction,
                                   int splitLarge) = 0;
  // Server to every client: the DDC recorder's state.
  virtual void SendRecordingStatus(uint32_t state, uint64_t bytes, uint64_t time, const TmyString& fileName,
                                   uint32_t preBuffer, uint32_t openFlags) = 0;
  virtual void SendPlaybackStatus(uint32_t state, uint64_t position, uint64_t length, uint32_t rate, uint32_t bits,
                                  const TmyString& fileName, uint32_t timeStamp, uint64_t frequency) = 0;
  // Client: the server's recording list into list; false when it cannot be had.
  virtual bool RequestRecordingList(TmyStringList* list) = 0;
};
void SetRecorderNetLink(TK418RecorderNetLink* link);
TK418RecorderNetLink* GetRecorderNetLink();
// The link set above when there is one (it serves every recorder: the
// tests' stand-ins), else the link of the window that owner belongs to.
TK418RecorderNetLink* GetRecorderNetLink(const TK418windowData* owner);

// The active channel's values an audio recorder stores before each block;
// the receiver panel fills them (OnChannelItems, on the stream's thread).
struct TK418RecorderChannelItems {
  uint64_t Frequency = 0;
  uint8_t Mode = 0;
  float Level = 0.0f;  // dBm
};

// How the receiver follows a played DDC file's frequency (OnRetune, GUI
// thread): move the DDC centre keeping the other channels' frequencies
// (TK418Panel::TuneDDC(f, false)); centre the DDC on f with the active
// channel reset to it; or tune the active channel (a server's playback).
enum TK418RetuneKind : int { kRetuneMoveDDC = 0, kRetuneCentre = 1, kRetuneActiveChannel = 2 };

// The recorders' timers are thread timers of the GUI thread; tests replace
// them to see the periods and fire them by hand (TK418Recorder::DispatchTimer).
struct TK418RecorderTimerSeam {
  UINT_PTR (*set)(UINT milliseconds) = nullptr;
  void (*kill)(UINT_PTR id) = nullptr;
};
void SetRecorderTimerSeam(const TK418RecorderTimerSeam* seam);  // null: the system's

class TK418Recorder : public TmyObject, public IVmqWaveFileWriterCallback, public IVmqWavePlayerCallback {
public:
  enum : int32_t { kAudio = 1, kDDC = 2 };
  // The open flags are the library's VMQ_OPEN_* bits.
  // The widest name the writer and the probe are given, in UTF-16 units
  // with the terminator; a longer one is refused, never cut.
  static constexpr int kMaxWideName = 520;
  static constexpr uint32_t kLimitPeriod = 333;  // ms between limit checks
  static constexpr DWORD kNotifyPeriod = 300;    // ms between a stream's change events

  // Runs on the GUI thread (its hidden window and timers belong to it).
  // The fourth value is not used.
  TK418Recorder(TK418windowData* owner, TK418RecorderSettings* settings, int32_t kind, int32_t unused = 0);
  ~TK418Recorder() override;

  void SetFormat(uint32_t rate, uint32_t bits, uint32_t sampleType);
  // The format word and the sample description as given to the writer.
  static uint64_t FormatWord(int32_t kind, uint32_t bits, uint32_t rate);

  // ---- recording ----
  // GUI thread (the overwrite question runs inside the writer's Open). A
  // start made while this recorder's own start still runs (from the
  // question's message loop) is refused: the writer is busy with the first.
  bool StartRecording(TmyString fileName);
  // True while StartRecording waits in the writer's Open.
  bool IsStarting() const { return starting; }
  // Whose OnFileExists answers this recorder's question: its own handler,
  // else that of another recorder of its kind and window; null for none.
  TK418Recorder* Asker();
  // The name and open flags a recording of fileName gets (extension rules).
  TmyString RecordingName(const TmyString& fileName, uint32_t* flags) const;
  // Stream thread: one block (count points); no allocation of its own.
  void WriteSamples(const void* samples, uint32_t count);
  void SetPaused(bool paused, bool bySquelch);  // GUI thread
  void StopRecording();                         // GUI thread
  // Any thread: message 2024 to the main window (sent, 2000 ms limit).
  void StopRecordingOnUIThread();
  void SetPausedOnUIThread(bool paused, bool bySquelch);
  // Message 2024's handler: byte 0 the request (0 stop, 1 pause), byte 1
  // paused, byte 2 by squelch; other requests are ignored.
  static void HandleUIRequest(WPARAM code, TK418Recorder* recorder);
  bool StartScheduledRecording(const TK418TuneRequest* request, bool audio);

  bool IsRecording();
  bool IsRecordingPaused(bool bySquelch);
  uint64_t GetRecordedSize() const { return recordedBytes; }
  uint64_t GetRecordedTime() const { return recordedTime; }
  uint32_t GetOpenFlags() const { return openFlags; }
  uint32_t GetWriterBufferState() const { return writerBufferState; }
  TmyString GetFileName();
  uint32_t GetSampleRate() const { return sampleRate; }
  uint32_t GetSampleFormat() const { return sampleBits; }
  TK418RecorderSettings* GetSettings() const { return settings; }
  int32_t GetKind() const { return kind; }
  uint64_t GetSizeLimit() const { return sizeLimit; }
  uint32_t GetTimeLimit() const { return timeLimit; }
  uint32_t GetSquelchPauseLimit() const { return squelchPauseLimit; }
  UINT_PTR GetLimitTimer() const { return limitTimer; }
  UINT_PTR GetSquelchPauseTimer() const { return squelchPauseTimer; }
  // The timer procedure's work: the first recorder owning the timer id.
  static void DispatchTimer(UINT_PTR id);

  // ---- playback ----
  bool StartPlayback(TmyString fileName);
  // Playback thread: fills count points; false without a player or when
  // the player cannot read (the end of the material).
  bool GetSamples(void* buffer, uint32_t count, uint32_t sampleType);
  void PausePlayback(bool paused);
  void StopPlayback();
  void SetPlaybackPosition(uint64_t position);
  void UpdatePlaybackPosition();
  void SetLoopPlayback(bool loop);
  void SetPreBuffer(uint32_t milliseconds);
  bool IsPlaying();
  bool IsPlaybackPaused();
  uint64_t GetPlaybackLength() const { return playbackLength; }
  uint64_t GetPlaybackPosition() const { return playbackPosition; }
  uint64_t GetPlaybackFrequency() const { return playbackFrequency; }
  uint32_t GetPlaybackTime() const { return playbackTimeStamp; }
  uint32_t GetPlaybackSampleRate() const { return playbackSampleRate; }
  uint32_t GetPlaybackBits() const { return playbackBits; }
  void Lock() { playbackLock.Enter(); }
  void Unlock() { playbackLock.Leave(); }

  // ---- network mirror (a client's DDC recorder) ----
  void SetRemoteRecordingState(uint32_t state, uint64_t bytes, uint64_t time, TmyString fileName, uint32_t preBuffer,
                               uint32_t flags);
  void SetRemotePlaybackState(uint32_t state, uint64_t length, uint64_t position, uint32_t rate, uint32_t bits,
                              TmyString fileName, uint32_t timeStamp, uint64_t frequency);
  void SetRemoteSettings(int loop, uint32_t preBuffer, int storeFreq, int recAction, int splitLarge);
  uint32_t GetRemoteState() const { return remoteState; }
  // The DDC recorder of a client whose link is up: commands go to the server.
  bool IsRemote();

  // The library's notifications (its threads).
  void Notify(IVmqWaveFileWriter* writer, int32_t code, void* p1, void* p2) override;
  void Notify(IVmqWavePlayer* player, int32_t code, uintptr_t p1, void* p2) override;
  // The hidden window's messages, on the GUI thread.
  void DoOnPosted(UINT message, WPARAM wParam);

  // Events. OnChange may come from any thread; the playback events and
  // OnRetune are raised on the GUI thread.
  TmyEvent<void(TK418Recorder* sender)> OnChange;
  TmyEvent<void(TK418Recorder* sender)> OnPlaybackStarted;
  // Raised inside the writer's Open; the handler writes its answer (1
  // overwrite, 0 not) into the first 32-bit word of result.
  TmyEvent<void(TK418Recorder* sender, TmyString fileName, void* result)> OnFileExists;
  TmyEvent<void(TK418Recorder* sender, uint32_t rate, uint32_t bits)> OnPlaybackFormat;
  TmyEvent<void(TK418Recorder* sender)> OnPlaybackCorrection;
  TmyEvent<void(TK418Recorder* sender)> OnPlaybackStopped;
  TmyEvent<void(TK418Recorder* sender, bool paused)> OnPlaybackPaused;
  TmyEvent<void(TK418Recorder* sender, uint32_t value)> OnReserved;  // nothing raises it
  // Stream thread, before each block of an audio recorder.
  TmyEvent<void(TK418Recorder* sender, TK418RecorderChannelItems* items)> OnChannelItems;
  TmyEvent<void(TK418Recorder* sender, uint64_t frequency, int kind)> OnRetune;
  // GUI thread: a local recording has just been opened (before
  // StartRecording returns), so its strip knows it from that moment on.
  TmyEvent<void(TK418Recorder* sender)> OnRecordingStarted;

private:
  // The network link of this recorder's window.
  TK418RecorderNetLink* NetLink() const { return GetRecorderNetLink(owner); }
  void SetMetadata();
  void RaiseChange();
  void KillTimer(UINT_PTR* timer);
  UINT_PTR StartTimer(uint64_t milliseconds);
  void CheckLimits();
  void ClearLimits();
  void ReportStateToHost();
  // Under the main window's busy count: up to 10 waits of 100 ms with the
  // messages pumped, until the server's state shows recording (or not).
  void WaitForRemoteRecording(bool recording);
  void ReleasePlayer(IVmqWavePlayer* p);
  // The GUI thread's half of notification 3 (also run by StopPlayback).
  void FinishStop();
  void SetFileName(const wchar_t* name);
  bool ToWideName(const TmyString& name, wchar_t* wide);
  void PostToGui(UINT message);

  IVmqWaveFileWriter* writer = nullptr;
  uint32_t openFlags = 0;
  IVmqWavePlayer* player = nullptr;  // guarded by playbackLock
  // Guards player, the retired player, the retune request and every call on
  // the player. Never held while waiting on the player's thread.
  TmyCriticalSection playbackLock{"Playback"};
  int32_t kind;
  uint32_t sampleRate = 0;
  uint32_t sampleBits = 0;
  uint32_t sampleType = 0;
  std::atomic<uint64_t> recordedBytes{0};
  std::atomic<uint64_t> recordedTime{0};  // 100 ns
  uint64_t playbackLength = 0;            // 100 ns
  uint64_t playbackPosition = 0;
  uint32_t playbackSampleRate = 0;
  uint32_t playbackBits = 0;
  TmyString fileName;                         // guarded by fileNameLock
  TmyCriticalSection fileNameLock{"Recorder FileName"};
  std::atomic<uint32_t> writerBufferState{0};
  std::atomic<uint64_t> playbackFrequency{0};
  int32_t pausedByUser = 0;
  int32_t pausedBySquelch = 0;
  int32_t playbackPaused = 0;
  std::atomic<uint32_t> playbackTimeStamp{0};
  TK418RecorderSettings* settings;
  TK418windowData* owner;
  std::atomic<DWORD> lastNotifyTick{0};
  uint32_t squelchPauseLimit = 0;
  UINT_PTR squelchPauseTimer = 0;
  UINT_PTR limitTimer = 0;
  uint64_t sizeLimit = 0;
  uint32_t timeLimit = 0;
  std::atomic<uint32_t> remoteState{0};

  bool starting = false;  // GUI thread: inside the writer's Open
  // A writer error asks the GUI thread once to stop, not once per block.
  std::atomic<bool> stopRequested{false};
  // Players whose notification 3 came: released on the GUI thread after it
  // returned (guarded by playbackLock).
  IVmqWavePlayer* retired[4] = {};
  bool stopPending = false;        // guarded by playbackLock
  uint64_t retuneFrequency = 0;    // guarded by playbackLock
  int retuneKind = -1;             // -1: none waiting
  TK418RecorderPoster* poster = nullptr;
};
