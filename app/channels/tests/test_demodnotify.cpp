// HALVEX_GUI_TEST: the channel's owner is a real main window on the shared desktop.
// What the channel tells the plug-ins, seen through the main window's
// OnPluginNotify: the offsets and the mode on a mode change, a tuning
// offset, the squelch state, and the DDC2 and audio blocks of the active
// channel, which a plug-in may change before the rest of the path sees them.
#include <cstring>

#include "channelfixture.h"
#include "mainUnit.h"
#include "windowfixture.h"

namespace {

// One call to OnPluginNotify, kept by value: p holds the b bytes the pointer led to at that
// moment, so later changes to the caller's buffer don't show here.
struct TNotice {
  uint32_t code;
  int32_t a, b;
  std::vector<uint8_t> p;
};

}  // namespace

class DemodNotifyTest : public TK418WindowFixture {
protected:
  void SetUp() override {
    Prepare("hxnotify", true);
    // The factory has to be in place before the channel exists, so that the outputs it opens are
    // fakes the test can find in TFakeSink::Live().
    SetAudioSinkFactory(&TFakeSink::Make);
    window = new TK418window(device);
    data = window->GetData();
    data->DDCType = 2;
    data->DDC2Type = 0;
    data->AudioMinBlocks = 0;
    window->OnPluginNotify.Bind(&DemodNotifyTest::Seen, this);
    TmyRegistry key(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
    // A failure here leaves demod null, and GoogleTest still runs TearDown, where deleting a null
    // pointer does nothing.
    ASSERT_TRUE(key.OpenKey((root + "\\channel").c_str(), 1, KEY_ALL_ACCESS));
    demod = new TK418virtDemod("RX1", data);
    demod->LoadSettings(&key);
    // Creating and loading the channel may notify too; each test starts counting from an empty
    // list.
    notices.clear();
  }
  void TearDown() override {
    // The channel was built on the window's data, so it goes before the window.
    delete demod;
    delete window;
    SetAudioSinkFactory(nullptr);
    TK418WindowFixture::TearDown();
  }
  void Seen(uint32_t code, int32_t a, int32_t b, void* p) {
    TNotice n{code, a, b, {}};
    if (p && b > 0) n.p.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + b);
    // Stored before the zeroing below, so a test sees the block as it was sent. For 640 I/Q pairs
    // b is 5140: the zeroing skips 16 header bytes, clears 5120 and leaves the last 4 bytes alone.
    notices.push_back(n);
    // A plug-in that silences what it is given.
    if (code == 0x0E07 && silence) std::memset(static_cast<uint8_t*>(p) + 16, 0, static_cast<size_t>(b - 20));
  }
  std::vector<TNotice> Of(uint32_t code) {
    std::vector<TNotice> found;
    for (const TNotice& n : notices)
      if (n.code == code) found.push_back(n);
    return found;
  }
  // Reads bytes 8 to 15, so the notice must carry at least 16 bytes. The copy through memcpy
  // avoids a misaligned read from the byte vector.
  static int64_t FrequencyValue(const TNotice& n) {
    int64_t v;
    std::memcpy(&v, n.p.data() + 8, 8);
    return v;
  }
  static uint32_t Word(const TNotice& n, int index) {
    uint32_t v;
    std::memcpy(&v, n.p.data() + 4 * index, 4);
    return v;
  }

  TK418window* window = nullptr;
  TK418windowData* data = nullptr;
  TK418virtDemod* demod = nullptr;
  std::vector<TNotice> notices;
  bool silence = false;
};

TEST_F(DemodNotifyTest, ModeChangeTellsTheOffsetsAndTheModeCode) {
  // Both offsets are set to distinct values before the list is cleared, so the notices checked
  // below come from SetMode alone.
  demod->SetTuning(LoadShared(demod->GetSettings()->Freq), 1500, -700);
  notices.clear();
  demod->SetMode(kModeUSB);
  std::vector<TNotice> info = Of(0x0D0B);
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info[0].b, 16);
  EXPECT_EQ(Word(info[0], 0), 2u);
  EXPECT_EQ(FrequencyValue(info[0]), 1500);
  EXPECT_EQ(Word(info[1], 0), 3u);
  EXPECT_EQ(FrequencyValue(info[1]), -700);
  ASSERT_EQ(Of(0x0900).size(), 1u);
  // The notice carries the mode's code and not its index: USB is index 3 but code 5.
  EXPECT_EQ(Of(0x0900)[0].a, 5) << "the mode code of USB";
  notices.clear();
  demod->SetTuningOffset(true, 2500);
  info = Of(0x0D0B);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(Word(info[0], 0), 2u);
  EXPECT_EQ(FrequencyValue(info[0]), 2500);
}

TEST_F(DemodNotifyTest, SquelchStateIsToldWhenItChanges) {
  TK418DemodSettings* s = demod->GetSettings();
  s->SquelchValid = 1;
  s->SquelchFlags = 1;
  s->LSquelch = -50;
  // -80 lies below the -50 threshold and closes the squelch (a is 1); -20 further down opens it
  // again (a is 0).
  demod->GetResults()->RMSLevel = -80;
  demod->UpdateSquelch();
  demod->UpdateSquelch();
  ASSERT_EQ(Of(0x0B02).size(), 1u) << "once, on the change";
  EXPECT_EQ(Of(0x0B02)[0].a, 1);
  demod->GetResults()->RMSLevel = -20;
  demod->UpdateSquelch();
  ASSERT_EQ(Of(0x0B02).size(), 2u);
  EXPECT_EQ(Of(0x0B02)[1].a, 0);
}

TEST_F(DemodNotifyTest, ActiveChannelsBlocksReachThePluginsWhichMayChangeThem) {
  std::vector<float> iq(2 * 640, 0.25f);
  demod->ProcessDDC2(iq.data(), 640);
  EXPECT_TRUE(Of(0x0E07).empty()) << "an inactive channel's block is not sent";
  demod->SetActive(true);
  silence = true;
  demod->ProcessDDC2(iq.data(), 640);
  std::vector<TNotice> blocks = Of(0x0E07);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].a, 5);
  EXPECT_EQ(blocks[0].b, 640 * 8 + 20);
  EXPECT_EQ(Word(blocks[0], 0), 32000u);
  EXPECT_EQ(Word(blocks[0], 1), 32u);
  EXPECT_EQ(Word(blocks[0], 2), 2u);
  EXPECT_EQ(Word(blocks[0], 3), 640u);
  EXPECT_EQ(iq[0], 0.0f) << "the plug-in's change reaches the rest of the path";
  // Audio: the plug-in silences it, and silence is what the sound card gets.
  TFakeSink* card = nullptr;
  // The sound card's sink is picked by its block size: 960 frames of two 16-bit samples are 3840
  // bytes.
  for (TFakeSink* s : TFakeSink::Live())
    if (s->blockBytes == 3840) card = s;
  ASSERT_NE(card, nullptr);
  card->ClearWritten();
  notices.clear();
  std::vector<float> audio(960, 0.5f);
  demod->ProcessFinalAudio(audio.data(), 960);
  blocks = Of(0x0E07);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].a, 8);
  EXPECT_EQ(blocks[0].b, 960 * 4 + 20);
  EXPECT_EQ(Word(blocks[0], 0), 48000u);
  EXPECT_EQ(Word(blocks[0], 2), 1u);
  std::vector<int16_t> frames = card->Samples();
  ASSERT_EQ(frames.size(), 2u * 960);
  EXPECT_EQ(frames[0], 0);
  // The same audio without the silencing must come out non-zero, which shows that the zeros above
  // came from the plug-in and not from the volume or a dead output.
  silence = false;
  card->ClearWritten();
  demod->ProcessFinalAudio(audio.data(), 960);
  EXPECT_NE(card->Samples()[0], 0);
}
