// A network client link for tests that need one in the state block: up,
// master, and every send a no-op; tests override what they watch.
#pragma once

#include "k418netclient.h"
#include "mystring.h"

class TFakeClientLink : public TK418NetClientLink {
public:
  bool IsLinkUp() const override { return up; }
  bool IsLinkReady() const override { return up; }
  TmyString GetServerName() const override { return TmyString("server"); }
  bool IsMaster() const override { return true; }
  void SendDemodMode(int, int) override {}
  void SendAudioFilter(int) override {}
  void SendAGC(int) override {}
  void SendNoiseBlanker(int) override {}
  void SendDRMMultimedia(int, int) override {}
  void SendSquelch(int) override {}
  void SendActiveChannel(int) override {}
  void SendSpectrumRBW(int, int) override {}
  void SendDDC1Index(int) override {}
  void SendTuning() override {}
  void SendDemodCommon() override {}
  void SendDisplayOffset() override {}
  void SendFrontEnd() override {}
  void SendClientRecording(int, bool) override {}
  void SendAudioMix(int, int, unsigned) override {}
  void SendSpectrumEnable(int, bool) override {}
  void SendScanList(unsigned, const void*, int, int) override {}
  bool RequestRecordingList(TmyStringList*) override { return false; }

  bool up = true;
};
