// HALVEX_GUI_TEST: the channel stands on a real main window's panel.
// The level-correction overlay of the active channel's IF spectrum: the
// device's compensation while the receiver runs live, the panel's own
// correction curve while its DDC recorder plays a recording back.
#include <string>
#include <vector>

#include "demodUnit.h"
#include "k418recorder.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "myregistry.h"
#include "panelUnit.h"
#include "startupglobals.h"
#include "texttable.h"
#include "windowfixture.h"

class DemodCorrectionTest : public TK418WindowFixture {
protected:
  void TearDown() override {
    delete window;
    gVmqWaveCreateInstance = nullptr;
    if (wave) FreeLibrary(wave);
    TK418WindowFixture::TearDown();
  }
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  TK418window* window = nullptr;
  HMODULE wave = nullptr;
};

TEST_F(DemodCorrectionTest, PlayedRecordingsTakeThePanelsCurveAndLiveOnesTheDevices) {
  LoadTextTable();
  ASSERT_NO_FATAL_FAILURE(Prepare("hxdcor", true));
  wave = LoadLibraryA("vmqwave.dll");
  ASSERT_NE(wave, nullptr);
  gVmqWaveCreateInstance =
      reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
  window = new TK418window(device);
  TK418Panel* panel = window->GetPanel();
  TK418windowData* data = window->GetData();
  ASSERT_TRUE(panel->AddChannel(false));
  TK418virtDemod* d = panel->GetDemod(0);
  ASSERT_NE(d, nullptr);
  TmyRegistry scratch(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  ASSERT_TRUE(scratch.OpenKey((root + "\\scratch").c_str(), 1, KEY_ALL_ACCESS));
  d->LoadSettings(&scratch);  // tuned to its first-start 10 MHz
  d->SetActive(true);
  for (int i = 0; i < 32; ++i) data->LevelCorrection[i] = static_cast<float>(i);  // 0 to 31 dB

  // A second of the running DDC type, recorded and played back.
  const std::string file = documents + "\\played.rxw";
  TK418Recorder* ddc = panel->GetRecorder();
  ASSERT_TRUE(ddc->StartRecording(file.c_str()));
  std::vector<int16_t> wide(2 * 640, 100);
  for (int i = 0; i < 50; ++i) panel->OnDDC1Stream(wide.data(), 640, false);
  ddc->StopRecording();
  Pump();
  ASSERT_TRUE(ddc->StartPlayback(file.c_str()));
  ASSERT_TRUE(panel->IsDDCPlaying());

  const uint32_t rate = data->DDCSampleRates.GetValue(data->DDC2Type);
  std::vector<float> block(2 * (rate / 50), 0.001f);
  d->ProcessDDC2(block.data(), rate / 50);
  TmySpectrumBuffer* spectrum = d->GetSpectrumBuffer(0);
  const unsigned bins = spectrum->GetBinCount();
  ASSERT_GT(bins, 1u);
  std::vector<float> curve(bins);
  panel->InterpolateDDCCorrection(d->GetSettings()->IFShift, static_cast<int>(rate), curve.data(),
                                  static_cast<int>(bins));
  ASSERT_NE(curve.front(), curve.back()) << "a curve that shows which source was used";
  for (unsigned i = 0; i < bins; i += bins / 16) EXPECT_FLOAT_EQ(spectrum->GetOffsets()[i], curve[i]) << i;

  // Live again: the device's compensation, which this receiver does not
  // give, so no correction at all.
  ddc->StopPlayback();
  Pump();
  ASSERT_FALSE(panel->IsDDCPlaying());
  d->ResetIFSpectrum();
  std::fill(block.begin(), block.end(), 0.001f);
  d->ProcessDDC2(block.data(), rate / 50);
  for (unsigned i = 0; i < bins; i += bins / 16) EXPECT_EQ(spectrum->GetOffsets()[i], 0.0f) << i;
  DeleteFileA(file.c_str());
}
