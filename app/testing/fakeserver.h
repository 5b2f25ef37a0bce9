// A network server for tests that need one in the state block: it has
// clients when told so, and every send is a no-op.
#pragma once

#include "k418netserver.h"

class TFakeServer : public TK418NetServer {
public:
  bool HasClients() const override { return clients; }
  void SendSpectrum(int, uint16_t, const float*, unsigned) override {}
  void SendDemodResults(int, bool) override {}
  void SendAudioBuffer(int, const float*, unsigned) override {}
  void SendDemodMode(int, int) override {}
  void SendAudioFilter(int) override {}
  void SendAGC(int) override {}
  void SendNoiseBlanker(int) override {}
  void SendSquelch(int) override {}
  void SendActiveChannel(int) override {}
  void SendSpectrumRBW(int, int) override {}
  void SendDDC1Index(int) override {}
  void SendTuning() override {}
  void SendDemodCommon() override {}
  void SendDisplayOffset() override {}
  void SendFrontEnd() override {}
  void SendDRMMultimedia(int, int) override {}
  bool clients = false;
};
