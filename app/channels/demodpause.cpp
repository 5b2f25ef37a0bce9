// The channel's time shift: recording its DDC2 stream into the pause
// buffer, playing from it, skipping ahead and back to live, and a network
// client's mirror of the server's pause state. Sizes and skips are counted
// in 64 bits: at 80 kHz a second is 640000 bytes, and 32 bits wrap after
// less than two hours.
#include "demodUnit.h"
#include "k418netclient.h"
#include "k418windowdata.h"
#include "mypausebuffer.h"

namespace {
uint64_t BytesPerSecond(uint32_t rate) { return static_cast<uint64_t>(rate) * 8; }
}  // namespace

void TK418virtDemod::ResetPauseForRate(uint32_t rate) {
  PauseBuffer->Clear();
  Settings.PauseRecording = 0;
  Settings.PausePlaying = 0;
  PauseBuffer->SetMaxPauseBuffer(static_cast<uint64_t>(Settings.MaxPauseLengthSecs) * BytesPerSecond(rate));
  SendPauseState(0);
  RaiseChange();
}

// The pause-state messages to the network peers: the server's broadcast and
// the client link, each of which sends nothing while its side is not
// connected.
void TK418virtDemod::SendPauseState(uint32_t skip) {
  const uint32_t recording = Settings.PauseRecording ? 1 : 0, playing = Settings.PausePlaying ? 1 : 0;
  if (TK418NetServer* server = Owner->Server) server->SendPauseState(ChannelIndex, recording, playing, skip);
  if (TK418NetClientLink* client = Owner->Client)
    client->SendPauseState(ChannelIndex, recording, playing, skip, Settings.MaxPauseLengthSecs);
}

void TK418virtDemod::SetPauseRecording(bool on) {
  if (on) {
    if (PauseBuffer->GetWrittenCount() > 0) {
      SetPausePlaying(false);
      PauseBuffer->Clear();
    }
    PauseBuffer->SetMaxPauseBuffer(static_cast<uint64_t>(Settings.MaxPauseLengthSecs) *
                                   BytesPerSecond(Settings.SampleRate));
    PauseBuffer->SetStartTime(TmyDateTime().GetValue());
  }
  Settings.PauseRecording = on ? 1 : 0;
  SendPauseState(0);
  RaiseChange();
}

void TK418virtDemod::SetPausePlaying(bool on) {
  if ((Settings.PausePlaying != 0) == on) return;
  Settings.PausePlaying = on ? 1 : 0;
  SendPauseState(0);
  RaiseChange();
}

void TK418virtDemod::SkipPauseBuffer(uint32_t seconds) {
  if (seconds == 0) return;
  const uint64_t play = GetPausePlayTime();
  const uint64_t end = GetPauseEndTime();
  if (play + seconds < end) {
    TmyDateTime from, to;
    from.SetSecondsSince2000(static_cast<uint32_t>(play));
    to.SetSecondsSince2000(static_cast<uint32_t>(play + seconds));
    TraceDebug(this, 0, "pause skip from %s to %s", from.FormatDateTime().GetText(), to.FormatDateTime().GetText());
    PauseBuffer->Skip(static_cast<uint64_t>(seconds) * BytesPerSecond(Settings.SampleRate));
  } else {
    // At or past the newest sample: back to live. Recording on without
    // playing would be the paused, silent state instead.
    PauseBuffer->Clear();
    Settings.PausePlaying = 0;
    Settings.PauseRecording = 0;
  }
  SendPauseState(seconds);
  RaiseChange();
}

void TK418virtDemod::ClearPauseBuffer() { PauseBuffer->Clear(); }

void TK418virtDemod::GoLive() {
  Settings.PausePlaying = 0;
  Settings.PauseRecording = 0;
  PauseBuffer->Clear();
  SendPauseState(0);
  RaiseChange();
}

uint32_t TK418virtDemod::GetPauseEndTime() {
  if (Settings.SampleRate == 0) return 0;
  const uint64_t start = static_cast<uint64_t>(PauseBuffer->GetStartTime().GetSecondsSince2000());
  return static_cast<uint32_t>(start + PauseBuffer->GetWrittenCount() / BytesPerSecond(Settings.SampleRate));
}

uint32_t TK418virtDemod::GetPausePlayTime() {
  const uint64_t start = static_cast<uint64_t>(PauseBuffer->GetStartTime().GetSecondsSince2000());
  if (Settings.SampleRate == 0) return static_cast<uint32_t>(start);
  return static_cast<uint32_t>(start + PauseBuffer->GetReadCount() / BytesPerSecond(Settings.SampleRate));
}

uint32_t TK418virtDemod::GetPauseLength() {
  if (ClientConnected()) return ServerPauseLength;
  if (Settings.SampleRate == 0) return 0;
  return static_cast<uint32_t>(PauseBuffer->GetFreeDiskSpace() / BytesPerSecond(Settings.SampleRate));
}

void TK418virtDemod::SetRemotePauseState(uint64_t readCount, uint64_t writtenCount, uint32_t serverPauseLength) {
  ServerPauseLength = serverPauseLength;
  PauseBuffer->SetCounters(readCount, writtenCount);
  Settings.SampleRate = DDC2SampleRate();
}
