// Screenshot program of the two recorder strips: the DDC strip and the
// audio strip, each idle, recording and playing (one row per state), over
// real recorders and the wave library, saved as recorder-ddc.bmp and
// recorder-audio.bmp in the folder given as the first argument.
#include <windows.h>

#include <string>
#include <vector>

#include "k418recorderpanel.h"
#include "mybitmap.h"
#include "mycomponent.h"
#include "screenshots.h"
#include "startupglobals.h"
#include "texttable.h"

namespace {

using screens::Pump;

constexpr int kWidth = 760;

class THost : public TmyComponent {
public:
  THost() : TmyComponent("strip", WS_POPUP | WS_VISIBLE, 0, 0, 0, kWidth, TK418RecorderPanel::kHeight, nullptr) {
    deleteWhenDestroyed = false;
  }
};

template <class Done>
void PumpUntil(Done done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Pump();
  }
}

// Copies the host's client area into row `row` of the picture.
void Grab(THost* host, TmyBitmap32* picture, int row) {
  RedrawWindow(host->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  GdiFlush();
  HDC dc = GetDC(host->GetHandle());
  BitBlt(picture->GetDC(), 0, row * TK418RecorderPanel::kHeight, kWidth, TK418RecorderPanel::kHeight, dc, 0, 0,
         SRCCOPY);
  ReleaseDC(host->GetHandle(), dc);
}

void Shoot(TK418windowData* data, bool audio, const std::string& folder) {
  TK418RecorderSettings* settings = audio ? &data->AudioRecording : &data->DDCRecording;
  auto* recorder = new TK418Recorder(data, settings, audio ? TK418Recorder::kAudio : TK418Recorder::kDDC);
  if (audio)
    recorder->SetFormat(48000, 32, 2);
  else
    recorder->SetFormat(32000, 16, 0);
  settings->FileName = (folder + (audio ? "\\shot.wav" : "\\shot.rxw")).c_str();
  settings->RecAction = 1;
  settings->PreBuffer = 500;
  auto* host = new THost();
  auto* strip = new TK418RecorderPanel(host, audio ? "wav" : "ddc", audio, data);
  strip->SetBounds(0, 0, kWidth, TK418RecorderPanel::kHeight);
  host->SetSkinned(true);  // as in the main window
  strip->UpdateStatus(recorder);
  TmyBitmap32 picture(kWidth, 3 * TK418RecorderPanel::kHeight);
  Grab(host, &picture, 0);

  // Recording, with two seconds written.
  strip->StartRecording();
  std::vector<float> block(2 * 48000);
  recorder->WriteSamples(block.data(), audio ? 48000 : 32000);
  recorder->WriteSamples(block.data(), audio ? 48000 : 32000);
  PumpUntil([&] { return recorder->GetRecordedTime() >= 20000000; });
  strip->UpdateStatus(recorder);
  Grab(host, &picture, 1);
  strip->Stop();

  // Playing, a second in.
  strip->UpdateStatus(recorder);
  strip->StartPlayback();
  recorder->SetPlaybackPosition(10000000);
  strip->UpdateStatus(recorder);
  Grab(host, &picture, 2);
  strip->Stop();
  PumpUntil([&] { return !recorder->IsPlaying(); });
  screens::Save(&picture, audio ? "recorder-audio" : "recorder-ddc");
  delete host;
  delete recorder;
  DeleteFileA(settings->FileName.GetText());
}

}  // namespace

int main(int argc, char** argv) {
  screens::Begin(argc, argv);
  LoadTextTable();
  HMODULE wave = LoadLibraryA("vmqwave.dll");
  if (wave)
    gVmqWaveCreateInstance =
        reinterpret_cast<PVMQWAVE_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(wave, "CreateInstance")));
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "halvex-recorder-shots";
  CreateDirectoryA(folder.c_str(), nullptr);
  {
    TK418windowData data;
    data.DDCSampleRates.Insert(32000, static_cast<unsigned>(-1));
    Shoot(&data, false, folder);
    Shoot(&data, true, folder);
  }
  RemoveDirectoryA(folder.c_str());
  return screens::End();
}
