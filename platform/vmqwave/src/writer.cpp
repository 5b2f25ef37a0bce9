// IVmqWaveFileWriter: the caller's threads queue blocks and requests; the
// writer's own thread does every file operation and sends every
// notification, so the stream threads never wait on the disk. Open and Close
// wait for their request while delivering messages sent to the caller.
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "recordingfile.h"
#include "vmqcommon.h"

namespace vmqwave {
namespace {

constexpr uint32_t kDefaultSplitMegabytes = 2000;
constexpr uint32_t kMaxIncrement = 9999;
constexpr uint32_t kMaxStaleParts = 999;  // the part numbers a name's three digits hold
// Sample bytes that may wait for the writer's thread; a block beyond them is
// refused, so a disk slower than the stream costs blocks, not the process.
constexpr uint64_t kMaxQueuedBytes = uint64_t(256) << 20;

// A block on its way to the writer's thread, with the items that changed
// since the block before it.
struct TBlock {
  std::vector<uint8_t> samples;
  uint32_t points = 0;
  uint64_t time = 0;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> items;
};

class TWriter final : public TRefCounted<IVmqWaveFileWriter> {
 public:
  bool Init() { return worker_.Start(); }
  ~TWriter() override {
    Guarded([this] {
      worker_.Call([this] { CloseFile(); });
      return 0;
    });
    worker_.Stop();
  }

  BOOL SetCallback(IVmqWaveFileWriterCallback* callback) override {
    return Guarded([&]() -> BOOL {
      callback_ = callback;
      return Succeed();
    });
  }

  BOOL SetFormat(uint8_t streamClass, uint32_t, uint32_t code, const uint64_t* word,
                 const VmqSampleType* sample) override {
    return Guarded([&]() -> BOOL {
      TStreamFormat f;
      if (!MakeStreamFormat(streamClass, code, word, sample, f)) return Fail(ERROR_INVALID_PARAMETER);
      {
        std::lock_guard<std::mutex> g(inputLock_);
        inputFormat_ = f;
      }
      worker_.Post([this, f] { ChangeFormat(f); });
      return Succeed();
    });
  }

  BOOL SetOption(uint32_t options) override {
    return Guarded([&]() -> BOOL {
      options_ = options;
      return Succeed();
    });
  }

  BOOL SetPreBuffer(uint32_t tenths) override {
    return Guarded([&]() -> BOOL {
      preBuffering_ = tenths > 0;
      worker_.Post([this, tenths] {
        preBufferTenths_ = tenths;
        TrimPreBuffer();
      });
      return Succeed();
    });
  }

  BOOL Open(const wchar_t* path, uint32_t flags) override {
    return Guarded([&]() -> BOOL {
      if (!path || !*path || (flags & VMQ_OPEN_WWV && flags & VMQ_OPEN_PLAIN)) return Fail(ERROR_INVALID_PARAMETER);
      const std::wstring name(path);
      DWORD result = ERROR_SUCCESS;
      worker_.Call([&] { result = OpenFile(name, flags); });
      return result ? Fail(result) : Succeed();
    });
  }

  BOOL Close() override {
    return Guarded([&]() -> BOOL {
      worker_.Call([this] { CloseFile(); });
      return Succeed();
    });
  }

  BOOL IsOpen() override { return open_; }
  uint32_t GetBufferState() override { return bufferState_; }
  uint32_t GetError() override { return error_; }

  BOOL SetSplitSize(int32_t megabytes) override {
    return Guarded([&]() -> BOOL {
      splitBytes_ = uint64_t(megabytes > 0 ? uint32_t(megabytes) : kDefaultSplitMegabytes) << 20;
      return Succeed();
    });
  }

  // An empty block only carries the items, so they are known before a file
  // exists (a plain file keeps them as they stand when it starts).
  BOOL Write(const void* samples, uint32_t points, uint32_t) override {
    return Guarded([&]() -> BOOL {
      if (points && !samples) return Fail(ERROR_INVALID_PARAMETER);
      if (paused_ && points) return Succeed();
      // Without a file or a pre-buffer the samples go nowhere: only the items
      // travel on (the recorders write every block, recording or not).
      if (!open_ && !preBuffering_) points = 0;
      TBlock b;
      {
        std::lock_guard<std::mutex> g(inputLock_);
        if (!inputFormat_.Valid()) return Fail(ERROR_INVALID_FUNCTION);
        const size_t bytes = size_t(points) * inputFormat_.BytesPerPoint();
        if (queuedBytes_ + bytes > kMaxQueuedBytes) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        const auto* p = static_cast<const uint8_t*>(samples);
        try {
          b.samples.assign(p, p + bytes);
        } catch (const std::bad_alloc&) {
          return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        queuedBytes_ += bytes;
        for (uint32_t i = 0; i < VMQ_MAX_ITEMS; ++i)
          if (items_[i] != sentItems_[i]) {
            b.items.emplace_back(int32_t(i), items_[i]);
            sentItems_[i] = items_[i];
          }
      }
      if (points == 0 && b.items.empty()) return Succeed();
      b.points = points;
      b.time = NowFileTime();
      worker_.Post([this, block = std::move(b)]() mutable { TakeBlock(block); });
      return Succeed();
    });
  }

  BOOL Pause() override {
    return Guarded([&]() -> BOOL {
      paused_ = true;
      return Succeed();
    });
  }
  BOOL Resume() override {
    return Guarded([&]() -> BOOL {
      paused_ = false;
      return Succeed();
    });
  }

  BOOL SetMetadata(int32_t item, const void* data, uint32_t size) override {
    return Guarded([&]() -> BOOL {
      if (item < 0 || item >= int32_t(VMQ_MAX_ITEMS) || size > VMQ_MAX_ITEM_SIZE || (size && !data))
        return Fail(ERROR_INVALID_PARAMETER);
      const auto* p = static_cast<const uint8_t*>(data);
      std::lock_guard<std::mutex> g(inputLock_);
      items_[size_t(item)].assign(p, p + size);
      return Succeed();
    });
  }

 private:
  // --- everything below runs on the writer's thread ---

  void Notify(int32_t code, void* p1, void* p2) {
    if (IVmqWaveFileWriterCallback* c = callback_) c->Notify(this, code, p1, p2);
  }

  // The name the recording starts under, or 0 with an error code.
  DWORD ResolveName(std::wstring& name, uint32_t flags) {
    if (!FileExists(name) || (flags & VMQ_OPEN_OVERWRITE)) return ERROR_SUCCESS;
    if (flags & VMQ_OPEN_ASK) {
      // The handler writes its answer over the first four bytes of the name.
      std::vector<wchar_t> question(name.begin(), name.end());
      question.resize(std::max<size_t>(name.size() + 1, 4), L'\0');
      Notify(VMQ_NOTIFY_FILE_EXISTS, question.data(), nullptr);
      uint32_t answer;
      std::memcpy(&answer, question.data(), 4);
      return answer == 1 ? ERROR_SUCCESS : ERROR_FILE_EXISTS;
    }
    if (flags & VMQ_OPEN_INCREMENT) {
      for (uint32_t n = 1; n <= kMaxIncrement; ++n) {
        const std::wstring candidate = IncrementedName(name, n);
        if (!FileExists(candidate)) {
          name = candidate;
          return ERROR_SUCCESS;
        }
      }
    }
    return ERROR_FILE_EXISTS;
  }

  DWORD OpenFile(std::wstring name, uint32_t flags) {
    CloseFile();
    if (!format_.Valid()) return ERROR_INVALID_FUNCTION;
    if (DWORD e = ResolveName(name, flags)) return e;
    // Only a recording that replaces one of its name takes that one's later
    // parts away; parts whose first is gone are not this writer's to remove.
    const bool replacing = FileExists(name);
    base_ = name;
    flags_ = flags;
    part_ = 1;
    bytes_ = points_ = 0;
    earlierTime_ = 0;
    // The pre-buffered blocks start the file: its first point is theirs.
    const uint64_t start = preBuffer_.empty() ? NowFileTime() : preBuffer_.front().time;
    if (DWORD e = StartPart(start)) return e;
    if (replacing) RemoveStaleParts();
    open_ = true;
    error_ = 0;
    for (TBlock& b : preBuffer_) WriteToFile(b);
    preBuffer_.clear();
    preBufferPoints_ = 0;
    UpdateBufferState();
    return ERROR_SUCCESS;
  }

  // Creates part part_ and announces it.
  DWORD StartPart(uint64_t time) {
    const std::wstring path = PartName(base_, part_);
    const bool fdt = (flags_ & VMQ_OPEN_STORE_FDT) != 0;
    if (DWORD e = file_.Create(path, format_, flags_, part_, fdt ? time : 0, StoredItems())) {
      file_.Finish();
      return e;
    }
    Notify(VMQ_NOTIFY_FILE_NAME, const_cast<wchar_t*>(path.c_str()), nullptr);
    return ERROR_SUCCESS;
  }

  // The first part has just replaced the first of an earlier recording of
  // this name; that recording's later parts would read as this one's
  // continuation. Only files that read as that numbered part go; anything
  // else of such a name stays, and ends the look.
  void RemoveStaleParts() {
    for (uint32_t n = 2; n <= kMaxStaleParts; ++n) {
      const std::wstring path = PartName(base_, n);
      if (!FileExists(path)) return;
      TRecording header;
      if (ReadRecording(path, header, true) != ERROR_SUCCESS || header.part != n) return;
      if (!DeleteFileW(path.c_str())) return;
    }
  }

  // The items a file keeps: the frequency only with "store FDT".
  TItemSet StoredItems() const {
    TItemSet s = currentItems_;
    if (!(flags_ & VMQ_OPEN_STORE_FDT)) s[VMQ_ITEM_FREQUENCY].clear();
    return s;
  }

  void CloseFile() {
    if (!open_) return;
    const DWORD e = file_.Finish();
    if (e && !error_) Failed(e);
    open_ = false;
    error_ = 0;
    uint64_t bytes = bytes_, time = RecordedTime();
    Notify(VMQ_NOTIFY_SIZES, &bytes, &time);
  }

  void Failed(DWORD e) {
    error_ = e;
    file_.Finish();
    Notify(VMQ_NOTIFY_ERROR, reinterpret_cast<void*>(uintptr_t(e)), reinterpret_cast<void*>(uintptr_t(part_)));
  }

  // The recording's time so far: each format's points count at that
  // format's own rate.
  uint64_t RecordedTime() const { return earlierTime_ + PointsToTime(points_, format_.rate); }

  void ChangeFormat(const TStreamFormat& f) {
    if (f == format_) return;
    if (open_) {
      earlierTime_ = RecordedTime();
      points_ = 0;
    }
    format_ = f;
    preBuffer_.clear();
    preBufferPoints_ = 0;
    UpdateBufferState();
    if (open_ && !error_) {
      file_.Finish();
      ++part_;
      if (DWORD e = StartPart(NowFileTime())) Failed(e);
    }
  }

  void TakeBlock(TBlock& b) {
    queuedBytes_ -= b.samples.size();
    for (auto& [item, value] : b.items) currentItems_[size_t(item)] = value;
    if (b.points == 0) {
      if (open_ && !error_) WriteToFile(b);
      return;
    }
    if (!open_) {
      if (preBufferTenths_ == 0) return;
      preBufferPoints_ += b.points;
      preBuffer_.push_back(std::move(b));
      TrimPreBuffer();
      return;
    }
    if (error_) return;
    WriteToFile(b);
    if (options_ & VMQ_OPTION_SIZE_REPORTS) {
      uint64_t bytes = bytes_, time = RecordedTime();
      Notify(VMQ_NOTIFY_SIZES, &bytes, &time);
    }
  }

  // Writes the block's items and samples, starting new parts at the split size.
  void WriteToFile(const TBlock& b) {
    for (const auto& [item, value] : b.items) {
      currentItems_[size_t(item)] = value;
      if (item == VMQ_ITEM_FREQUENCY && !(flags_ & VMQ_OPEN_STORE_FDT)) continue;
      if (DWORD e = file_.WriteItem(item, value)) return Failed(e);
    }
    const bool fdt = (flags_ & VMQ_OPEN_STORE_FDT) != 0;
    const uint32_t bpp = format_.BytesPerPoint();
    uint32_t done = 0;
    while (done < b.points && !error_) {
      uint32_t n = b.points - done;
      if (flags_ & VMQ_OPEN_SPLIT) {
        const uint64_t limit = splitBytes_;
        const uint64_t room = (limit - std::min(limit, file_.DataBytes())) / bpp;
        if (room == 0) {
          file_.Finish();
          ++part_;
          if (DWORD e = StartPart(b.time + PointsToTime(done, format_.rate))) return Failed(e);
          continue;
        }
        n = uint32_t(std::min<uint64_t>(n, room));
      }
      const uint64_t time = fdt ? b.time + PointsToTime(done, format_.rate) : 0;
      if (DWORD e = file_.WriteBlock(b.samples.data() + size_t(done) * bpp, n, time)) return Failed(e);
      done += n;
      bytes_ += uint64_t(n) * bpp;
      points_ += n;
    }
  }

  // Keeps the newest blocks that fit the pre-buffer's length.
  void TrimPreBuffer() {
    const uint64_t keep = uint64_t(preBufferTenths_) * format_.rate / 10;
    while (!preBuffer_.empty() && preBufferPoints_ - preBuffer_.front().points >= keep) {
      preBufferPoints_ -= preBuffer_.front().points;
      preBuffer_.pop_front();
    }
    if (keep == 0) preBuffer_.clear(), preBufferPoints_ = 0;
    UpdateBufferState();
  }

  void UpdateBufferState() {
    const uint32_t state = format_.rate ? uint32_t(preBufferPoints_ * 10 / format_.rate) : 0;
    const uint32_t held = preBufferPoints_ && !state ? 1 : state;  // non-zero while anything is held
    if (held != bufferState_) {
      bufferState_ = held;
      Notify(VMQ_NOTIFY_BUFFER_STATE, nullptr, nullptr);
    }
  }

  TWorker worker_;
  std::atomic<IVmqWaveFileWriterCallback*> callback_{nullptr};
  std::atomic<uint32_t> options_{0};
  std::atomic<bool> paused_{false};
  std::atomic<bool> open_{false};
  std::atomic<bool> preBuffering_{false};  // a pre-buffer length is set
  std::atomic<uint32_t> error_{0};
  std::atomic<uint32_t> bufferState_{0};
  std::atomic<uint64_t> splitBytes_{uint64_t(kDefaultSplitMegabytes) << 20};
  std::atomic<uint64_t> queuedBytes_{0};  // sample bytes posted, not yet taken

  // The callers' side: guarded by inputLock_.
  std::mutex inputLock_;
  TStreamFormat inputFormat_;
  TItemSet items_;      // as last set
  TItemSet sentItems_;  // as sent with the last block

  // The writer thread's side.
  TStreamFormat format_;
  TItemSet currentItems_;  // values of the items as of the block being written
  TPartWriter file_;
  std::wstring base_;
  uint32_t flags_ = 0;
  uint32_t part_ = 1;
  uint64_t bytes_ = 0;   // of the whole recording
  uint64_t points_ = 0;  // of the current format only
  uint64_t earlierTime_ = 0;  // 100 ns recorded in the formats before it
  uint32_t preBufferTenths_ = 0;
  std::deque<TBlock> preBuffer_;
  uint64_t preBufferPoints_ = 0;
};

}  // namespace

IVmqWaveFileWriter* NewWriter() { return MakeReady<TWriter>(); }

}  // namespace vmqwave
