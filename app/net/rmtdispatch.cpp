// The common packet dispatcher of a link: the state gate, the length and
// channel checks of every type, and the cases of the link's own packets.
#include <cstring>

#include "RMTunit.h"
#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "myfile.h"
#include "myformat.h"
#include "panelUnit.h"
#include "texttable.h"

namespace {

// Types a client link takes before it is initialised: the two
// initialisations, notices and the authentication's type 40.
bool ClientTakesEarly(int type) {
  return type == RMT_PKT_INIT_MASTER || type == RMT_PKT_INIT_LISTENER || type == RMT_PKT_NOTICE ||
         type == RMT_PKT_UNUSED_40;
}

// Types only the server sends: a server link ignores them once checked.
bool ServerSendsOnly(int type) {
  return type == RMT_PKT_INIT_MASTER || type == RMT_PKT_INIT_LISTENER || type == RMT_PKT_DEMOD_RESULTS ||
         type == RMT_PKT_RECORDING_STATUS || type == RMT_PKT_PLAYBACK_STATUS || type == RMT_PKT_PAUSE_INFO;
}

constexpr unsigned kResultsBlock = 8840;
const uint32_t kSampleRates[4] = {8000, 16000, 32000, 48000};
const uint32_t kBitRates[6] = {8, 16, 32, 64, 128, 192};

}  // namespace

TmyString RMTProfileLine(const TmyString& peer, uint32_t sampleRateIndex, int32_t compressionIndex,
                         const uint32_t wanted[4], const uint32_t divider[4]) {
  TmyString line = TmyString(TableText(kTextProfileFrom)) + " " + peer + ": ";
  line += sampleRateIndex < 4 ? FrequencyToStr(kSampleRates[sampleRateIndex], true, -1) : TmyString("?");
  if (compressionIndex != -1) {
    // The bit-rate list starts further in for the higher sample rates.
    int64_t g = sampleRateIndex == 0 ? 0 : (sampleRateIndex == 1 ? 1 : 2);
    int64_t entry = int64_t(compressionIndex) + g;
    line += "/";
    line += entry >= 0 && entry < 6 ? IntToStr(kBitRates[entry]) : TmyString("?");
    line += " kbps, ";
  } else {
    line += ", ";
  }
  line += TmyString(TableText(kTextRefresh)) + ": ";
  for (int i = 0; i < 4; ++i) {
    // 64 bits: a divider of 0xFFFFFFFF must not make the divisor 0.
    line += IntToStr(int64_t(20 / (uint64_t(divider[i]) + 1)));
    line += wanted[i] ? ", " : "*, ";
  }
  line.DeleteLast(2);
  return line;
}

bool TK418RMT_Connection::ProcessPacket(const TK418RMT_Packet* packet) {
  const int type = packet->header.type;
  const uint32_t length = packet->header.totalLength;
  if (type >= kRMTPacketTypeCount) return true;
  const TK418RMT_TypeInfo& info = kRMTTypes[type];
  bool server = IsServerSide();

  // Before its hello a peer changes nothing: a server link in state 1 takes
  // only the hello and pings and closes on anything else; a client link
  // takes only what sets it up and ignores the rest.
  if (linkState != 2) {
    if (server && type != RMT_PKT_CLIENT_HELLO && type != RMT_PKT_PING) {
      Disconnect(type);
      return false;
    }
    if (!server && !ClientTakesEarly(type)) return true;
  }

  // The hello and the audio format refresh the activity before their
  // length is checked.
  if (server && (type == RMT_PKT_CLIENT_HELLO || type == RMT_PKT_AUDIO_FORMAT || type == RMT_PKT_SPECTRUM_RATE))
    TouchActivity();

  if (length < info.minimumLength) {
    Disconnect(type);
    return false;
  }
  if (info.channel == TK418RMT_ChannelKind::Channel) {
    uint32_t open = owner ? owner->RXCount : 0;
    if (packet->header.channel >= open) {
      Disconnect(type);
      return false;
    }
  }
  if (server && ServerSendsOnly(type)) return true;

  switch (type) {
    case RMT_PKT_PING: {
      if (!server) return true;
      TK418RMT_Packet* reply = NewRMTPacket(RMT_PKT_PING_REPLY, packet->header.channel, sizeof(TK418RMT_Echo));
      if (!reply) return true;
      reinterpret_cast<TK418RMT_Echo*>(reply)->sendTime = packet->header.sendTime;
      // A peer that pings and never reads gets one waiting reply, the newest.
      RemoveQueued(RMT_PKT_PING_REPLY, -1);
      if (!QueuePacket(reply, nullptr)) FreeRMTPacket(reply);
      return true;
    }
    case RMT_PKT_RECORDING_LIST_REQUEST:
      if (server) SendRecordingList(packet);
      return true;
    case RMT_PKT_PING_REPLY:
      if (!server) UpdateLatency(reinterpret_cast<const TK418RMT_Echo*>(packet)->sendTime);
      return true;
    case RMT_PKT_AUDIO_ECHO:
      if (server) UpdateLatency(reinterpret_cast<const TK418RMT_Echo*>(packet)->sendTime);
      return true;
    case RMT_PKT_SPECTRUM_ENABLE:
    case RMT_PKT_SPECTRUM_RATE: {
      if (!server) return true;
      auto* v = reinterpret_cast<const TK418RMT_TwoValues*>(packet);
      if (v->second > 3) {
        Disconnect(type);
        return false;
      }
      for (unsigned s = v->second; s <= (v->second == 3 ? 4u : v->second); ++s) {
        if (type == RMT_PKT_SPECTRUM_ENABLE)
          streams[s].enabled = v->first;
        else
          streams[s].divider = v->first;
      }
      return true;
    }
    case RMT_PKT_AUDIO_FORMAT: {
      auto* v = reinterpret_cast<const TK418RMT_TwoValues*>(packet);
      if (server && role == 1) OnAudioFormat.Invoke(this, int(v->first), int(int32_t(v->second)));
      return true;
    }
    case RMT_PKT_NOTICE:
      return HandleNotice(packet);
    case RMT_PKT_CLIENT_HELLO:
      return server ? HandleHello(packet) : true;
    case RMT_PKT_INIT_MASTER:
    case RMT_PKT_INIT_LISTENER:
      return HandleInit(packet);
    case RMT_PKT_DEMOD_RESULTS:
      return HandleResults(packet);
    default:
      if (IsSettingType(type)) return HandleSetting(packet);
      if (IsRecorderType(type)) return HandleRecorderPacket(packet);
      // Types 3, 18, 22, 40 and those whose cases other parts of the
      // protocol add are taken and ignored here.
      return true;
  }
}

bool TK418RMT_Connection::HandleNotice(const TK418RMT_Packet* packet) {
  if (IsServerSide() || packet->header.totalLength <= kRMTHeaderSize) return true;
  // The packet is the caller's and stays as it came: the text ends at the
  // latest at its last byte, zeroed in a copy.
  unsigned textBytes = packet->header.totalLength - kRMTHeaderSize - 1;
  const char* text = reinterpret_cast<const char*>(packet->Payload());
  Log(TmyString(text, int(strnlen(text, textBytes))));
  return true;
}

bool TK418RMT_Connection::HandleHello(const TK418RMT_Packet* packet) {
  auto* hello = reinterpret_cast<const TK418RMT_ClientHello*>(packet);
  if (OnHelloCheck.IsBound() && !OnHelloCheck.Invoke(this, hello)) return false;
  for (int i = 0; i < 4; ++i) {
    streams[i].enabled = hello->wanted[i];
    streams[i].divider = hello->divider[i];
    streams[i].countdown = int32_t(hello->divider[i]);
  }
  streams[4] = streams[3];
  if (role == 1) {
    OnAudioFormat.Invoke(this, int(hello->sampleRateIndex), int(hello->compressionIndex));
    Log(RMTProfileLine(peerName, hello->sampleRateIndex, hello->compressionIndex, hello->wanted, hello->divider));
    if (packet->header.totalLength < 152 + RMTStateSize(hello->state.ChannelCount)) {
      Disconnect(2);
      return false;
    }
    if (!ApplyReceiverState(&hello->state)) return false;
    SendInitMaster();
  } else {
    SendInitListener();
  }
  linkState = 2;
  WantLookup();
  DoOnStateChanged();
  return true;
}

bool TK418RMT_Connection::HandleInit(const TK418RMT_Packet* packet) {
  const bool master = packet->header.type == RMT_PKT_INIT_MASTER;
  TraceDebug(this, 0, master ? "Client Init Active" : "Client Init Passive");
  if (owner) owner->ClientIsMaster = master ? 1 : 0;
  role = master ? 0 : 2;
  char serial[9] = {};
  memcpy(serial, reinterpret_cast<const TK418RMT_InitMaster*>(packet)->serial, 8);
  if (owner) memcpy(owner->DeviceInfo.SerialNumber, serial, sizeof serial);
  if (master) {
    if (owner) {
      uint32_t index = owner->ClientProfileIndex < kClientProfileCount ? owner->ClientProfileIndex : 0;
      const uint32_t* rbw = owner->ClientProfiles[index].RBW;
      ApplyRBWIndexes(rbw[0], rbw[1], rbw[2], rbw[3]);
    }
  } else {
    auto* init = reinterpret_cast<const TK418RMT_InitListener*>(packet);
    if (packet->header.totalLength < 20 + RMTStateSize(init->state.ChannelCount)) {
      Disconnect(1);
      return false;
    }
    if (!ApplyReceiverState(&init->state)) return false;
  }
  Log(TmyString(TableText(master ? kTextInitMaster : kTextInitListener)) + " " + serial);
  linkState = 2;
  DoOnStateChanged();
  return true;
}

bool TK418RMT_Connection::HandleResults(const TK418RMT_Packet* packet) {
  auto* results = reinterpret_cast<const TK418RMT_Results*>(packet);
  uint64_t dataLength = results->packedLength ? results->packedLength : results->rawLength;
  // 64 bits: a packed length near 2^32 must not wrap past the check.
  if (dataLength + 21 != packet->header.totalLength || !owner || !owner->Window || !owner->Window->GetPanel()) {
    Disconnect(RMT_PKT_DEMOD_RESULTS);
    return false;
  }
  TK418virtDemod* demod = owner->Window->GetPanel()->GetDemod(packet->header.channel);
  if (!demod) {
    Disconnect(RMT_PKT_DEMOD_RESULTS);
    return false;
  }
  uint8_t* block = reinterpret_cast<uint8_t*>(demod->GetResults());
  static_assert(sizeof(TK418DemodResults) >= kResultsBlock);
  const uint8_t* in = packet->Payload() + 8;
  if (results->packedLength == 0) {
    if (results->rawLength <= kResultsBlock) memcpy(block, in, results->rawLength);
  } else if (unpackers && packet->header.channel < ReceiverChannel()) {
    TmyPackedStream& stream = unpackers[packet->header.channel].stream;
    uint8_t* room = stream.LockWrite(results->packedLength);
    if (room && stream.GetFree() >= results->packedLength) {
      memcpy(room, in, results->packedLength);
      stream.UnlockWrite(results->packedLength);
      unsigned want = results->rawLength < kResultsBlock ? results->rawLength : kResultsBlock;
      int produced = stream.Unpack(block, want);
      if (produced < 0) produced = 0;
      if (unsigned(produced) < kResultsBlock) {
        int more = stream.FinishUnpack(block + produced, kResultsBlock - unsigned(produced));
        if (more > 0 && unsigned(more) <= kResultsBlock - unsigned(produced)) produced += more;
      }
      if (unsigned(produced) != results->rawLength) TraceDebug(this, 0, "Incorrect unpacked results size");
    } else if (room) {
      stream.UnlockWrite(0);
    }
    stream.Clear();
  }
  demod->UpdateSquelch();
  owner->Window->GetPanel()->UpdateLevelReadouts();
  owner->Window->PostOwnControlMessage(owner->Window->GetPanel(), 6, 0);
  return true;
}

void TK418RMT_Connection::SendRecordingList(const TK418RMT_Packet* request) {
  // The requested file type is read but filters nothing.
  unsigned textBytes = request->header.totalLength - kRMTHeaderSize;
  const char* text = reinterpret_cast<const char*>(request->Payload());
  TmyString kind = TmyString(text, int(strnlen(text, textBytes))).ToLower();
  TraceDebug(this, 0, "Recording list for %s", kind.GetText());
  TmyStringList folders(16, 0), names(64, 0);
  if (owner && owner->ServerRecDir.GetLength() > 0) ListFolder(owner->ServerRecDir, &folders, &names, false, true);
  uint64_t size = 0;
  for (int i = names.GetCount() - 1; i >= 0; --i) {
    TmyString ext = names.GetString(unsigned(i))->ExtractFileExt().ToLower();
    if (ext != "ddc" && ext != "rxw") names.Delete(i);
  }
  for (int i = 0; i < names.GetCount(); ++i) size += uint64_t(names.GetString(unsigned(i))->GetLength()) + 2;
  if (size > kRMTMaxRecordingList) size = kRMTMaxRecordingList;
  TK418RMT_Packet* list = NewRMTPacket(RMT_PKT_RECORDING_LIST, int(ReceiverChannel()), unsigned(size) + kRMTHeaderSize);
  if (!list) return;
  names.CopyText(reinterpret_cast<char*>(list->Payload()), unsigned(size));
  // One list waits per link, the newest: requests from a peer that never
  // reads do not pile up.
  RemoveQueued(RMT_PKT_RECORDING_LIST, -1);
  if (!QueuePacket(list, nullptr)) FreeRMTPacket(list);
}
