// TK418window, the program's one main window: it holds the state block,
// registers itself as the receiver's callback interface, builds the
// wide-band area and the front-end bar, and on destruction stops the
// streams and switches the receiver off.
#pragma once

#include <windows.h>

#include "HalvexAPI.h"
#include "k418windowdata.h"
#include "mycomponent.h"
#include "mylist.h"
#include "mylocks.h"
#include "ruzodu.h"

class TK418window : public TmyComponent, public IHalvexDeviceCallback {
public:
  // The window with the opened receiver; WinMain keeps the device's own
  // reference and releases it after the window is gone.
  explicit TK418window(IHalvexDevice* device);
  ~TK418window() override;

  TK418windowData* GetData() { return &data; }
  bool IsDestroying() const { return Destroying; }

  // The children cover the whole client area: nothing is erased.
  int DoOnEraseBackground(HDC dc) override;

  // IHalvexDeviceCallback. The streams start only with the settings load;
  // until their handlers are bound a block is dropped.
  void Halvex_IFCallback(IHalvexDevice* device, const int16_t* buffer, uint32_t count, uint16_t maxADCAmplitude,
                         uint32_t ADCSamplingRate) override;
  void Halvex_DDC1StreamCallback(IHalvexDevice* device, const void* buffer, uint32_t count,
                                 uint32_t bitsPerSample) override;
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice* device, void* buffer, uint32_t count,
                                         uint32_t bitsPerSample) override;
  void Halvex_DDC2StreamCallback(IHalvexDevice* device, uint32_t channel, const float* buffer,
                                 uint32_t count) override;
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice* device, uint32_t channel, const float* buffer,
                                             uint32_t count, float peak, float rms) override;
  void Halvex_AudioStreamCallback(IHalvexDevice* device, uint32_t channel, uint32_t type, const float* buffer,
                                  uint32_t count) override;
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice* device, uint32_t channel, float* buffer,
                                          uint32_t count) override;

  // Window geometry at construction.
  static constexpr int kClientWidth = 1024;
  static constexpr int kHeight = 600;
  static constexpr int kIconResource = 122;

private:
  TK418windowData data;
  HFONT Font = nullptr;
  IRuzOduFFT* IFTransform = nullptr;
  float IFLevelOffset = 0.0f;
  unsigned ClockTimerId = 1;
  unsigned StripTimerId = 2;
  bool Destroying = false;
  bool Closing = false;
  TmyCriticalSection MainSection;
  TmyList HandoffWindows;
  HFONT ClockFont = nullptr;
};
