// The network client (rmtclient.h): connecting, the hello on the server's
// challenge, spectrum lines, audio blocks with their Vorbis decoding and
// resampling into the channels' final audio stage, the echo and ping, the
// recording list and the scan list.
#include "rmtclient.h"

#include <cmath>
#include <cstring>
#include <new>

#include "demodUnit.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mainclock.h"
#include "myapplication.h"
#include "myformat.h"
#include "myregistry.h"
#include "mysocket.h"
#include "mystringlist.h"
#include "mysysinfo.h"
#include "panelUnit.h"
#include "rmtclientdialog.h"
#include "ruzodu.h"
#include "startupglobals.h"
#include "texttable.h"

namespace {

constexpr unsigned kTextAudioSampleRate = 268;
constexpr unsigned kTextCompressionOff = 270;
constexpr unsigned kTextSkippedSpectrumPackets = 274;
constexpr unsigned kTextAudioCompression = 275;
constexpr uint32_t kOutputRate = 48000;
constexpr uint32_t kSkipNoteMs = 1000;
// Spectrum lines per second by a profile's refresh index.
constexpr uint32_t kRefreshRates[5] = {1, 2, 5, 10, 20};
constexpr unsigned kHelloSize = sizeof(TK418RMT_ClientHello);
// Rates a resampler to 48000 Hz is set up for; others are dropped.
constexpr uint32_t kMinAudioRate = 1000;
constexpr uint32_t kMaxAudioRate = 384000;

// Turns a refresh index into the number of lines to skip between two sent ones, on a base of 20 a
// second. Index 2 means 5 a second, so 20 / 5 - 1 = 3; index 4 gives 0. An index past the table
// counts as the last entry, the fastest rate.
uint32_t Divider(uint32_t refreshIndex) {
  uint32_t rate = kRefreshRates[refreshIndex < 5 ? refreshIndex : 4];
  return 20 / rate - 1;
}

}  // namespace

// If the library or its filter is not available, resampler stays null and DecodeAudio drops the
// channel's audio. Otherwise the filter starts at 48000 Hz and 1:1, until SetupResampler adapts it
// to the rate of an arriving block.
TK418RMT_AudioDecoder::TK418RMT_AudioDecoder() {
  if (!gRuzOduCreateInstance) return;
  void* object = nullptr;
  if (!gRuzOduCreateInstance(RUZODU_ID_FILTER_REAL, &object) || !object) return;
  resampler = static_cast<IRuzOduFilter*>(object);
  resampler->SetType(RUZODU_FILTER_RESAMPLER);
  resampler->SetSampleRate(kOutputRate);
  resampler->SetRatio(1, 1);
}

TK418RMT_AudioDecoder::~TK418RMT_AudioDecoder() {
  if (resampler) resampler->Release();
}

TK418RMT_Client::TK418RMT_Client() : TK418RMT_Connection(nullptr, nullptr, 0) {}

TK418RMT_Client::~TK418RMT_Client() {
  // Disconnecting here, not in the base destructor, lets this class's virtual overrides still run,
  // and the decoders still exist while the link closes.
  if (IsReady()) Disconnect(kRMTCloseNormal);
  for (unsigned i = 0; i < decoderCount; ++i) delete decoders[i];
  delete[] decoders;
}

void TK418RMT_Client::SetPassword(const TmyString& password) {
  key.SetPassword(password);
  // Marks the password as chosen in this session, even an empty one, so Connect no longer replaces
  // it with the stored one.
  passwordSet = true;
}

// The password takes effect for this session before storing is tried. False therefore means that
// it was not saved, not that it was rejected.
bool TK418RMT_Client::StorePassword(const TmyString& password) {
  SetPassword(password);
  if (!owner || owner->SettingsKey.GetLength() == 0) return false;
  TmyRegistry registry(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  return registry.OpenKey(owner->SettingsKey, 1, KEY_ALL_ACCESS) && RMTStoreClientPassword(registry, password);
}

// True means only that connecting has begun; SocketConnected reports the connection itself.
// OnConnect is bound and the socket attached before client->Connect runs, so an event that comes
// early finds everything in place.
bool TK418RMT_Client::Connect(const TmyString& newHost, uint16_t newPort, TK418windowData* newOwner) {
  auto* client = new (std::nothrow) TmyClientSocket();
  if (!client) return false;
  client->OnConnect.Bind(&TK418RMT_Client::SocketConnected, this);
  Start(new TK418RMT_WinSocket(client), newOwner, newHost, newPort);
  if (!passwordSet && owner && owner->SettingsKey.GetLength()) {
    TmyRegistry registry(HKEY_CURRENT_USER, KEY_READ);
    if (registry.OpenKey(owner->SettingsKey, 0, KEY_READ)) key.SetPassword(RMTLoadClientPassword(registry));
  }
  if (client->Connect(host, port)) return true;
  // Nothing started: the link goes back to idle without a close line.
  socketLock.Enter();
  // The lock covers the socket and the link state together, so another user of the lock does not
  // see a retired socket in a link that still counts as connecting.
  if (socket) {
    RetireSocket(socket);
    socket = nullptr;
  }
  linkState = 0;
  socketLock.Leave();
  return false;
}

void TK418RMT_Client::Start(TK418RMT_Socket* newSocket, TK418windowData* newOwner, const TmyString& newHost,
                            uint16_t newPort) {
  audioSampleRate = 0;
  audioBitRate = 0;
  host = newHost;
  port = newPort;
  // Both flags belong to a single connection. Left over from the previous one, helloSent would
  // make HandleChallenge ignore the new server's challenge, and passwordRefused would report an
  // old refusal.
  helloSent = false;
  passwordRefused = false;
  AttachSocket(newSocket, newOwner);
  MakeDecoders();
}

void TK418RMT_Client::MakeDecoders() {
  // The decoders survive a reconnect and are made once. ReceiverChannel() is the channel number
  // for the receiver as a whole and also the array's length, so the valid indexes run from 0 to
  // one below it.
  if (decoders || !owner) return;
  // One for every channel the receiver can have, indexed by number.
  unsigned count = ReceiverChannel();
  decoders = new (std::nothrow) TK418RMT_AudioDecoder*[count];
  if (!decoders) return;
  for (unsigned i = 0; i < count; ++i) decoders[i] = new TK418RMT_AudioDecoder();
  decoderCount = count;
}

void TK418RMT_Client::SocketConnected(TmySocket*) { OnSocketConnected(); }

void TK418RMT_Client::OnSocketConnected() {
  TraceDebug(this, 0, "Client connected");
  // Attached again now that the peer is known: its address, port and name.
  if (socket) AttachSocket(socket, owner);
  lastEchoTick = MainTickCount();
}

// Hosts and ports are parallel lists in which one index names a pair, so both get their entry
// together. The same host on another port is a new pair. Hosts are compared as text, so a
// machine's name and its numeric address make two entries.
void TK418RMT_Client::RememberServer() {
  if (!owner || host.GetLength() == 0) return;
  for (int i = 0; i < owner->ProfileHosts.GetCount(); ++i)
    if (*owner->ProfileHosts.GetString(unsigned(i)) == host && owner->ProfilePorts.GetValue(unsigned(i)) == port) return;
  owner->ProfileHosts.Add(host, -1);
  owner->ProfilePorts.Insert(port, unsigned(-1));
}

void TK418RMT_Client::DoOnStateChanged() {
  if (owner) {
    owner->ClientLinkConnected = IsConnected() ? 1 : 0;
    if (IsConnected()) RememberServer();
    // The title update is posted as a message, so it runs later from the window's message loop and
    // not inside this state change.
    if (owner->Window) owner->Window->PostUserMessage(TK418window::kTitleMessage, 0, 0);
  }
  TK418RMT_Connection::DoOnStateChanged();
}

// False tells the caller that the link was closed while handling the packet. State 1 is the wait
// for the server's challenge and state 2 the working link. A challenge, spectrum, audio or list
// packet that arrives in the wrong state is ignored without closing the link.
bool TK418RMT_Client::ProcessPacket(const TK418RMT_Packet* packet) {
  switch (packet->header.type) {
    case RMT_PKT_AUTH_CHALLENGE:
      return linkState == 1 ? HandleChallenge(packet) : true;
    case RMT_PKT_SPECTRUM:
      return linkState == 2 ? HandleSpectrum(packet) : true;
    case RMT_PKT_AUDIO:
      return linkState == 2 ? HandleAudio(packet) : true;
    case RMT_PKT_RECORDING_LIST:
      if (linkState == 2) HandleRecordingList(packet);
      return true;
    case RMT_PKT_NOTICE:
      if (linkState == 1) NoteRefusal(packet);
      return TK418RMT_Connection::ProcessPacket(packet);
    default:
      return TK418RMT_Connection::ProcessPacket(packet);
  }
}

// ---- the challenge and the hello -------------------------------------------------

bool TK418RMT_Client::HandleChallenge(const TK418RMT_Packet* packet) {
  // The length is checked before the cast, as a shorter packet would have salt and nonce read from
  // beyond its end.
  if (packet->header.totalLength < sizeof(TK418RMT_AuthChallenge)) {
    Disconnect(RMT_PKT_AUTH_CHALLENGE);
    return false;
  }
  auto* challenge = reinterpret_cast<const TK418RMT_AuthChallenge*>(packet);
  if (challenge->version != kRMTAuthVersion) {
    Disconnect(RMT_PKT_AUTH_CHALLENGE);
    return false;
  }
  // One hello a connection: a repeated challenge changes nothing.
  if (helloSent) return true;
  TK418RMT_HelloAuth answer;
  // Without a password to answer with, the hello goes with zeros and the
  // server's notice tells the user why it refused.
  if (!key.Answer(*challenge, &answer)) TraceDebug(this, 0, "No answer to the server's challenge");
  SendHello(answer);
  RMTWipe(&answer, sizeof answer);
  return true;
}

void TK418RMT_Client::NoteRefusal(const TK418RMT_Packet* packet) {
  // A packet with no payload must leave here, because the unsigned subtraction below would wrap to
  // a huge length. strnlen keeps the scan inside the packet even when the text has no terminator.
  // The comparison uses this program's own text table, so a server with a different wording is not
  // recognized as refusing.
  if (packet->header.totalLength <= kRMTHeaderSize) return;
  // The server refuses a wrong answer, and any answer while the address
  // waits out its back-off, with this notice and then closes.
  const unsigned textBytes = packet->header.totalLength - kRMTHeaderSize - 1;
  const char* text = reinterpret_cast<const char*>(packet->Payload());
  if (TmyString(text, int(strnlen(text, textBytes))) == TmyString(TableText(kTextAuthenticationFailed)))
    passwordRefused = true;
}

// Called from HandleChallenge with the finished answer. The hello carries the wanted spectra,
// their rates and the receiver state, so the server can start sending in the form the active
// client profile asks for.
void TK418RMT_Client::SendHello(const TK418RMT_HelloAuth& answer) {
  if (!owner) return;
  TK418window* window = owner->Window;
  TK418Panel* panel = window ? window->GetPanel() : nullptr;
  const unsigned channels = OpenChannelCount();
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_CLIENT_HELLO, int(ReceiverChannel()), kHelloSize + 588 * channels);
  if (!p) return;
  auto* hello = reinterpret_cast<TK418RMT_ClientHello*>(p);
  // The client shows the server's receiver from now on.
  if (owner->Device) {
    owner->Device->StopDDC1();
    owner->Device->StopIF();
  }
  // An index outside the profile table falls back to profile 0.
  const TK418ClientProfile& profile =
      owner->ClientProfiles[owner->ClientProfileIndex < kClientProfileCount ? owner->ClientProfileIndex : 0];
  const bool audioPage = panel && panel->IsAudioSpectrumPage();
  hello->sampleRateIndex = profile.AudioSampleRate;
  hello->compressionIndex = int32_t(profile.AudioCompression);
  hello->wanted[0] = profile.Enable[0] ? 1 : 0;
  hello->wanted[1] = profile.Enable[1] ? 1 : 0;
  // Spectra 2 and 3 exclude each other: the page now showing decides which of the two is
  // requested, and the profile must have it enabled as well.
  hello->wanted[2] = profile.Enable[2] && !audioPage ? 1 : 0;
  hello->wanted[3] = profile.Enable[3] && audioPage ? 1 : 0;
  for (int i = 0; i < 4; ++i) hello->divider[i] = Divider(profile.Speed[i]);
  static_assert(sizeof answer == sizeof hello->authentication);
  memcpy(hello->authentication, &answer, sizeof answer);
  if (window && panel) FillReceiverState(&hello->state);
  // These four come after FillReceiverState on purpose, so the profile's values replace the ones
  // it wrote.
  hello->state.HFRBWIndex = profile.RBW[0];
  hello->state.DDCRBWIndex = profile.RBW[1];
  hello->state.DemodRBWIndex = profile.RBW[2];
  hello->state.AudioRBWIndex = profile.RBW[3];
  // QueuePacket takes the packet over only when it returns true. After a false the packet still
  // belongs to the caller and has to be freed here; the other senders in this file follow the same
  // rule.
  if (!QueuePacket(p, nullptr)) FreeRMTPacket(p);
  helloSent = true;
  if (TK418Recorder* recorder = panel ? panel->GetRecorder() : nullptr) {
    // The remote recording and playback figures are blanked, so values from an earlier link do not
    // stay on show until the new server reports its own.
    recorder->SetRemoteRecordingState(0, 0, 0, TmyString(""), 0, 0);
    recorder->SetRemotePlaybackState(0, 0, 0, 0, 0, TmyString(""), 0, 0);
  }
  lastEchoTick = MainTickCount();
}

// ---- spectrum lines -----------------------------------------------------------------

bool TK418RMT_Client::HandleSpectrum(const TK418RMT_Packet* packet) {
  auto* line = reinterpret_cast<const TK418RMT_SpectrumLine*>(packet);
  const uint32_t length = packet->header.totalLength;
  // 64 bits: a data length near 2^32 must not wrap past the check.
  if (uint64_t(line->dataLength) + sizeof(TK418RMT_SpectrumLine) > length) {
    Disconnect(RMT_PKT_SPECTRUM);
    return false;
  }
  statistics.spectrumRate.AddSamples(length);
  if (!owner || !owner->Window) return true;
  TK418window* window = owner->Window;
  TK418Panel* panel = window->GetPanel();
  const unsigned ch = packet->header.channel;
  const bool wide = ch == ReceiverChannel();
  TK418virtDemod* channel = !wide && panel && ch < owner->RXCount ? panel->GetDemod(int(ch)) : nullptr;
  if (!wide && (!channel || line->kind > 2)) return true;
  // While the channel's recorder plays, lines of kinds 1 and 2 are dropped so they do not mix with
  // the playback; kind 0 is still shown.
  if (channel && line->kind >= 1 && channel->GetRecorder() && channel->GetRecorder()->IsPlaying()) return true;

  const uint8_t* data = packet->Bytes() + sizeof(TK418RMT_SpectrumLine);
  uint32_t count = line->dataLength;
  if (line->unpackedLength != 0) {
    // Only a line that unpacks to exactly its declared length is shown.
    if (line->unpackedLength > kUnpackSize) return true;
    // The lock guards packedStream and unpackBuffer during unpacking. The stream is cleared after
    // each line, good or bad, so leftovers of a broken line cannot spoil the next one.
    packLock.Enter();
    int produced = 0;
    uint8_t* room = packedStream.LockWrite(line->dataLength);
    if (room && packedStream.GetFree() >= line->dataLength) {
      memcpy(room, data, line->dataLength);
      packedStream.UnlockWrite(line->dataLength);
      produced = packedStream.Unpack(unpackBuffer, line->unpackedLength);
      // Unpack may stop early, and FinishUnpack then fetches the remainder. With 1000 bytes
      // declared and 600 produced, it is given room for 400, and a result of 400 completes the
      // line. A negative result or one above 400 turns the line into a failure.
      if (produced > 0 && unsigned(produced) < line->unpackedLength) {
        int more = packedStream.FinishUnpack(unpackBuffer + produced, line->unpackedLength - unsigned(produced));
        produced = more >= 0 && unsigned(more) <= line->unpackedLength - unsigned(produced) ? produced + more : -1;
      }
    } else {
      if (room) packedStream.UnlockWrite(0);
      produced = -1;
    }
    packedStream.Clear();
    packLock.Leave();
    if (produced < 0) TraceDebug(this, 0, "Failed to decompress!");
    if (produced < 0 || unsigned(produced) != line->unpackedLength) return true;
    data = unpackBuffer;
    count = line->unpackedLength;
  }

  if (line->flags & 1) {
    uint32_t now = MainTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000200
    // is 0x300, or 768 ms, so no new note is written yet.
    if (uint32_t(now - lastSkipNote) > kSkipNoteMs) {
      lastSkipNote = now;
      int64_t rate = RoundToSignificantDigits(int64_t(statistics.receiveRate.GetRate()), 2);
      Log(TmyString(TableText(kTextSkippedSpectrumPackets)) + " (" +
          ByteSizeToStr(uint64_t(rate < 0 ? 0 : rate), false, false) + "/s)");
    }
  }

  // The same row is added lineCount times. A count of 3 moves the display on by three rows for one
  // packet, and a count of 0 adds nothing.
  for (unsigned n = 0; n < line->lineCount; ++n) {
    if (wide) {
      owner->ADCLevel = line->adcPeak;
      if (line->kind != 0)
        window->AddRemoteIFSpectrum(data, count, -150);
      else if (panel)
        panel->GetDDCSpectrumBuffer()->AddSpectrumBytes(data, count, -150);
    } else if (TmySpectrumBuffer* buffer = channel->GetSpectrumBuffer(line->kind)) {
      buffer->AddSpectrumBytes(data, count, -150);
    }
  }
  return true;
}

// ---- audio --------------------------------------------------------------------------

bool TK418RMT_Client::HandleAudio(const TK418RMT_Packet* packet) {
  auto* block = reinterpret_cast<const TK418RMT_AudioRaw*>(packet);
  // 64 bits: four times a sample count, or a byte count plus the header,
  // must not wrap past the check.
  const uint64_t needed = block->bitRate ? uint64_t(block->count) : 4 * uint64_t(block->count);
  TK418Panel* panel = owner && owner->Window ? owner->Window->GetPanel() : nullptr;
  const unsigned ch = packet->header.channel;
  TK418virtDemod* channel = panel && ch < owner->RXCount ? panel->GetDemod(int(ch)) : nullptr;
  if (needed + sizeof(TK418RMT_AudioRaw) > packet->header.totalLength || !channel) {
    Disconnect(RMT_PKT_AUDIO);
    return false;
  }
  DecodeAudio(channel, packet);
  // DecodeAudio returns nothing, so a close it made because of a bad Vorbis block is noticed
  // through the link state. Nothing more may be sent then.
  if (linkState == 0) return false;
  SendEchoAndPing(packet);
  return true;
}

// Runs from arriving audio and sends at most one pair per interval. The echo hands the server's
// own send time back, so the server can measure against its own clock. A ping still waiting in the
// queue is removed first, so that pings do not pile up on a slow link.
void TK418RMT_Client::SendEchoAndPing(const TK418RMT_Packet* audio) {
  const uint32_t now = MainTickCount();
  if (uint32_t(now - lastEchoTick) <= kEchoIntervalMs) return;
  if (TK418RMT_Packet* echo = NewRMTPacket(RMT_PKT_AUDIO_ECHO, audio->header.channel, sizeof(TK418RMT_Echo))) {
    reinterpret_cast<TK418RMT_Echo*>(echo)->sendTime = audio->header.sendTime;
    if (!QueuePacket(echo, nullptr)) FreeRMTPacket(echo);
  }
  RemoveQueued(RMT_PKT_PING, -1);
  if (TK418RMT_Packet* ping = NewRMTPacket(RMT_PKT_PING, int(ReceiverChannel()), kRMTHeaderSize))
    if (!QueuePacket(ping, nullptr)) FreeRMTPacket(ping);
  lastEchoTick = now;
}

// False means the rate is out of range and the block is dropped. An unchanged rate returns early,
// which keeps the filter running undisturbed from block to block and the log free of repeats. For
// 44100 Hz the exact ratio is 160 up to 147 down, and the log line says 44 kHz because the
// division drops the rest.
bool TK418RMT_Client::SetupResampler(TK418RMT_AudioDecoder* decoder, uint32_t rate) {
  if (rate < kMinAudioRate || rate > kMaxAudioRate) return false;
  IRuzOduFilter* r = decoder->resampler;
  if (uint32_t(r->GetSampleRate()) == rate && uint32_t(r->GetOutputRate()) == kOutputRate) return true;
  TmyString text;
  text.Format("%s %u kHz", TableText(kTextAudioSampleRate), rate / 1000);
  Log(text);
  unsigned up = 1, down = 1;
  FindResampleRatio(rate, kOutputRate, &up, &down, 500, 0.000001);
  r->SetSampleRate(rate);
  r->SetRatio(up, down);
  return true;
}

void TK418RMT_Client::Deliver(TK418virtDemod* channel, TK418RMT_AudioDecoder* decoder, const float* samples,
                              unsigned count) {
  uint32_t up = 1, down = 1;
  decoder->resampler->GetRatio(&up, &down);
  if (up == 0 || down == 0) return;
  // The most input whose output still fits the output buffer.
  uint64_t limit = uint64_t(TK418RMT_AudioDecoder::kOutputSize) * down / up;
  if (limit > TK418RMT_AudioDecoder::kInputSize) limit = TK418RMT_AudioDecoder::kInputSize;
  if (limit == 0) return;
  const bool playing = channel->GetRecorder() && channel->GetRecorder()->IsPlaying();
  while (count > 0) {
    const unsigned piece = count < limit ? count : unsigned(limit);
    // NaN and infinity become silence, since one such value could linger in the filter's history
    // and spoil the samples after it.
    for (unsigned i = 0; i < piece; ++i) decoder->input[i] = std::isfinite(samples[i]) ? samples[i] : 0.0f;
    uint32_t produced = decoder->resampler->Process(decoder->output, decoder->input, piece);
    if (produced > TK418RMT_AudioDecoder::kOutputSize) produced = TK418RMT_AudioDecoder::kOutputSize;
    // During playback the resampler still runs and only its output is held back, so its history is
    // current when live audio returns.
    if (!playing && produced) channel->ProcessFinalAudio(decoder->output, produced);
    samples += piece;
    count -= piece;
  }
}

void TK418RMT_Client::DecodeAudio(TK418virtDemod* channel, const TK418RMT_Packet* packet) {
  auto* block = reinterpret_cast<const TK418RMT_AudioRaw*>(packet);
  // The stream's format is recorded before anything can reject the block, so GetLinkFigures shows
  // what the server sends even when it cannot be played.
  audioSampleRate = block->sampleRate;
  audioBitRate = block->bitRate;
  statistics.audioRate.AddSamples(packet->header.totalLength);
  TK418RMT_AudioDecoder* decoder = GetDecoder(packet->header.channel);
  if (!decoder || !decoder->resampler || !SetupResampler(decoder, block->sampleRate)) return;

  if (block->bitRate != 0) {
    auto* v = reinterpret_cast<const TK418RMT_AudioVorbis*>(packet);
    // The block header must be there before its byte count is read, and
    // the byte count within the data (the caller saw the data fit).
    if (block->count < sizeof(TK418RMT_AudioVorbis) - sizeof(TK418RMT_AudioRaw) ||
        uint64_t(v->bytes) + 28 > block->count) {
      Disconnect(RMT_PKT_AUDIO);
      return;
    }
    TK418RMT_VorbisDecoder& vorbis = decoder->vorbis;
    // The decoder is set up for one pair of sample rate and bit rate. A change in either clears
    // it, and the block at hand then goes through a new set-up.
    if (vorbis.IsReady() && (vorbis.GetRate() != block->sampleRate || vorbis.GetBitRate() != block->bitRate))
      vorbis.Clear();
    if (!vorbis.IsReady()) {
      // A format that failed once is not tried again for each block, which would repeat the set-up
      // and its log line many times a second. A different format, or an uncompressed block in
      // between, allows a new attempt.
      if (decoder->failedRate == block->sampleRate && decoder->failedBitRate == block->bitRate) return;
      TraceDebug(this, 0, "Initializing vorbis decoder for %d kHz, %d kbps", int(block->sampleRate / 1000),
                 int(block->bitRate / 1024));
      TmyString text;
      text.Format("%s %u kbps", TableText(kTextAudioCompression), block->bitRate / 1024);
      Log(text);
      TK418RMT_VorbisDecoder::Result result = vorbis.Setup(block->sampleRate, block->bitRate);
      if (result != TK418RMT_VorbisDecoder::kReady) {
        if (result == TK418RMT_VorbisDecoder::kEncoderFailed) TraceDebug(this, 0, "Failed to initialize the encoder");
        decoder->failedRate = block->sampleRate;
        decoder->failedBitRate = block->bitRate;
        return;
      }
      decoder->failedRate = decoder->failedBitRate = 0;
    }
    const uint8_t* bytes = packet->Bytes() + sizeof(TK418RMT_AudioVorbis);
    if (!vorbis.Feed(bytes, v->bytes, v->beginOfStream != 0, v->endOfStream != 0, v->granulePosition,
                     v->packetNumber))
      return;
    float* pcm = nullptr;
    // One packet may give several batches of samples or none. Deliver reads them before Consume
    // tells the decoder they are done with.
    for (int n; (n = vorbis.Pending(&pcm)) > 0;) {
      Deliver(channel, decoder, pcm, unsigned(n));
      vorbis.Consume(n);
    }
    return;
  }

  // An active decoder here means the server has just switched compression off. Clearing it makes
  // the log note appear once for each switch, not for each raw block.
  if (decoder->vorbis.IsReady()) {
    decoder->vorbis.Clear();
    Log(TableText(kTextCompressionOff));
  }
  decoder->failedRate = decoder->failedBitRate = 0;
  Deliver(channel, decoder, reinterpret_cast<const float*>(packet->Bytes() + sizeof(TK418RMT_AudioRaw)), block->count);
}

// ---- recording list and scan list ---------------------------------------------------

void TK418RMT_Client::HandleRecordingList(const TK418RMT_Packet* packet) {
  // Without a waiting RequestRecordingList there is no list to fill, so a late or unrequested
  // reply is ignored.
  if (!recordingListTarget) return;
  recordingListTarget->AddText(reinterpret_cast<const char*>(packet->Payload()),
                               packet->header.totalLength - kRMTHeaderSize);
  recordingListReceived = true;
}

// False leaves the caller's structure untouched, so its figures must not be read then.
bool TK418RMT_Client::GetLinkFigures(TK418NetLinkFigures* out) {
  if (!out || !IsConnected()) return false;
  TK418RMT_Statistics* s = GetStatistics();
  out->bytesReceived = s->bytesReceived;
  out->bytesSent = s->bytesSent;
  out->receiveRate = s->receiveRate.GetRate();
  out->audioRate = s->audioRate.GetRate();
  out->spectrumRate = s->spectrumRate.GetRate();
  out->sendRate = s->sendRate.GetRate();
  out->audioSampleRate = audioSampleRate;
  out->audioBitRate = audioBitRate;
  out->latencyMs = s->latency;
  out->connectTime = s->connectTime;
  return true;
}

// Waits for the reply while still handling messages, so other handlers can run before it returns.
// The caller's list must stay alive throughout. False covers no link, a time-out, a link lost
// while waiting and a requested close; in the last case the list may already hold text.
bool TK418RMT_Client::RequestRecordingList(TmyStringList* list) {
  if (linkState != 2 || !list) return false;
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_RECORDING_LIST_REQUEST, int(ReceiverChannel()), 17);
  if (!p) return false;
  memcpy(p->Payload(), "ddc", 3);
  // An older request still in the queue is dropped, so the server is not asked twice.
  RemoveQueued(RMT_PKT_RECORDING_LIST_REQUEST, -1);
  if (!QueuePacket(p, nullptr)) {
    FreeRMTPacket(p);
    return false;
  }
  recordingListReceived = false;
  recordingListTarget = list;
  TK418window* window = owner ? owner->Window : nullptr;
  const uint32_t start = MainTickCount();
  bool closing = false;
  for (;;) {
    // The elapsed time is an unsigned difference, so a wrap of the tick counter during the wait
    // does no harm.
    const uint32_t waited = MainTickCount() - start;
    if (recordingListReceived || waited >= kListWaitMs || linkState != 2) break;
    // Inside the set-up dialog's count, when it is open, and the main
    // window's: neither closes under the wait, and a close asked meanwhile
    // ends it and is carried out afterwards.
    TK418RMT_ClientDialog* dialog = owner ? owner->ClientSetupDialog : nullptr;
    if (dialog) dialog->EnterPump();
    else if (window) window->SetBusyCount(window->GetBusyCount() + 1);
    gApplication.ProcessMessages();
    // The dialog is looked up again, as the messages just handled may have closed it and left the
    // earlier pointer dangling.
    dialog = owner ? owner->ClientSetupDialog : nullptr;
    if (dialog ? dialog->LeavePump() : window && window->LowerBusyCount()) {
      closing = true;
      break;
    }
    // Waits for the next message, never longer than a short slice, so the
    // time-out is seen even when nothing arrives.
    if (!recordingListReceived) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  // The target is cleared on the way out, because a reply arriving later would otherwise write
  // into a list the caller may have deleted.
  recordingListTarget = nullptr;
  const bool got = recordingListReceived && !closing;
  recordingListReceived = false;
  return got;
}

// Items are raw 12-byte records, so the caller must supply count * 12 readable bytes; with a count
// of 0 the pointer is not touched. A count above the limit is cut before the size is worked out.
// Three items make a packet of 3 * 12 + 29 = 65 bytes.
void TK418RMT_Connection::SendScanList(unsigned count, const void* items, int option1, int option2) {
  if (count > TK418RMT_Client::kMaxScanItems) {
    Log("Scanning too much items");
    count = TK418RMT_Client::kMaxScanItems;
  }
  TK418RMT_Packet* p = NewRMTPacket(RMT_PKT_SCAN_LIST, int(ReceiverChannel()), count * 12 + 29);
  if (!p) return;
  // The item size travels beside the count, ahead of the two options. These 16 bytes come first in
  // the payload and the items follow directly.
  uint32_t head[4] = {count, 12, uint32_t(option1), uint32_t(option2)};
  memcpy(p->Payload(), head, sizeof head);
  if (count) memcpy(p->Payload() + sizeof head, items, size_t(count) * 12);
  if (!QueuePacket(p, nullptr)) FreeRMTPacket(p);
}
