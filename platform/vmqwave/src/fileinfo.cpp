// IVmqWaveFileInfo: indexes a recording file and, in mode 1, the split parts
// that follow it (part 2, 3, ... for as long as they exist).
#include "fileinfo.h"

#include <cwchar>
#include <new>

namespace vmqwave {

namespace {

bool Continues(const TRecording& previous, const TRecording& next, uint32_t part) {
  if (next.part != part) return false;
  return previous.startTime == 0 || next.startTime == 0 || next.startTime >= previous.startTime;
}

}  // namespace

BOOL TFileInfo::Open(const wchar_t* path, uint32_t mode) {
  return Guarded([&]() -> BOOL {
    if (!path || !*path || mode > 1) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::shared_ptr<const TRecording>> found;
    const std::wstring base(path);
    for (uint32_t part = 1;; ++part) {
      const std::wstring name = PartName(base, part);
      if (part > 1 && !FileExists(name)) break;
      auto r = std::make_shared<TRecording>();
      if (DWORD e = ReadRecording(name, *r)) {
        if (part == 1) return Fail(e);
        break;  // a later part that cannot be read ends the set
      }
      // A part continues the recording only when it says it is that part
      // and, where both carry a start time, did not start before the part
      // it follows: the parts an older recording of this name left behind
      // are no part of this one.
      if (part > 1 && !Continues(*found.back(), *r, part)) break;
      found.push_back(std::move(r));
      if (mode == 0) break;
    }
    recordings_ = std::move(found);
    return Succeed();
  });
}

BOOL TFileInfo::GetCount(uint32_t* count) {
  if (!count) return Fail(ERROR_INVALID_PARAMETER);
  *count = uint32_t(recordings_.size());
  return Succeed();
}

BOOL TFileInfo::GetInfo(uint32_t index, VmqWaveInfo* info) {
  return Guarded([&]() -> BOOL {
    if (!info || index >= recordings_.size()) return Fail(ERROR_INVALID_PARAMETER);
    FillInfo(*recordings_[index], info);
    return Succeed();
  });
}

void FillInfo(const TRecording& r, VmqWaveInfo* info) {
  *info = VmqWaveInfo{};
  info->Class = r.format.streamClass;
  info->FormatWord = r.format.word;
  info->FormatCode = r.format.code;
  info->Channels = r.format.channels;
  info->Sample = r.format.sample;
  info->SampleRate = r.format.rate;
  info->Plain = r.plain ? 1 : 0;
  info->Points = r.points;
  info->Length = r.Length();
  info->StartTime = r.startTime;
  info->Part = r.part;
  wcsncpy(info->Path, r.path.c_str(), MAX_PATH - 1);
}

IVmqWaveFileInfo* NewFileInfo() { return new (std::nothrow) TFileInfo(); }

}  // namespace vmqwave
