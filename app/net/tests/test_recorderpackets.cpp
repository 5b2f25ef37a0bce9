// HALVEX_GUI_TEST: the window's own server serves in-memory peers beside a real main window on the scripted receiver.
// The recorder, pause and scanner packets: a master records and plays on
// the server's DDC recorder only under names of the server's recording
// folder (the name rules as a table, nothing made outside it, a refused
// name logged and answered with the recorder's true state), a listener
// operates nothing and gets that state, the time shift's skip and clear,
// the pause information, the scan list's bounds and the scan states on each
// role, a client's mirror of the server's recorder with its DDC type
// switched first, and what the client's senders put on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "RMTunit.h"
#include "demodUnit.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "myfile.h"
#include "mypausebuffer.h"
#include "mystringlist.h"
#include "panelUnit.h"
#include "rmtmemsocket.h"
#include "rmtserver.h"
#include "scannerwindow.h"
#include "texttable.h"
#include "vmqwave.h"
#include "windowfixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Packet(int type, int channel, uint32_t length) {
  Bytes b(length, 0);
  TK418RMT_Header h{uint8_t(type), 0, 0, uint8_t(channel), length, 0};
  memcpy(b.data(), &h, sizeof h);
  return b;
}
template <class T> void Put(Bytes& b, size_t at, T value) { memcpy(b.data() + at, &value, sizeof value); }
template <class T> T Get(const Bytes& b, size_t at) {
  T v{};
  memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// A server peer: its socket (the server's link owns it) and what it got.
struct TPeer {
  TMemSocketRecord record;
  TMemSocket* socket = nullptr;
  std::vector<Bytes> Take() {
    std::vector<Bytes> out;
    std::vector<uint8_t>& bytes = record.destroyed ? record.output : socket->output;
    size_t at = 0;
    while (at + 12 <= bytes.size()) {
      const uint32_t length = Get<uint32_t>(bytes, at + 4);
      if (length < 12 || at + length > bytes.size()) break;
      out.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + length));
      at += length;
    }
    bytes.clear();
    return out;
  }
};
// The last packet of a type (empty when none came).
Bytes Last(const std::vector<Bytes>& packets, int type) {
  Bytes found;
  for (const Bytes& p : packets)
    if (p[0] == type) found = p;
  return found;
}

// A link of a chosen role, initialised, on an in-memory socket.
class TTestLink : public TK418RMT_Connection {
public:
  TTestLink(TK418RMT_Socket* socket, TK418windowData* owner, int role) : TK418RMT_Connection(socket, owner, role) {
    linkState = 2;
  }
};

// Every file and folder below a folder, with its path.
void Tree(const std::string& folder, std::set<std::string>* out) {
  TmyStringList folders(16, 0), files(64, 0);
  ListFolder(TmyString(folder.c_str()), &folders, &files, true, false);
  for (int i = 0; i < files.GetCount(); ++i) out->insert(files.GetString(unsigned(i))->GetText());
  for (int i = 0; i < folders.GetCount(); ++i) {
    std::string sub = folders.GetString(unsigned(i))->GetText();
    out->insert(sub + "\\");
    Tree(sub, out);
  }
}

class RecorderPacketsTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    LoadTextTable();
    Prepare("hxrecpk", true, 3);
    wave = LoadLibraryA("vmqwave.dll");
    ASSERT_NE(wave, nullptr);
    gVmqWaveCreateInstance =
        reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
    window = new TK418window(device);
    panel = window->GetPanel();
    data = window->GetData();
    data->MaxClientsCount = 10;
    data->NetworkLogDetails = 1;
    folder = documents + "\\rec";
    CreateDirectoryA(folder.c_str(), nullptr);
    data->ServerRecDir = folder.c_str();
    server = window->GetNetServer();
    server->ApplySettings(48000, 0, -1);
  }
  void TearDown() override {
    if (panel->GetRecorder()->IsRecording()) panel->GetRecorder()->StopRecordingOnUIThread();
    server->Disconnect(0);
    Pump();
    delete window;
    for (TPeer* p : peers) delete p;
    std::set<std::string> left;
    Tree(folder, &left);
    for (const std::string& f : left) DeleteFileA(f.c_str());
    RemoveDirectoryA(folder.c_str());
    gVmqWaveCreateInstance = nullptr;  // the library stays loaded, as the program keeps it
    TK418WindowFixture::TearDown();
  }
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  unsigned N() const { return data->DeviceInfo.ChannelCount; }
  Bytes Hello() {
    Bytes state(size_t(RMTStateSize(data->RXCount)));
    TK418RMT_Connection probe(nullptr, data, 3);
    probe.FillReceiverState(reinterpret_cast<TK418RMT_ReceiverState*>(state.data()));
    Bytes b = Packet(RMT_PKT_CLIENT_HELLO, int(N()), uint32_t(152 + state.size()));
    Put<uint32_t>(b, 12, 3);
    Put<int32_t>(b, 16, -1);
    memcpy(b.data() + 152, state.data(), state.size());
    return b;
  }
  // A peer that connected and said its hello (the first the master).
  TPeer* Join() {
    auto* peer = new TPeer();
    peer->socket = new TMemSocket(&peer->record);
    peers.push_back(peer);
    server->AcceptSocket(peer->socket);
    peer->socket->Feed(Hello());
    peer->Take();
    return peer;
  }
  Bytes RecordStart(const std::string& name, uint32_t action = 1) {
    Bytes b = Packet(RMT_PKT_RECORD_START, int(N()), uint32_t(21 + name.size()));
    Put<uint32_t>(b, 12, action);
    memcpy(b.data() + 20, name.data(), name.size());
    return b;
  }
  Bytes PlaybackStart(const std::string& name) {
    Bytes b = Packet(RMT_PKT_PLAYBACK_START, int(N()), uint32_t(17 + name.size()));
    memcpy(b.data() + 16, name.data(), name.size());
    return b;
  }
  Bytes TwoValues(int type, int channel, uint32_t a, uint32_t b) {
    Bytes p = Packet(type, channel, 20);
    Put(p, 12, a);
    Put(p, 16, b);
    return p;
  }
  Bytes PauseState(int channel, uint32_t recording, uint32_t playing, uint32_t skip, uint32_t longest) {
    Bytes p = Packet(RMT_PKT_PAUSE_STATE, channel, 28);
    Put(p, 12, recording);
    Put(p, 16, playing);
    Put(p, 20, skip);
    Put(p, 24, longest);
    return p;
  }
  Bytes ScanList(uint32_t count, uint32_t itemSize, uint32_t flags, uint32_t length) {
    Bytes p = Packet(RMT_PKT_SCAN_LIST, int(N()), length);
    Put(p, 12, count);
    Put(p, 16, itemSize);
    Put(p, 24, flags);
    for (uint32_t i = 0; i < count && 28 + 12 * (i + 1) <= length; ++i) Put<uint32_t>(p, 28 + 12 * i, 1000000 + i);
    return p;
  }
  bool Logged(const std::string& text) {
    for (int i = 0; i < data->ServerLog.GetCount(); ++i)
      if (std::string(data->ServerLog.GetString(unsigned(i))->GetText()).find(text) != std::string::npos) return true;
    return false;
  }
  std::string Text(const Bytes& p, size_t at) { return std::string(reinterpret_cast<const char*>(p.data()) + at); }

  HMODULE wave = nullptr;
  TK418window* window = nullptr;
  TK418Panel* panel = nullptr;
  TK418windowData* data = nullptr;
  TK418RMT_Server* server = nullptr;
  std::string folder;
  std::vector<TPeer*> peers;
};

TEST_F(RecorderPacketsTest, PeerNamesAreTakenOnlyAsPlainNamesDirectlyInTheRecordingFolder) {
  const std::string existing = folder + "\\old.ddc";
  HANDLE f = CreateFileA(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(f);
  CreateDirectoryA((folder + "\\sub").c_str(), nullptr);
  struct Case {
    const char* folder;  // null: the test's folder
    const char* name;
    bool mustExist;
    const char* accepted;  // the name in the folder, or null when refused
  } cases[] = {
      {nullptr, "take.ddc", false, "take.ddc"},
      {nullptr, "C:\\elsewhere\\deep\\take.ddc", false, "take.ddc"},
      {nullptr, "..\\..\\..\\Windows\\win.ini", false, "win.ini"},
      {nullptr, "a/b/../take.ddc", false, "take.ddc"},
      {nullptr, "COM0.ddc", false, "COM0.ddc"},
      {nullptr, "..", false, nullptr},
      {nullptr, "x\\..", false, nullptr},
      {nullptr, ".", false, nullptr},
      {nullptr, "", false, nullptr},
      {nullptr, "C:\\rec\\", false, nullptr},
      {nullptr, "a:b", false, nullptr},
      {nullptr, "take.ddc:stream", false, nullptr},
      {nullptr, "CON", false, nullptr},
      {nullptr, "nul.txt", false, nullptr},
      {nullptr, "Aux .ddc", false, nullptr},
      {nullptr, "com9", false, nullptr},
      {nullptr, "LPT1.ddc", false, nullptr},
      {nullptr, "prn", false, nullptr},
      {nullptr, "x.", false, nullptr},
      {nullptr, "x ", false, nullptr},
      {nullptr, "a\x01" "b", false, nullptr},
      {nullptr, "a*b", false, nullptr},
      {nullptr, "a?b", false, nullptr},
      {nullptr, "a\"b", false, nullptr},
      {nullptr, "a<b", false, nullptr},
      {nullptr, "a>b", false, nullptr},
      {nullptr, "a|b", false, nullptr},
      {"", "take.ddc", false, nullptr},
      {nullptr, "old.ddc", true, "old.ddc"},
      {nullptr, "D:\\x\\old.ddc", true, "old.ddc"},
      {nullptr, "missing.ddc", true, nullptr},
      {nullptr, "sub", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    TmyString path("unchanged");
    const bool ok = RMTRecordingPath(TmyString(c.folder ? c.folder : folder.c_str()), TmyString(c.name), c.mustExist, &path);
    EXPECT_EQ(ok, c.accepted != nullptr);
    if (c.accepted) {
      EXPECT_STRCASEEQ(path.GetText(), (folder + "\\" + c.accepted).c_str());
    } else {
      EXPECT_STREQ(path.GetText(), "unchanged");
    }
  }
  // A folder given with a trailing separator or a detour is canonical first.
  TmyString path;
  ASSERT_TRUE(RMTRecordingPath(TmyString((folder + "\\sub\\..\\").c_str()), TmyString("t.ddc"), false, &path));
  EXPECT_STRCASEEQ(path.GetText(), (folder + "\\t.ddc").c_str());
  // The last check: a canonical path outside the folder, or below it.
  struct Inside {
    const wchar_t* path;
    bool in;
  } inside[] = {{L"C:\\rec\\a.ddc", true},  {L"c:\\REC\\a.ddc", true}, {L"C:\\recx\\a.ddc", false},
                {L"C:\\a.ddc", false},      {L"C:\\rec\\", false},      {L"C:\\rec\\sub\\a.ddc", false},
                {L"C:\\rec", false},        {L"C:\\re", false}};
  for (const Inside& c : inside) EXPECT_EQ(RMTPathDirectlyIn(L"C:\\rec", c.path), c.in) << std::string(c.path, c.path + wcslen(c.path));
}

TEST_F(RecorderPacketsTest, MasterRecordsUnderTheNamesLastPartRefusedNamesMakeNothingAndAListenerOperatesNothing) {
  TPeer* master = Join();
  TPeer* listener = Join();
  ASSERT_EQ(server->GetClient(0)->GetRole(), 1);
  ASSERT_EQ(server->GetClient(1)->GetRole(), 3);
  TK418Recorder* recorder = panel->GetRecorder();
  std::set<std::string> before;
  Tree(documents, &before);

  // Refused names: nothing starts or is made, a log line names the peer,
  // and the peer gets the recorder's true state (idle).
  for (const char* name : {"..", "a:b", "CON", "nul.txt", "x.", "x ", "C:\\x\\LPT3"}) {
    SCOPED_TRACE(name);
    data->ServerLog.Clear();
    master->socket->Feed(RecordStart(name));
    Pump();
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_TRUE(Logged("Refused file name from 127.0.0.1"));
    const Bytes status = Last(master->Take(), RMT_PKT_PLAYBACK_STATUS);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(Get<uint32_t>(status, 16), 0u);
    listener->Take();
  }
  data->ServerRecDir = "";
  master->socket->Feed(RecordStart("take.ddc"));
  EXPECT_FALSE(recorder->IsRecording());
  data->ServerRecDir = folder.c_str();
  std::set<std::string> after;
  Tree(documents, &after);
  EXPECT_EQ(after, before);

  // A listener's record request starts nothing: it gets the state.
  listener->socket->Feed(RecordStart("take.ddc"));
  Pump();
  EXPECT_FALSE(recorder->IsRecording());
  const Bytes idle = Last(listener->Take(), RMT_PKT_PLAYBACK_STATUS);
  ASSERT_FALSE(idle.empty());
  EXPECT_EQ(Get<uint32_t>(idle, 16), 0u);

  // The master's name with folders records in the folder under its last part.
  master->socket->Feed(RecordStart("C:\\Users\\someone\\take.ddc"));
  Pump();
  ASSERT_TRUE(recorder->IsRecording());
  EXPECT_STRCASEEQ(data->DDCRecording.FileName.GetText(), (folder + "\\take.ddc").c_str());
  EXPECT_EQ(GetFileAttributesA(recorder->GetFileName().GetText()) != INVALID_FILE_ATTRIBUTES, true);
  EXPECT_EQ(std::string(recorder->GetFileName().GetText()).rfind(folder, 0), 0u);
  const Bytes recording = Last(listener->Take(), RMT_PKT_RECORDING_STATUS);
  ASSERT_FALSE(recording.empty());
  EXPECT_EQ(Get<uint32_t>(recording, 12) & 1, 1u);
  // Only the name part goes out.
  EXPECT_EQ(Text(recording, 40).find('\\'), std::string::npos);
  EXPECT_EQ(Text(recording, 40), recorder->GetFileName().ExtractFileName().GetText());

  // A listener's stop changes nothing; the master's stop with 0 (a
  // playback's) stops the recording all the same.
  listener->socket->Feed(TwoValues(RMT_PKT_RECORDER_STOP, int(N()), 1, 1));
  Pump();
  EXPECT_TRUE(recorder->IsRecording());
  master->socket->Feed(TwoValues(RMT_PKT_RECORDER_STOP, int(N()), 1, 0));
  Pump();
  EXPECT_FALSE(recorder->IsRecording());

  // A playback name must name a file of the folder.
  master->Take();
  data->ServerLog.Clear();
  master->socket->Feed(PlaybackStart("never-recorded.ddc"));
  Pump();
  EXPECT_FALSE(recorder->IsPlaying());
  EXPECT_TRUE(Logged("Refused file name from"));
  EXPECT_FALSE(Last(master->Take(), RMT_PKT_PLAYBACK_STATUS).empty());
}

// Refused recorder commands change nothing, so the other links hear
// nothing of them: a listener's commands of every kind, many times over,
// and the master's refused names are answered to their sender alone.
TEST_F(RecorderPacketsTest, RefusedRecorderCommandsAnswerOnlyTheirSender) {
  TPeer* master = Join();
  TPeer* listener = Join();
  Join();  // a second listener, which asks nothing
  ASSERT_EQ(server->GetClient(1)->GetRole(), 3);
  TK418Recorder* recorder = panel->GetRecorder();
  auto statuses = [](const std::vector<Bytes>& packets) {
    int n = 0;
    for (const Bytes& p : packets) n += p[0] == RMT_PKT_PLAYBACK_STATUS || p[0] == RMT_PKT_RECORDING_STATUS;
    return n;
  };
  Pump();
  for (TPeer* p : peers) p->Take();
  struct Case {
    const char* name;
    TPeer* sender;
    std::vector<Bytes> commands;
  } cases[] = {
      {"listener", listener,
       {RecordStart("take.ddc"), PlaybackStart("take.ddc"), TwoValues(RMT_PKT_RECORDER_PAUSE, int(N()), 1, 1),
        TwoValues(RMT_PKT_RECORDER_STOP, int(N()), 1, 1), TwoValues(RMT_PKT_PLAYBACK_POSITION, int(N()), 5, 0)}},
      {"master's refused names", master, {RecordStart(".."), RecordStart("CON"), PlaybackStart("never-recorded.ddc")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 50; ++round) {
      for (const Bytes& command : c.commands) c.sender->socket->Feed(command);
      Pump();
    }
    EXPECT_FALSE(recorder->IsRecording());
    EXPECT_FALSE(recorder->IsPlaying());
    const Bytes answer = Last(c.sender->Take(), RMT_PKT_PLAYBACK_STATUS);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(Get<uint32_t>(answer, 16), 0u);
    for (TPeer* p : peers) {
      if (p != c.sender) {
        EXPECT_EQ(statuses(p->Take()), 0) << "a link that asked nothing";
      }
    }
  }
  EXPECT_TRUE(server->GetClient(2)->IsConnected());
}

TEST_F(RecorderPacketsTest, PauseStateSkipsOrClearsAndAListenerIsAnsweredWithTheServersState) {
  TPeer* master = Join();
  TPeer* listener = Join();
  TK418virtDemod* demod = panel->GetDemod(0);
  TK418DemodSettings* s = demod->GetSettings();
  master->socket->Feed(PauseState(0, 1, 0, 0, 120));
  EXPECT_EQ(s->PauseRecording, 1);
  EXPECT_EQ(s->MaxPauseLengthSecs, 120u);
  // The change goes on to the others.
  const Bytes told = Last(listener->Take(), RMT_PKT_PAUSE_STATE);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(Get<uint32_t>(told, 12), 1u);

  // 40 s of a slow stream in the buffer: a skip of 30 s moves the reading
  // on and clears nothing.
  s->SampleRate = 1000;
  std::vector<uint8_t> block(8000 * 40);
  ASSERT_TRUE(demod->GetPauseBuffer()->Write(block.data(), unsigned(block.size())));
  master->socket->Feed(PauseState(0, 1, 1, 30, 120));
  EXPECT_EQ(demod->GetPauseBuffer()->GetReadCount(), 30u * 8000);
  EXPECT_EQ(demod->GetPauseBuffer()->GetWrittenCount(), 40u * 8000);
  EXPECT_EQ(s->PausePlaying, 1);

  // A listener changes nothing and hears the server's state.
  listener->Take();
  listener->socket->Feed(PauseState(0, 0, 0, 0, 60));
  EXPECT_EQ(s->PauseRecording, 1);
  EXPECT_EQ(demod->GetPauseBuffer()->GetWrittenCount(), 40u * 8000);
  const Bytes answer = Last(listener->Take(), RMT_PKT_PAUSE_STATE);
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(Get<uint32_t>(answer, 12), 1u);
  EXPECT_EQ(Get<uint32_t>(answer, 16), 1u);
  EXPECT_EQ(Get<uint32_t>(answer, 20), 0u);
  EXPECT_EQ(Get<uint32_t>(answer, 24), 120u);

  // The channel's timer tells every client the counts and the free length.
  master->Take();
  demod->DoOnTimer(TK418virtDemod::kTimerId);
  const Bytes info = Last(master->Take(), RMT_PKT_PAUSE_INFO);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.at(3), 0);
  EXPECT_EQ(Get<uint64_t>(info, 12), 30u * 8000);
  EXPECT_EQ(Get<uint64_t>(info, 20), 40u * 8000);
  // The free length follows the disk, which others write to meanwhile.
  const double free = demod->GetPauseLength();
  EXPECT_GT(free, 0.0);
  EXPECT_NEAR(double(Get<uint32_t>(info, 28)), free, free / 100);

  // Skip 0 with both flags 0 clears the buffer.
  master->socket->Feed(PauseState(0, 0, 0, 0, 120));
  EXPECT_EQ(s->PauseRecording, 0);
  EXPECT_EQ(demod->GetPauseBuffer()->GetWrittenCount(), 0u);
  // A channel that is not open closes the link with the type.
  master->socket->Feed(PauseState(int(data->RXCount), 0, 0, 0, 120));
  EXPECT_TRUE(master->record.destroyed);
}

TEST_F(RecorderPacketsTest, ScanListBoundsAndScanStatesOnEachRole) {
  TPeer* master = Join();
  TPeer* listener = Join();
  // 10922 items fill the largest packet and are taken whole (a new list,
  // not yet complete: nothing starts).
  master->socket->Feed(ScanList(10922, 12, 1, 29 + 12 * 10922));
  ASSERT_NE(window->GetScannerWindow(), nullptr);
  EXPECT_EQ(window->GetScannerWindow()->GetScanList().size(), 10922u);
  EXPECT_EQ(data->ScannerState, 0u);
  // A listener's list is checked, then ignored.
  listener->socket->Feed(ScanList(2, 12, 1, 29 + 24));
  EXPECT_EQ(window->GetScannerWindow()->GetScanList().size(), 10922u);

  // The master's states: one outside 0 to 4 is not stored; 4 is.
  master->socket->Feed(TwoValues(RMT_PKT_SCAN_STATE, int(N()), 0, 7));
  EXPECT_EQ(data->ScannerState, 0u);
  master->socket->Feed(TwoValues(RMT_PKT_SCAN_STATE, int(N()), 0, 4));
  EXPECT_EQ(data->ScannerState, 4u);
  listener->socket->Feed(TwoValues(RMT_PKT_SCAN_STATE, int(N()), 0, 0));
  EXPECT_EQ(data->ScannerState, 4u);

  // 30 bytes that claim 2 items, or items of another size, close with 39.
  struct Bad {
    uint32_t count, itemSize, length;
  } bad[] = {{2, 12, 30}, {1, 13, 29 + 13}, {0x15555556u, 12, 29 + 24}};
  for (const Bad& b : bad) {
    TPeer* peer = Join();
    data->ServerLog.Clear();
    peer->socket->Feed(ScanList(b.count, b.itemSize, 1, b.length));
    EXPECT_TRUE(peer->record.destroyed) << b.count << " " << b.itemSize;
    EXPECT_TRUE(Logged("error code = 39"));
  }
  EXPECT_FALSE(master->record.destroyed);
}

TEST_F(RecorderPacketsTest, ClientMirrorsTheServersRecorderAndSwitchesItsDDCTypeFirst) {
  ASSERT_GE(data->DDCBandwidths.GetCount(), 2);
  TK418Recorder* recorder = panel->GetRecorder();
  uint32_t typeSeen = ~0u;
  struct TSeen {
    TK418windowData* data;
    uint32_t* type;
    void Format(TK418Recorder*, uint32_t, uint32_t) { *type = data->DDCType; }
  } seen{data, &typeSeen};
  recorder->OnPlaybackFormat.Bind(&TSeen::Format, &seen);
  const uint32_t other = data->DDCType == 0 ? 1 : 0;
  for (int role : {0, 2}) {
    SCOPED_TRACE(role);
    TMemSocketRecord record;
    TTestLink link(new TMemSocket(&record), data, role);
    Bytes status = Packet(RMT_PKT_PLAYBACK_STATUS, int(N()), 57 + 8);
    Put<uint32_t>(status, 12, role == 0 ? other : data->DDCType);
    Put<uint32_t>(status, 16, 2);
    Put<uint64_t>(status, 20, 5000);
    Put<uint32_t>(status, 36, 12345 + uint32_t(role));
    Put<uint32_t>(status, 40, 16);
    memcpy(status.data() + 56, "play.ddc", 8);
    typeSeen = ~0u;
    ASSERT_TRUE(link.ProcessPacket(reinterpret_cast<const TK418RMT_Packet*>(status.data())));
    EXPECT_EQ(data->DDCType, other);
    EXPECT_EQ(typeSeen, other);  // already switched when the format arrived
    EXPECT_EQ(recorder->GetRemoteState(), 2u);
    EXPECT_STREQ(recorder->GetFileName().GetText(), "play.ddc");
    EXPECT_EQ(recorder->GetPlaybackLength(), 5000u);

    // A recording status, and a pause info for a channel.
    Bytes rec = Packet(RMT_PKT_RECORDING_STATUS, int(N()), 41 + 6);
    Put<uint32_t>(rec, 12, 1 | 4);
    Put<uint64_t>(rec, 24, 777);
    memcpy(rec.data() + 40, "r1.ddc", 6);
    link.ProcessPacket(reinterpret_cast<const TK418RMT_Packet*>(rec.data()));
    EXPECT_EQ(recorder->GetRemoteState(), 5u);
    EXPECT_STREQ(recorder->GetFileName().GetText(), "r1.ddc");
    Bytes info = Packet(RMT_PKT_PAUSE_INFO, 1, 32);
    Put<uint64_t>(info, 12, 11);
    Put<uint64_t>(info, 20, 22 + uint64_t(role));
    Put<uint32_t>(info, 28, 33);
    link.ProcessPacket(reinterpret_cast<const TK418RMT_Packet*>(info.data()));
    EXPECT_EQ(panel->GetDemod(1)->GetPauseBuffer()->GetWrittenCount(), 22u + unsigned(role));
  }
  // An index outside the type list is not applied; the state still is.
  TMemSocketRecord record;
  TTestLink link(new TMemSocket(&record), data, 0);
  Bytes status = Packet(RMT_PKT_PLAYBACK_STATUS, int(N()), 57);
  Put<uint32_t>(status, 12, 1000);
  link.ProcessPacket(reinterpret_cast<const TK418RMT_Packet*>(status.data()));
  EXPECT_EQ(data->DDCType, other);
  EXPECT_EQ(recorder->GetRemoteState(), 0u);
  recorder->OnPlaybackFormat.Reset();
  // A server's recorder commands reach nothing on a master client.
  link.ProcessPacket(reinterpret_cast<const TK418RMT_Packet*>(RecordStart("take.ddc").data()));
  EXPECT_FALSE(recorder->IsRecording());
}

TEST_F(RecorderPacketsTest, ClientSendersCarryTheNamePartWithZerosToTheWholePathsLength) {
  TMemSocketRecord record;
  auto* socket = new TMemSocket(&record);
  TTestLink link(socket, data, 0);
  const std::string whole = "C:\\a rather\\long\\path to\\the recordings\\night.ddc";
  data->DDCRecording.FileName = whole.c_str();
  data->DDCRecording.RecAction = 2;
  data->DDCRecording.SplitLarge = 1;
  data->DDCRecording.LoopPlayback = 1;
  link.SendRecordStart();
  link.SendPlaybackStart();
  link.SendRecorderPause(true, true);
  link.SendRecorderStop(0);
  link.SendPlaybackPosition(0x123456789ull);
  link.SendScanState(3, 17);
  TPeer view;
  view.socket = socket;
  std::vector<Bytes> sent = view.Take();
  ASSERT_EQ(sent.size(), 7u);
  // The tuning goes first, so that the server records at this client's.
  EXPECT_EQ(sent[0][0], RMT_PKT_TUNING);
  const Bytes& start = sent[1];
  ASSERT_EQ(start[0], RMT_PKT_RECORD_START);
  ASSERT_EQ(start.size(), 21 + whole.size());
  EXPECT_EQ(Get<uint32_t>(start, 12), 2u);
  EXPECT_EQ(Get<uint32_t>(start, 16), 1u);
  EXPECT_EQ(Text(start, 20), "night.ddc");
  for (size_t i = 20 + 9; i < start.size(); ++i) EXPECT_EQ(start[i], 0) << i;
  const Bytes& play = sent[2];
  ASSERT_EQ(play.size(), 17 + whole.size());
  EXPECT_EQ(Get<uint32_t>(play, 12), 1u);
  EXPECT_EQ(Text(play, 16), whole);
  EXPECT_EQ(Get<uint32_t>(sent[3], 12), 1u);
  EXPECT_EQ(Get<uint32_t>(sent[3], 16), 1u);
  EXPECT_EQ(Get<uint32_t>(sent[4], 12), 1u);
  EXPECT_EQ(Get<uint32_t>(sent[4], 16), 0u);
  EXPECT_EQ(Get<uint64_t>(sent[5], 12), 0x123456789ull);
  EXPECT_EQ(Get<uint32_t>(sent[6], 12), 17u);
  EXPECT_EQ(Get<uint32_t>(sent[6], 16), 3u);
  for (const Bytes& p : sent) EXPECT_EQ(p[3], N());
}

// The protocol's seeded mutation run over these types, now with a main
// window behind the links: no crash or hang, closes with the type, and no
// file made outside the recording folder.
TEST_F(RecorderPacketsTest, SeededMutationsOfTheRecorderPauseAndScanTypesOnEveryRole) {
  const unsigned seed = 0x4810u;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const int types[] = {23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 39, 41};
  std::set<std::string> before;
  Tree(documents, &before);
  const char* names[] = {"..", "a:b", "CON", "x.", "z.ddc", "..\\..\\up.ddc", "nul.txt", "C:\\abs.ddc"};
  int closed = 0;
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int type = types[rng() % (sizeof types / sizeof *types)];
    const int role = int(rng() % 4);
    uint32_t length = kRMTTypes[type].minimumLength + rng() % 48;
    if (type == RMT_PKT_SCAN_LIST && rng() % 2) length = 29 + 12 * (rng() % 20);
    Bytes p = Packet(type, kRMTTypes[type].channel == TK418RMT_ChannelKind::Channel ? int(rng() % 4) : int(N()), length);
    for (size_t i = 12; i < p.size(); ++i) p[i] = rng() % 3 ? uint8_t(rng() % 4) : uint8_t(rng());
    if ((type == 23 || type == 24) && rng() % 2) {
      const char* name = names[rng() % (sizeof names / sizeof *names)];
      const size_t at = type == 23 ? 20 : 16;
      p.resize(std::max(p.size(), at + strlen(name) + 1));
      Put<uint32_t>(p, 4, uint32_t(p.size()));
      memcpy(p.data() + at, name, strlen(name) + 1);
    }
    if (type == RMT_PKT_SCAN_LIST && rng() % 2) {
      Put<uint32_t>(p, 16, 12);
      Put<uint32_t>(p, 12, (uint32_t(p.size()) - 29) / 12 + rng() % 2);
    }
    if (type == RMT_PKT_SCAN_LIST) Put<uint32_t>(p, 24, uint32_t(rng() % 4) | (150u << 16));
    if (rng() % 6 == 0) {
      p.resize(12 + rng() % (p.size() - 11));  // too short for its type
      Put<uint32_t>(p, 4, uint32_t(p.size()));
    }
    TMemSocketRecord record;
    TTestLink link(new TMemSocket(&record), data, role);
    const bool kept = link.ProcessPacket(reinterpret_cast<const TK418RMT_Packet*>(p.data()));
    if (!kept) {
      ++closed;
      ASSERT_FALSE(link.IsReady());
    }
    if (data->ScannerState > 4) FAIL() << "scanner state " << data->ScannerState;
    if (panel->GetRecorder()->IsRecording()) panel->GetRecorder()->StopRecordingOnUIThread();
    if (round % 50 == 0) Pump();
    if (data->ServerLog.GetCount() > 500) data->ServerLog.Clear();
    if (data->ClientLog.GetCount() > 500) data->ClientLog.Clear();
  }
  Pump();
  EXPECT_GT(closed, 20);
  std::set<std::string> after;
  Tree(documents, &after);
  for (const std::string& f : after) {
    if (!before.count(f)) {
      EXPECT_EQ(f.rfind(folder + "\\", 0), 0u) << f;
    }
  }
}

}  // namespace
