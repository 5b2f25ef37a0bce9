// The recorders' network link of one main window.
#include "rmtrecorderlink.h"

#include "rmtclient.h"
#include "rmtserver.h"

// Without a client the answer is also false, so a caller needs no separate check for one.
bool TK418RMT_RecorderLink::IsClientLinkUp() { return client && client->IsConnected(); }

bool TK418RMT_RecorderLink::IsServing() { return server && server->HasClients(); }

// The recorder has put the name into the DDC recorder settings, which the
// link's senders read.
void TK418RMT_RecorderLink::SendRecordStart(const TmyString&) {
  if (client) client->SendRecordStart();
}

// The unsigned value is passed on as a signed int: 5 stays 5, 4294967295 arrives as -1.
void TK418RMT_RecorderLink::SendRecorderStop(uint32_t value) {
  if (client) client->SendRecorderStop(int(value));
}

void TK418RMT_RecorderLink::SendPlaybackStart(const TmyString&) {
  if (client) client->SendPlaybackStart();
}

// The client's call takes recording first and paused second, the reverse of the order here; both
// are bool, so the compiler would not notice a mix-up.
void TK418RMT_RecorderLink::SendRecorderPause(bool paused, bool recording) {
  if (client) client->SendRecorderPause(recording, paused);
}

void TK418RMT_RecorderLink::SendPlaybackPosition(uint64_t position) {
  if (client) client->SendPlaybackPosition(position);
}

void TK418RMT_RecorderLink::SendClientRecording(int channel, bool recording) {
  if (client) client->SendClientRecording(channel, recording);
}

// The flag alone picks the direction: set, the options go through the client; clear, through the
// server. If that side is null the call is dropped and does not fall back to the other.
void TK418RMT_RecorderLink::SendRecorderOptions(bool toServer, int loop, uint32_t preBuffer, int storeFreq,
                                                int recAction, int splitLarge) {
  // The senders take unsigned values. The bits are kept, so -1 travels as 4294967295.
  const auto u = [](int v) { return uint32_t(v); };
  if (toServer) {
    if (client) client->SendRecorderOptions(u(loop), preBuffer, u(storeFreq), u(recAction), u(splitLarge));
  } else if (server) {
    server->SendRecorderOptions(u(loop), preBuffer, u(storeFreq), u(recAction), u(splitLarge));
  }
}

void TK418RMT_RecorderLink::SendRecordingStatus(uint32_t state, uint64_t bytes, uint64_t time,
                                                const TmyString& fileName, uint32_t preBuffer, uint32_t openFlags) {
  if (server) server->SendRecordingStatus(state, bytes, time, fileName, preBuffer, openFlags);
}

void TK418RMT_RecorderLink::SendPlaybackStatus(uint32_t state, uint64_t position, uint64_t length, uint32_t rate,
                                               uint32_t bits, const TmyString& fileName, uint32_t timeStamp,
                                               uint64_t frequency) {
  if (server) server->SendPlaybackStatus(state, position, length, rate, bits, fileName, timeStamp, frequency);
}

// The checks run left to right, so the list is handed on only while the link is up. False
// therefore means no client, no link or a failed request.
bool TK418RMT_RecorderLink::RequestRecordingList(TmyStringList* list) {
  return client && client->IsConnected() && client->RequestRecordingList(list);
}
