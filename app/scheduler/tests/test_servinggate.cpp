// The scheduler's gate on the network: no task runs while this program's
// server has a client, whether the server says so itself or the recorders'
// network link does.
#include <gtest/gtest.h>

#include "fakeserver.h"
#include "k418netserver.h"
#include "k418recorder.h"
#include "k418schedulerreceiver.h"
#include "k418windowdata.h"
#include "mystringlist.h"

namespace {

class TFakeLink : public TK418RecorderNetLink {
public:
  bool IsClientLinkUp() override { return false; }
  bool IsServing() override { return serving; }
  void SendRecordStart(const TmyString&) override {}
  void SendRecorderStop(uint32_t) override {}
  void SendPlaybackStart(const TmyString&) override {}
  void SendRecorderPause(bool, bool) override {}
  void SendPlaybackPosition(uint64_t) override {}
  void SendClientRecording(int, bool) override {}
  void SendRecorderOptions(bool, int, uint32_t, int, int, int) override {}
  void SendRecordingStatus(uint32_t, uint64_t, uint64_t, const TmyString&, uint32_t, uint32_t) override {}
  void SendPlaybackStatus(uint32_t, uint64_t, uint64_t, uint32_t, uint32_t, const TmyString&, uint32_t,
                          uint64_t) override {}
  bool RequestRecordingList(TmyStringList*) override { return false; }
  bool serving = false;
};

TEST(SchedulerServingGate, ServingWhileTheServerOrTheRecordersLinkHasClients) {
  struct Case {
    bool server, clients, link, linkServing, serving;
  } cases[] = {
      {false, false, false, false, false},  // no network option at all
      {true, false, false, false, false},   // a server without clients
      {true, true, false, false, true},     // a server with a client, no link
      {true, true, true, false, true},      // the link not yet told
      {false, false, true, true, true},     // only the link knows
      {true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.server << c.clients << c.link << c.linkServing);
    TK418windowData data;
    TFakeServer server;
    TFakeLink link;
    server.clients = c.clients;
    link.serving = c.linkServing;
    data.Server = c.server ? &server : nullptr;
    data.RecorderLink = c.link ? &link : nullptr;
    TK418PanelSchedulerReceiver rx(&data);
    EXPECT_EQ(rx.ServingClients(), c.serving);
  }
}

}  // namespace
