// The main window's state block (see k418windowdata.h).
#include "k418windowdata.h"

#include <cstring>

#include "mainclock.h"

TK418windowData::TK418windowData()
    : ServerLog(0, 0), ClientLog(0, 0), ProfileHosts(0, 0) {
  std::memcpy(ShortCuts, kDefaultShortCuts, sizeof ShortCuts);
  // Zero is a valid panel position, so free numbers need -1.
  for (int32_t& entry : ChannelMap) entry = -1;
  // Until the description is filled in, the zero channel count makes NetReceiverWide return 0.
  std::memset(&DeviceInfo, 0, sizeof DeviceInfo);
}

TK418windowData::~TK418windowData() = default;

TmyString TK418windowData::FormatLogTime() const {
  TmyDateTime now(MainNow(true));
  // Converting before formatting keeps the printed time in step with the " (UTC)" mark added
  // below.
  if (UTC) now.ToUniversalTime();
  TmyString text = now.FormatTime(Time12 ? "hh':'mm':'ss tt" : "HH':'mm':'ss");
  if (UTC) text += " (UTC)";
  return text;
}

void TK418windowData::AddNetworkLog(bool server, const TmyString& text) {
  (server ? ServerLog : ClientLog).Add(FormatLogTime() + " " + text, -1);
}
