// The main window's state block (see k418windowdata.h).
#include "k418windowdata.h"

#include <cstring>

TK418windowData::TK418windowData()
    : ServerLog(0, 0), ClientLog(0, 0), ProfileHosts(0, 0) {
  // The length is that of ShortCuts, so kDefaultShortCuts must hold at least as many bytes.
  std::memcpy(ShortCuts, kDefaultShortCuts, sizeof ShortCuts);
  for (int32_t& entry : ChannelMap) entry = -1;
  std::memset(&DeviceInfo, 0, sizeof DeviceInfo);
}

TK418windowData::~TK418windowData() = default;
