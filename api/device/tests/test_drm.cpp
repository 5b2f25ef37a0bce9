// The DRM decoding process against the stand-in decoder: requests and their
// header bytes, the decoded audio and status, one process per channel, the
// missing, silent, hanging and lying decoders, the program file in the
// temporary folder and the job that ends the processes with their host.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HalvexAPI.h"
#include "HalvexDRMPipe.h"
#include "apicore.h"
#include "ddc2testsignals.h"
#include "demodulator.h"
#include "device.h"
#include "drmtestdecoder.h"

namespace halvex {
namespace {

using drmtest::TCall;

// Waits on a decoding process's handle end at once while `Fast` is set, so
// the 5-second limits pass in a moment; every other wait is real. With a
// `Gate`, the quick waits begin only once it is set (at most a minute on),
// so a limit runs out after the process has come as far as the test needs,
// however slowly a loaded machine starts it.
class TFastProcessClock : public IApiClock {
 public:
  int64_t Now() override { return SystemClock().Now(); }
  int64_t Frequency() override { return SystemClock().Frequency(); }
  DWORD WaitFor(HANDLE h, DWORD ms) override {
    if (!Fast.load() || !h || GetProcessId(h) == 0) return SystemClock().WaitFor(h, ms);
    if (Gate) WaitForSingleObject(Gate, 60000);
    ProcessWaits++;
    return WaitForSingleObject(h, 0);
  }
  std::atomic<bool> Fast{false};
  std::atomic<int> ProcessWaits{0};
  HANDLE Gate = nullptr;
};

std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name)
    if (c == '/') c = '-';
  return name;
}

// One channel's demodulator at 50000 Hz with its audio stage.
struct TChannel {
  explicit TChannel(uint32_t rate = 50000) {
    phasors = testsig::Phasors(rate);
    link.SampleRate = rate;
    link.Bandwidth = rate * 4 / 5;
    link.BlockLength = 1024;
    link.Phasors = phasors.data();
    d.Link = &link;
    d.Audio = &audio;
    audio.Sink = &taps;
  }
  // Selects DRM (which starts the decoding process) with audio running.
  void SelectDRM() {
    d.SetMode(DEMODULATOR_MODE_DRM);
    audio.Running = 1;
    d.Configure(false);
    audio.Allocate(1024, link.SampleRate, link.BlockLength);
  }
  DWORD ProcessId() const { return d.DRMProcess ? GetProcessId(d.DRMProcess) : 0; }

  TDDC2Link link;
  TAudioStage audio;
  testsig::TTapRecorder taps;
  std::vector<float> phasors;
  TDemodulator d;  // last: stops its process before the stage goes
};

class DRMDecoding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testsig::InitKernels(); }
  void SetUp() override {
    install = std::make_unique<drmtest::TDecoderInstall>(TestName());
    SetApiClock(&clock);
  }
  void TearDown() override {
    channels.clear();
    SetApiClock(nullptr);
    install.reset();
  }
  // Installs and registers the stand-in with `script`, then selects DRM on
  // a new channel.
  TChannel& Start(const std::string& script, bool viewers = false) {
    EXPECT_TRUE(install->Install(script, false, viewers));
    EXPECT_TRUE(install->Register());
    return Select();
  }
  TChannel& Select() {
    channels.push_back(std::make_unique<TChannel>());
    TChannel& c = *channels.back();
    c.SelectDRM();
    return c;
  }
  // Samples 0, 1, 2, ... (mod 2000, less 1000), continued across calls.
  std::vector<int16_t> Samples(uint32_t n) {
    std::vector<int16_t> s(n);
    for (uint32_t k = 0; k < n; ++k, ++next) s[k] = int16_t(int32_t(next % 2000) - 1000);
    return s;
  }
  static long long SumOf(uint64_t from, uint32_t n) {
    long long sum = 0;
    for (uint64_t k = from; k < from + n; ++k) sum += int32_t(k % 2000) - 1000;
    return sum;
  }
  void Feed(TChannel& c, uint32_t n) {
    const std::vector<int16_t> s = Samples(n);
    c.d.ExchangeDRM(s.data(), n);
  }
  void Blocks(TChannel& c, uint32_t count) {
    for (uint32_t b = 0; b < count; ++b) Feed(c, HALVEX_DRM_BLOCK_SAMPLES);
  }

  TFastProcessClock clock;
  std::unique_ptr<drmtest::TDecoderInstall> install;
  std::vector<std::unique_ptr<TChannel>> channels;
  uint64_t next = 0;
};

// --- exchange --------------------------------------------------------------------

TEST_F(DRMDecoding, RequestsCarryWhole8192SampleBlocksAndTheRestWaits) {
  TChannel& c = Start("valid-from 1\n");
  ASSERT_EQ(c.d.DRMStartError, 0u);
  ASSERT_FALSE(c.d.DRMNotRunning);
  Feed(c, 8000);
  EXPECT_TRUE(install->Calls().empty());
  EXPECT_EQ(c.d.DRMFill, 8000u);
  Feed(c, 8000);
  std::vector<TCall> calls = install->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Count, 8192);
  EXPECT_EQ(calls[0].Sum, SumOf(0, 8192));
  EXPECT_EQ(c.d.DRMFill, 7808u);
  for (int k = 0; k < 3; ++k) Feed(c, 8000);
  calls = install->Calls();
  ASSERT_EQ(calls.size(), 4u);  // 40000 samples
  for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(calls[b].Sum, SumOf(8192 * b, 8192)) << b;
  EXPECT_EQ(c.d.DRMFill, 40000u - 4 * 8192);
}

TEST_F(DRMDecoding, EachSelectionOfDRMSendsOneRestartAndKeepsTheProcess) {
  TChannel& c = Start("");
  const DWORD pid = c.ProcessId();
  ASSERT_NE(pid, 0u);
  Blocks(c, 3);
  ASSERT_TRUE(c.d.SetMode(DEMODULATOR_MODE_AM));
  ASSERT_TRUE(c.d.SetMode(DEMODULATOR_MODE_DRM));
  EXPECT_EQ(c.ProcessId(), pid);  // another mode leaves the process idle
  Blocks(c, 2);
  const std::vector<TCall> calls = install->Calls();
  ASSERT_EQ(calls.size(), 5u);
  const unsigned expected[] = {1, 0, 0, 1, 0};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(calls[k].Reset, expected[k]) << k;
  // The decoder is set up once, before its control block is cleared.
  const std::vector<std::string> log = install->Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1].rfind("init", 0), 0u);
  EXPECT_EQ(log[2], "clear");
}

struct TSelectionStep {
  uint32_t AudioService, DataService;
  unsigned Audio, Data;  // what the decoder's control block carried
};

// Services: 0 audio, 1 data, 2 data, 3 nothing; statuses valid from call 3.
const TSelectionStep kSelectionSteps[] = {
    {1, 2, 0, 0},  // no valid status yet: nothing is selected
    {1, 2, 0, 0},
    {1, 2, 0, 0},  // this call's status is the first valid one
    {1, 2, 1, 2},
    {3, 2, 0, 0},  // service 2 carries no audio; data 2 was already passed
    {2, 2, 0, 0},
    {1, 0, 1, 0},  // no data service forgets the current one
    {1, 2, 1, 2},
    {1, 1, 1, 0},  // service 0 carries no data
    {1, 2, 1, 0},
};

TEST_F(DRMDecoding, SelectionsFollowTheLastValidStatusAndDataIsPassedOncePerChange) {
  TChannel& c = Start("valid-from 3\nflags 1 4 4 0\n", true);
  for (const TSelectionStep& s : kSelectionSteps) {
    ASSERT_EQ(c.d.SetParam(DEMODULATOR_PARAM_DRM_AUDIO_SERVICE, &s.AudioService, 4), 0u);
    ASSERT_EQ(c.d.SetParam(DEMODULATOR_PARAM_DRM_DATA_SERVICE, &s.DataService, 4), 0u);
    Blocks(c, 1);
  }
  const std::vector<TCall> calls = install->Calls();
  ASSERT_EQ(calls.size(), std::size(kSelectionSteps));
  for (size_t k = 0; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].Audio, kSelectionSteps[k].Audio) << "call " << k + 1;
    EXPECT_EQ(calls[k].Data, kSelectionSteps[k].Data) << "call " << k + 1;
  }
}

TEST_F(DRMDecoding, WithoutTheViewersNoDataServiceIsSelected) {
  TChannel& c = Start("valid-from 1\nflags 5 5 5 5\n");
  const uint32_t data = 2;
  ASSERT_EQ(c.d.SetParam(DEMODULATOR_PARAM_DRM_DATA_SERVICE, &data, 4), 0u);
  Blocks(c, 3);
  const std::vector<TCall> calls = install->Calls();
  ASSERT_EQ(calls.size(), 3u);
  for (const TCall& k : calls) EXPECT_EQ(k.Data, 0u);
  EXPECT_EQ(calls[2].Audio, 1u);
}

// --- audio and status -------------------------------------------------------------

TEST_F(DRMDecoding, FramesReachTheTapAsLeftPlusRightOver65536) {
  TChannel& c = Start("tone 0 32767 32767\n");
  Blocks(c, 2);
  const std::vector<float>& tap = c.taps.Taps[0];
  ASSERT_EQ(tap.size(), 2u * 8192);
  for (float v : tap) ASSERT_EQ(v, 65534.0f / 65536.0f);
}

TEST_F(DRMDecoding, TheDecodersToneReachesTheTapAtItsAmplitude) {
  TChannel& c = Start("tone 1000 16384 8192\n");
  Blocks(c, 4);
  const std::vector<float>& tap = c.taps.Taps[0];
  ASSERT_EQ(tap.size(), 4u * 8192);
  EXPECT_NEAR(testsig::ToneAmplitude(tap.data(), tap.size(), 1000, 48000), 24576.0 / 65536, 1e-3);
}

TEST_F(DRMDecoding, StateFiveCarriesTheConvertedStatusOnceOneIsValid) {
  TChannel& c = Start(
      "valid-from 2\nflags 0x101 4 0 0\nlabel Station \xE9t\xE9\ntext 1 2 News\n"
      "entry 0 1 5 7 99\nentry 1 0 1 1 5\nentry 2 1 2 0 42\n");
  std::vector<uint8_t> raw(kDRMStatusSize, 0xAB);
  Blocks(c, 1);
  ASSERT_EQ(c.d.GetState(DEMODULATOR_STATE_DRM_STATUS, raw.data(), kDRMStatusSize), 0u);
  for (uint8_t b : raw) ASSERT_EQ(b, 0);
  Blocks(c, 2);
  ASSERT_EQ(c.d.GetState(DEMODULATOR_STATE_DRM_STATUS, raw.data(), kDRMStatusSize), 0u);
  HalvexDRMStatus s;
  memcpy(&s, raw.data(), sizeof s);
  EXPECT_EQ(s.Valid, 1u);
  EXPECT_EQ(s.A1, 3u);  // the stand-in numbers its statuses by call
  EXPECT_STREQ(s.Label, L"Station \u00e9t\u00e9");
  EXPECT_STREQ(s.Services[1].Texts[2], L"News");
  EXPECT_EQ(s.Services[0].Flags, 1);
  EXPECT_EQ(s.Services[1].Flags, 4);
  EXPECT_EQ(s.Entries[0].Present, 1u);
  EXPECT_EQ(s.Entries[0].Kind, 5);
  EXPECT_EQ(s.Entries[0].Flag, 1u);
  EXPECT_EQ(s.Entries[0].Value, 0u);
  const uint8_t* absent = reinterpret_cast<const uint8_t*>(&s.Entries[1]);
  for (size_t k = 0; k < sizeof(HalvexDRMEntry); ++k) EXPECT_EQ(absent[k], 0) << k;
  EXPECT_EQ(s.Entries[2].Value, 42u);
  EXPECT_EQ(s.Entries[2].Flag, 0u);
}

TEST(DRMStatus, ConversionCopiesNumbersWidensTextsAndCleansEntries) {
  HalvexDRMDecoderStatus from;
  memset(&from, 0x5A, sizeof from);  // every byte the conversion must not pass on is set
  from.Valid = 1;
  from.A1 = 11, from.A4 = 44, from.B2 = 0x1234, from.C1 = 0xDEADBEEF, from.D1 = 0x0102030405060708ull;
  from.E1 = 0xE1, from.F1 = 0xF1F1, from.F2 = 0xF2F2, from.G1 = 0x61, from.H4 = 0x1122334455667788ull;
  memset(from.Label, 'L', sizeof from.Label - 1);
  from.Label[sizeof from.Label - 1] = 0;  // 151 characters: cut to 144
  for (uint32_t i = 0; i < 4; ++i) {
    from.Services[i].Flags = 0x100 | (1u << i);
    memset(from.Services[i].Texts[3], 'a' + char(i), 255);
    from.Services[i].Texts[3][255] = 0;
    strcpy(from.Services[i].Texts[0], "\xC4rger");  // code page 1252
    for (uint32_t k = 0; k < 32; ++k) from.Services[i].Values[k] = uint8_t(k + i);
  }
  const HalvexDRMDecoderEntry entries[4] = {
      {0, 1, {}, 1, 5}, {1, 2, {}, 9, 77}, {7, 5, {}, 0, 88}, {1, 0, {}, 1, 123}};
  memcpy(from.Entries, entries, sizeof entries);

  HalvexDRMStatus to;
  memset(&to, 0xCC, sizeof to);
  TDemodulator::ConvertDRMStatus(to, from);
  EXPECT_EQ(to.Valid, 1u);
  EXPECT_EQ(to.A1, 11u);
  EXPECT_EQ(to.A4, 44u);
  EXPECT_EQ(to.B2, 0x1234);
  EXPECT_EQ(to.C1, 0xDEADBEEFu);
  EXPECT_EQ(to.D1, 0x0102030405060708ull);
  EXPECT_EQ(to.E1, 0xE1);
  EXPECT_EQ(to.F1, 0xF1F1);
  EXPECT_EQ(to.F2, 0xF2F2);
  EXPECT_EQ(to.G1, 0x61);
  EXPECT_EQ(to.H4, 0x1122334455667788ull);
  EXPECT_EQ(wcslen(to.Label), 144u);
  for (uint32_t i = 0; i < 4; ++i) {
    const HalvexDRMService& s = to.Services[i];
    EXPECT_EQ(s.Flags, 1u << i);
    EXPECT_STREQ(s.Texts[0], L"\u00c4rger");
    EXPECT_EQ(wcslen(s.Texts[3]), 255u);
    EXPECT_EQ(s.Texts[3][254], wchar_t(L'a' + i));
    EXPECT_EQ(wcslen(s.Texts[1]), 255u);  // unterminated in the source: cut to fit
    EXPECT_EQ(s.Texts[1][0], L'Z');
    for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(s.Values[k], k + i);
  }
  const uint8_t* absent = reinterpret_cast<const uint8_t*>(&to.Entries[0]);
  for (size_t k = 0; k < sizeof(HalvexDRMEntry); ++k) EXPECT_EQ(absent[k], 0) << k;
  EXPECT_EQ(to.Entries[1].Present, 1u);
  EXPECT_EQ(to.Entries[1].Kind, 2);
  EXPECT_EQ(to.Entries[1].Flag, 1u);
  EXPECT_EQ(to.Entries[1].Value, 77u);
  EXPECT_EQ(to.Entries[2].Present, 1u);  // any non-zero flag is present
  EXPECT_EQ(to.Entries[2].Flag, 0u);
  EXPECT_EQ(to.Entries[2].Value, 0u);    // kind 5 has no value
  EXPECT_EQ(to.Entries[3].Value, 123u);
}

// --- processes ---------------------------------------------------------------------

TEST_F(DRMDecoding, EachChannelRunsItsOwnProcess) {
  ASSERT_TRUE(install->Install(""));
  ASSERT_TRUE(install->Register());
  std::vector<DWORD> pids;
  for (int k = 0; k < 3; ++k) {
    TChannel& c = Select();
    ASSERT_EQ(c.d.DRMStartError, 0u) << k;
    pids.push_back(c.ProcessId());
  }
  std::vector<DWORD> running = drmtest::DecodingProcesses();
  std::sort(pids.begin(), pids.end());
  std::sort(running.begin(), running.end());
  EXPECT_EQ(running, pids);
  for (auto& c : channels) Blocks(*c, 1);
  EXPECT_EQ(install->Calls().size(), 3u);
  EXPECT_TRUE(drmtest::Exists(install->ProgramFile()));
  channels.clear();
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
  EXPECT_FALSE(drmtest::Exists(install->ProgramFolder()));  // the last stop removes it
}

TEST_F(DRMDecoding, WithoutADecoderNothingIsMadeAndTheNextSelectionStartsIt) {
  ASSERT_TRUE(install->Install(""));  // installed but not registered
  TChannel& c = Select();
  EXPECT_EQ(c.d.Mode, DEMODULATOR_MODE_DRM);
  EXPECT_NE(c.d.DRMStartError, 0u);
  EXPECT_TRUE(c.d.DRMNotRunning);
  EXPECT_FALSE(drmtest::Exists(install->ProgramFolder()));
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
  Blocks(c, 2);  // dropped
  EXPECT_EQ(c.d.DRMFill, 0u);
  EXPECT_EQ(c.taps.Blocks[0], 0u);
  std::vector<uint8_t> raw(kDRMStatusSize, 0xAB);
  ASSERT_EQ(c.d.GetState(DEMODULATOR_STATE_DRM_STATUS, raw.data(), kDRMStatusSize), 0u);
  for (uint8_t b : raw) ASSERT_EQ(b, 0);

  ASSERT_TRUE(install->Register());
  ASSERT_TRUE(c.d.SetMode(DEMODULATOR_MODE_AM));
  ASSERT_TRUE(c.d.SetMode(DEMODULATOR_MODE_DRM));
  EXPECT_EQ(c.d.DRMStartError, 0u);
  EXPECT_FALSE(c.d.DRMNotRunning);
  Blocks(c, 1);
  EXPECT_EQ(install->Calls().size(), 1u);
}

// --- decoders that fail --------------------------------------------------------------

TEST_F(DRMDecoding, ADecoderWithoutAnExportIsRefusedWith127) {
  ASSERT_TRUE(install->Install("", true));
  ASSERT_TRUE(install->Register());
  TChannel& c = Select();
  EXPECT_EQ(c.d.DRMStartError, uint32_t(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(c.d.DRMNotRunning);
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
  EXPECT_FALSE(drmtest::Exists(install->ProgramFolder()));
}

TEST_F(DRMDecoding, ASilentProgramIsEndedWith258AndItsFileRemoved) {
  // The limit runs out once the program is loading the decoder.
  clock.Gate = CreateEventA(nullptr, TRUE, FALSE, "HalvexDRMTestSilent");
  clock.Fast = true;
  TChannel& c = Start("silent HalvexDRMTestSilent\n");
  EXPECT_EQ(WaitForSingleObject(clock.Gate, 0), WAIT_OBJECT_0);
  CloseHandle(clock.Gate);
  clock.Gate = nullptr;
  EXPECT_EQ(c.d.DRMStartError, uint32_t(WAIT_TIMEOUT));
  EXPECT_GE(clock.ProcessWaits.load(), 500);
  EXPECT_TRUE(c.d.DRMNotRunning);
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
  EXPECT_FALSE(drmtest::Exists(install->ProgramFolder()));
  const std::vector<std::string> log = install->Log();
  ASSERT_EQ(log.size(), 1u);  // it had loaded the decoder, which never returned
  EXPECT_EQ(log[0].rfind("attach", 0), 0u);
}

TEST_F(DRMDecoding, AFailedBlockGivesNoAudioNoStatusAndForgetsTheServices) {
  TChannel& c = Start("valid-from 1\nflags 1 0 0 0\nfail-at 2 7\n");
  Blocks(c, 4);
  const std::vector<TCall> calls = install->Calls();
  ASSERT_EQ(calls.size(), 4u);
  // Call 1's status marks service 0 as audio; call 2 fails, so call 3 goes
  // without it, and call 3's status brings it back for call 4.
  const unsigned audio[] = {0, 1, 0, 1};
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(calls[k].Audio, audio[k]) << k;
  EXPECT_FALSE(c.d.DRMNotRunning);
  EXPECT_EQ(c.taps.Taps[0].size(), 3u * 8192);
  EXPECT_EQ(c.d.DRMDecoderStatus.A1, 4u);
}

TEST_F(DRMDecoding, ADecoderClaimingMoreFramesThanTheAreaFailsOnlyThatBlock) {
  TChannel& c = Start("frames-at 2 19201\n");
  Blocks(c, 3);
  EXPECT_EQ(install->Calls().size(), 3u);
  EXPECT_FALSE(c.d.DRMNotRunning);
  EXPECT_EQ(c.taps.Taps[0].size(), 2u * 8192);  // blocks 1 and 3
}

TEST_F(DRMDecoding, AHungDecoderIsEndedWithinTheLimit) {
  TChannel& c = Start("hang 2 HalvexDRMTestHangAtTwo\n");
  Blocks(c, 1);
  // The limit runs out once the decoder has taken the block it hangs in.
  clock.Gate = CreateEventA(nullptr, TRUE, FALSE, "HalvexDRMTestHangAtTwo");
  clock.Fast = true;
  Blocks(c, 2);  // the first of these never gets an answer
  EXPECT_EQ(WaitForSingleObject(clock.Gate, 0), WAIT_OBJECT_0);
  CloseHandle(clock.Gate);
  clock.Gate = nullptr;
  EXPECT_TRUE(c.d.DRMNotRunning);
  EXPECT_EQ(c.d.DRMDecoderStatus.Valid, 0u);
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
  EXPECT_EQ(install->Calls().size(), 2u);
  EXPECT_EQ(c.taps.Taps[0].size(), 8192u);
}

// The host's side of a decoding process whose replies a test writes: a
// child that only exists to be ended stands in for the process, and the
// replies are written into the pipe beforehand.
struct TScriptedReplies {
  explicit TScriptedReplies(TChannel& c) {
    c.SelectDRM();  // no decoder registered: not running
    EXPECT_TRUE(CreatePipe(&ReplyRead, &ReplyWrite, nullptr, 262144));
    EXPECT_TRUE(CreatePipe(&RequestRead, &RequestWrite, nullptr, 32768));
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    EXPECT_TRUE(CreateProcessA(self, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    c.d.DRMAudio = static_cast<float*>(PageAlloc(153600));
    c.d.DRMProcess = pi.hProcess;
    c.d.DRMReplyPipe = ReplyRead;
    c.d.DRMRequestPipe = RequestWrite;
    c.d.DRMNotRunning = 0;
    c.d.DRMDecoderStatus.Valid = 1;
  }
  ~TScriptedReplies() {
    if (ReplyWrite) CloseHandle(ReplyWrite);
    CloseHandle(RequestRead);
  }
  // A reply claiming `frames`, followed by `audioBytes` bytes of audio.
  void Reply(int32_t frames, size_t audioBytes) {
    HalvexDRMReply reply = {};
    reply.Header.FrameCount = frames;
    reply.Status.Valid = 1;
    DWORD put;
    EXPECT_TRUE(WriteFile(ReplyWrite, &reply, sizeof reply, &put, nullptr));
    std::vector<uint8_t> audio(audioBytes, 0x11);
    if (audioBytes) {
      EXPECT_TRUE(WriteFile(ReplyWrite, audio.data(), DWORD(audio.size()), &put, nullptr));
    }
  }
  // The process's end of the replies goes: what was written stays readable.
  void EndReplies() {
    CloseHandle(ReplyWrite);
    ReplyWrite = nullptr;
  }
  // The channel's state after a pipe failure: ended, no status, no audio,
  // and exactly one request sent.
  static void ExpectEnded(TChannel& c, HANDLE requestRead) {
    EXPECT_TRUE(c.d.DRMNotRunning);
    EXPECT_EQ(c.d.DRMDecoderStatus.Valid, 0u);
    EXPECT_EQ(c.taps.Blocks[0], 0u);
    EXPECT_EQ(c.d.DRMReplyPipe, nullptr);
    DWORD left = 0;
    ASSERT_TRUE(PeekNamedPipe(requestRead, nullptr, 0, nullptr, &left, nullptr));
    EXPECT_EQ(left, sizeof(HalvexDRMRequest));
  }
  HANDLE ReplyRead = nullptr, ReplyWrite = nullptr, RequestRead = nullptr, RequestWrite = nullptr;
};

// A reply that claims more frames than the program's output area.
struct TLyingReply : ::testing::TestWithParam<int32_t> {
  static void SetUpTestSuite() { testsig::InitKernels(); }
};

TEST_P(TLyingReply, IsAPipeFailureAndReadsNoAudio) {
  TChannel c;
  TScriptedReplies replies(c);
  replies.Reply(GetParam(), 160000);
  std::vector<int16_t> s(HALVEX_DRM_BLOCK_SAMPLES, 1);
  c.d.ExchangeDRM(s.data(), HALVEX_DRM_BLOCK_SAMPLES);
  TScriptedReplies::ExpectEnded(c, replies.RequestRead);
}
INSTANTIATE_TEST_SUITE_P(Counts, TLyingReply, ::testing::Values(19201, 38401, -1));

// Audio that ends short of the frames its reply announced (the process gone
// after part of it, or none at all) leaves the pipe out of step: the
// process is ended like after any other pipe failure.
struct TShortAudio : ::testing::TestWithParam<size_t> {
  static void SetUpTestSuite() { testsig::InitKernels(); }
};

TEST_P(TShortAudio, EndsTheDecodingProcess) {
  TChannel c;
  TScriptedReplies replies(c);
  replies.Reply(100, GetParam());  // 400 bytes announced
  replies.EndReplies();
  std::vector<int16_t> s(HALVEX_DRM_BLOCK_SAMPLES, 1);
  c.d.ExchangeDRM(s.data(), HALVEX_DRM_BLOCK_SAMPLES);
  TScriptedReplies::ExpectEnded(c, replies.RequestRead);
}
INSTANTIATE_TEST_SUITE_P(Bytes, TShortAudio, ::testing::Values(size_t(0), size_t(10), size_t(399)));

// Answers every wait that is not on a process at once, from the handle's
// state alone, and keeps the longest bound it was asked for: a lock held
// elsewhere reads as timed out without the real wait.
class TQuickLockClock : public IApiClock {
 public:
  int64_t Now() override { return SystemClock().Now(); }
  int64_t Frequency() override { return SystemClock().Frequency(); }
  DWORD WaitFor(HANDLE h, DWORD ms) override {
    if (h && GetProcessId(h) != 0) return SystemClock().WaitFor(h, ms);
    if (ms > Longest) Longest = ms;
    return WaitForSingleObject(h, 0);
  }
  DWORD Longest = 0;
};

TEST_F(DRMDecoding, AFileLockHeldElsewhereFailsTheStartWithinItsBound) {
  ASSERT_TRUE(install->Install(""));
  ASSERT_TRUE(install->Register());
  HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr), release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Another host in its start: holds the lock (for at most 30 s here).
  std::thread holder([&] {
    HANDLE m = CreateMutexA(nullptr, FALSE, "__RUZODU_HalvexAPI_DRM_LOCK__");
    WaitForSingleObject(m, 30000);
    SetEvent(taken);
    WaitForSingleObject(release, 30000);
    ReleaseMutex(m);
    CloseHandle(m);
  });
  ASSERT_EQ(WaitForSingleObject(taken, 30000), WAIT_OBJECT_0);
  TQuickLockClock quick;
  SetApiClock(&quick);
  TChannel& c = Select();
  SetApiClock(&clock);
  SetEvent(release);
  holder.join();
  CloseHandle(taken);
  CloseHandle(release);
  EXPECT_EQ(c.d.DRMStartError, DWORD(WAIT_TIMEOUT));
  EXPECT_TRUE(c.d.DRMNotRunning);
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
  EXPECT_GE(quick.Longest, 5000u);  // a bound, and above the first reply's 5 s
  EXPECT_LT(quick.Longest, 60000u);
  // Once the lock is free, the next selection starts the process.
  ASSERT_TRUE(c.d.SetMode(DEMODULATOR_MODE_AM));
  ASSERT_TRUE(c.d.SetMode(DEMODULATOR_MODE_DRM));
  EXPECT_EQ(c.d.DRMStartError, 0u);
  EXPECT_FALSE(c.d.DRMNotRunning);
}

TEST_F(DRMDecoding, AHungDecoderDoesNotHoldUpStopDDC2) {
  ASSERT_TRUE(install->Install("hang 3 HalvexDRMTestHang\n"));
  ASSERT_TRUE(install->Register());
  HANDLE hung = CreateEventA(nullptr, TRUE, FALSE, "HalvexDRMTestHang");
  TDevice* dev = new TDevice();
  ASSERT_TRUE(dev->Open(nullptr));
  ASSERT_TRUE(dev->SetPower(1));
  ASSERT_TRUE(dev->SetDDC1(3));  // DDC2 at 50000 Hz
  ASSERT_TRUE(dev->SetDemodulatorMode(0, DEMODULATOR_MODE_DRM));
  ASSERT_EQ(drmtest::DecodingProcesses().size(), 1u);
  ASSERT_TRUE(dev->StartDDC1(1024));
  ASSERT_TRUE(dev->StartDDC2(0, 1024));
  ASSERT_TRUE(dev->StartAudio(0, 1024));
  ASSERT_EQ(WaitForSingleObject(hung, 60000), WAIT_OBJECT_0);
  clock.Fast = true;
  EXPECT_TRUE(dev->StopDDC2(0));
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
  uint32_t mode = 0;
  ASSERT_TRUE(dev->GetDemodulatorMode(0, &mode));
  EXPECT_EQ(mode, uint32_t(DEMODULATOR_MODE_DRM));
  dev->StopDDC1();
  dev->Release();
  CloseHandle(hung);
}

// --- the program and its file ----------------------------------------------------

TEST_F(DRMDecoding, TheProgramRunsMaskedAndItsDecoderCannotWriteIntoTheReplies) {
  TChannel& c = Start("noise\nvalid-from 1\nflags 1 0 0 0\n");
  Blocks(c, 3);
  EXPECT_FALSE(c.d.DRMNotRunning);
  const std::vector<TCall> calls = install->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].Audio, 1u);
  EXPECT_EQ(c.d.DRMDecoderStatus.A1, 3u);
  EXPECT_EQ(c.taps.Taps[0].size(), 3u * 8192);
  unsigned fpcw = 0, mxcsr = 0;
  const std::vector<std::string> log = install->Log();
  ASSERT_GE(log.size(), 2u);
  ASSERT_EQ(sscanf(log[1].c_str(), "init fpcw %x mxcsr %x", &fpcw, &mxcsr), 2);
  EXPECT_EQ(fpcw & 0x33F, 0x33Fu);  // every exception masked, 64-bit precision
  EXPECT_EQ(mxcsr & 0x1F80, 0x1F80u);
}

TEST_F(DRMDecoding, AChangedProgramFileIsRewrittenBeforeItRuns) {
  ASSERT_TRUE(install->Install(""));
  ASSERT_TRUE(install->Register());
  CreateDirectoryA(install->ProgramFolder().c_str(), nullptr);
  ASSERT_TRUE(drmtest::WriteText(install->ProgramFile(), "MZ not the decoding program"));
  TChannel& c = Select();
  ASSERT_EQ(c.d.DRMStartError, 0u);
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(211), MAKEINTRESOURCEA(10));
  ASSERT_NE(r, nullptr);
  const std::string program(static_cast<const char*>(LockResource(LoadResource(nullptr, r))),
                            SizeofResource(nullptr, r));
  EXPECT_EQ(drmtest::ReadText(install->ProgramFile()), program);
}

TEST_F(DRMDecoding, AChangedProgramFileInUseFailsTheStart) {
  ASSERT_TRUE(install->Install(""));
  ASSERT_TRUE(install->Register());
  CreateDirectoryA(install->ProgramFolder().c_str(), nullptr);
  const std::string stranger = "MZ someone else's program";
  ASSERT_TRUE(drmtest::WriteText(install->ProgramFile(), stranger));
  // Held as a running program holds its file: readable, not writable.
  HANDLE inUse = CreateFileA(install->ProgramFile().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             0, nullptr);
  ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
  TChannel& c = Select();
  EXPECT_EQ(c.d.DRMStartError, uint32_t(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(c.d.DRMNotRunning);
  EXPECT_TRUE(drmtest::DecodingProcesses().empty());
  CloseHandle(inUse);
  EXPECT_EQ(drmtest::ReadText(install->ProgramFile()), stranger);
}

TEST_F(DRMDecoding, TheProgramEndsWithoutAnswerWhenNoFirstMessageComes) {
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(211), MAKEINTRESOURCEA(10));
  ASSERT_NE(r, nullptr);
  const std::string program(static_cast<const char*>(LockResource(LoadResource(nullptr, r))),
                            SizeofResource(nullptr, r));
  const std::string file = install->Root + "HalvexDRM.exe";
  ASSERT_TRUE(drmtest::WriteText(file, program));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE replyRead, replyWrite, requestRead, requestWrite;
  ASSERT_TRUE(CreatePipe(&replyRead, &replyWrite, &inherit, 4096));
  ASSERT_TRUE(CreatePipe(&requestRead, &requestWrite, &inherit, 4096));
  SetHandleInformation(replyRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(requestWrite, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = requestRead;
  si.hStdOutput = replyWrite;
  PROCESS_INFORMATION pi;
  ASSERT_TRUE(CreateProcessA(file.c_str(), nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  CloseHandle(replyWrite);
  CloseHandle(requestRead);
  // 1023 bytes are not the message either.
  std::vector<char> partial(1023, 'x');
  DWORD put;
  ASSERT_TRUE(WriteFile(requestWrite, partial.data(), 1023, &put, nullptr));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  char answer[4];
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(replyRead, answer, 4, &got, nullptr));
  EXPECT_EQ(got, 0u);
  CloseHandle(pi.hProcess);
  CloseHandle(replyRead);
  CloseHandle(requestWrite);
}

// Ending the host ends its decoding processes: a copy of this program is
// the host (the test below, in its child role), and it is ended by force.
TEST_F(DRMDecoding, EndingTheHostEndsItsDecodingProcesses) {
  ASSERT_TRUE(install->Install(""));
  ASSERT_TRUE(install->Register());
  const std::string pidFile = install->Root + "decoder.pid";
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "HalvexDRMTestHostReady");
  SetEnvironmentVariableA("HALVEX_DRM_HOST_PID_FILE", pidFile.c_str());
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  HANDLE host = nullptr;
  const bool started =
      drmtest::RunCommand(std::string("\"") + self + "\" --gtest_filter=DRMHostRole.ServesUntilEnded", &host);
  const DWORD startError = GetLastError();
  // Gone before any check can end the test: left set, the host role's test
  // would take this process for the host when it runs next.
  SetEnvironmentVariableA("HALVEX_DRM_HOST_PID_FILE", nullptr);
  ASSERT_TRUE(started) << "the host did not start: error " << startError;
  HANDLE waits[2] = {ready, host};
  ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0);
  const DWORD pid = DWORD(atol(drmtest::ReadText(pidFile).c_str()));
  ASSERT_NE(pid, 0u);
  HANDLE decoder = OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(WaitForSingleObject(decoder, 0), WAIT_TIMEOUT);
  TerminateProcess(host, 1);
  EXPECT_EQ(WaitForSingleObject(decoder, 30000), WAIT_OBJECT_0);
  CloseHandle(decoder);
  WaitForSingleObject(host, 30000);
  CloseHandle(host);
  CloseHandle(ready);
}

TEST(DRMHostRole, ServesUntilEnded) {
  char pidFile[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("HALVEX_DRM_HOST_PID_FILE", pidFile, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "runs only as the host of the test above";
  testsig::InitKernels();
  TChannel c;
  c.SelectDRM();
  ASSERT_EQ(c.d.DRMStartError, 0u);
  ASSERT_TRUE(drmtest::WriteText(pidFile, std::to_string(c.ProcessId())));
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, "HalvexDRMTestHostReady");
  ASSERT_NE(ready, nullptr);
  SetEvent(ready);
  CloseHandle(ready);
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, 120000);  // ended by the test long before
}

}  // namespace
}  // namespace halvex
