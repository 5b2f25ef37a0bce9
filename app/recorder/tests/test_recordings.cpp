// HALVEX_GUI_TEST: the recorders post to hidden windows of the GUI thread.
// Damaged recordings through the wave library's probe and player: cut
// files, flipped bytes and foreign files renamed as recordings, from a
// seeded generator, so every failure names the seed and case that
// reproduce it. StartPlayback refuses or plays, the pull ends cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "recordertesting.h"

using namespace rectest;

namespace {

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

class DamagedRecordingsTest : public RecorderFixture {
protected:
  // A good recording of each kind: audio ".wav" and ".wwv", DDC ".rxw" and
  // ".ddc" (with every item and time stamps).
  void MakeOriginals() {
    TK418Recorder* audio = MakeAudio();
    audio->GetSettings()->RecAction = 1;
    audio->GetSettings()->StoreFreq = 1;
    std::vector<float> tone(960);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = float(i) / 960.0f;
    for (const char* name : {"good.wav", "good.wwv"}) {
      ASSERT_TRUE(audio->StartRecording(Path(name).c_str()));
      for (int b = 0; b < 5; ++b) audio->WriteSamples(tone.data(), 960);
      audio->StopRecording();
    }
    delete audio;
    TK418Recorder* ddc = MakeDDC(32000, 16);
    ddc->GetSettings()->RecAction = 1;
    ddc->GetSettings()->StoreFreq = 1;
    std::vector<int16_t> iq(2 * 640);
    for (size_t i = 0; i < iq.size(); ++i) iq[i] = int16_t(i * 37);
    for (const char* name : {"good.rxw", "good.ddc"}) {
      ASSERT_TRUE(ddc->StartRecording(Path(name).c_str()));
      for (int b = 0; b < 5; ++b) {
        data->DDCFrequency = 6000000 + uint64_t(b) * 20000;
        ddc->WriteSamples(iq.data(), 640);
      }
      ddc->StopRecording();
    }
    delete ddc;
  }

  // Plays the file to its end (or refusal) on a pulling thread of its own;
  // false when the pull did not end within its bound.
  bool PlayOut(TK418Recorder* r, const std::string& path, bool* started) {
    *started = r->StartPlayback(path.c_str());
    if (!*started) return !r->IsPlaying();
    std::vector<uint8_t> buffer(640 * 8);
    bool ended = false;
    RunPumping([&] {
      // Five blocks of material, looping off: well under 50 pulls.
      for (int i = 0; i < 50 && !ended; ++i) ended = !r->GetSamples(buffer.data(), 640, 1);
    });
    r->StopPlayback();
    Pump();
    return ended && !r->IsPlaying();
  }
};

TEST_F(DamagedRecordingsTest, CutFlippedAndForeignFilesRefuseOrPlayAndEndCleanly) {
  ASSERT_NO_FATAL_FAILURE(MakeOriginals());
  const uint32_t seed = 0x4D0D40;
  std::mt19937 random(seed);
  struct TOriginal {
    const char* name;
    bool ddc;
  } originals[] = {{"good.wav", false}, {"good.wwv", false}, {"good.rxw", true}, {"good.ddc", true}};
  int played = 0, refused = 0;
  for (int round = 0; round < 24; ++round) {
    for (const TOriginal& o : originals) {
      std::vector<char> bytes = ReadAll(Path(o.name));
      ASSERT_GT(bytes.size(), 100u);
      const int how = int(random() % 3);
      if (how == 0) {
        bytes.resize(random() % bytes.size());  // cut anywhere, headers included
      } else if (how == 1) {
        const int flips = 1 + int(random() % 16);
        for (int f = 0; f < flips; ++f) bytes[random() % bytes.size()] ^= char(1u << (random() % 8));
      } else {
        // A foreign file under the recording's name: random bytes, or a
        // wave-like start with nonsense after it.
        bytes.assign(64 + random() % 4000, 0);
        for (char& c : bytes) c = char(random());
        if (random() % 2) std::memcpy(bytes.data(), "RIFF\x10\x00\x00\x00WAVEfmt ", 16);
      }
      const std::string ext = std::string(o.name).substr(4);
      const std::string path = Path(("bad" + std::to_string(round) + ext).c_str());
      WriteAll(path, bytes);
      TK418Recorder* r = o.ddc ? MakeDDC(32000, 16) : MakeAudio();
      bool started = false;
      EXPECT_TRUE(PlayOut(r, path, &started)) << "seed " << seed << " round " << round << " " << o.name << " case " << how;
      (started ? played : refused)++;
      delete r;
      DeleteFileA(path.c_str());
    }
  }
  // The originals play, and the harness did exercise both outcomes.
  for (const TOriginal& o : originals) {
    TK418Recorder* r = o.ddc ? MakeDDC(32000, 16) : MakeAudio();
    bool started = false;
    EXPECT_TRUE(PlayOut(r, Path(o.name), &started));
    EXPECT_TRUE(started) << o.name;
    delete r;
  }
  EXPECT_GT(played, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
