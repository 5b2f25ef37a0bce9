// The common packet dispatcher of a link: the state gate, the length and
// channel checks of every type, and the cases of the link's own packets.
#include <cstring>

#include "RMTunit.h"
#include "k418windowdata.h"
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

}  // namespace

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
      if (!QueuePacket(reply, nullptr)) FreeRMTPacket(reply);
      return true;
    }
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
    default:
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
