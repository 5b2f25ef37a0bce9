// The probe's object, which the player reads its recordings from.
#pragma once
#include <memory>
#include <vector>

#include "recordingfile.h"

namespace vmqwave {

// Fills the probe's record of one recording.
void FillInfo(const TRecording& r, VmqWaveInfo* info);

class TFileInfo final : public TRefCounted<IVmqWaveFileInfo> {
 public:
  BOOL Open(const wchar_t* path, uint32_t mode) override;
  BOOL GetCount(uint32_t* count) override;
  BOOL GetInfo(uint32_t index, VmqWaveInfo* info) override;

  // The recordings found by the last successful Open, in set order.
  const std::vector<std::shared_ptr<const TRecording>>& Recordings() const { return recordings_; }

 private:
  std::vector<std::shared_ptr<const TRecording>> recordings_;
};

}  // namespace vmqwave
