// The recorders' way into the network option of one main window: a client
// whose link is up records, plays and pauses on the server and browses the
// server's recordings; a server with clients reports its DDC recorder's
// state and options to every one of them.
#pragma once

#include "k418recorder.h"

class TK418RMT_Client;
class TK418RMT_Server;

class TK418RMT_RecorderLink : public TK418RecorderNetLink {
public:
  // Either may be null (that side then does nothing).
  TK418RMT_RecorderLink(TK418RMT_Server* server, TK418RMT_Client* client) : server(server), client(client) {}

  bool IsClientLinkUp() override;
  bool IsServing() override;
  void SendRecordStart(const TmyString& fileName) override;
  void SendRecorderStop(uint32_t value) override;
  void SendPlaybackStart(const TmyString& fileName) override;
  void SendRecorderPause(bool paused, bool recording) override;
  void SendPlaybackPosition(uint64_t position) override;
  void SendClientRecording(int channel, bool recording) override;
  void SendRecorderOptions(bool toServer, int loop, uint32_t preBuffer, int storeFreq, int recAction,
                           int splitLarge) override;
  void SendRecordingStatus(uint32_t state, uint64_t bytes, uint64_t time, const TmyString& fileName,
                           uint32_t preBuffer, uint32_t openFlags) override;
  void SendPlaybackStatus(uint32_t state, uint64_t position, uint64_t length, uint32_t rate, uint32_t bits,
                          const TmyString& fileName, uint32_t timeStamp, uint64_t frequency) override;
  bool RequestRecordingList(TmyStringList* list) override;

private:
  TK418RMT_Server* server;
  TK418RMT_Client* client;
};
