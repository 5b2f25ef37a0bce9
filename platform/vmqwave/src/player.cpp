// IVmqWavePlayer: Read runs on the caller's playback thread and reads the
// selected recordings of a probe in order, converting to the sample type the
// owner asked for; the notifications go out on the player's own thread.
// Queued notifications hold no reference: the owner's last Release drops
// them and waits for the one being delivered, so none reaches a callback the
// owner has let go. Each task therefore leaves the player alone once its one
// notification returns (the owner may release the player inside it).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "fileinfo.h"
#include "vmqcommon.h"

namespace vmqwave {
namespace {

double ValueOf(const uint8_t* p, const VmqSampleType& t) {
  if (t.FloatSamples) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  if (t.BitsPerSample == 16) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v / 32768.0;
  }
  int32_t v;
  std::memcpy(&v, p, 4);
  return v / 2147483648.0;
}

template <class T>
T Saturated(double v, double fullScale) {
  const double s = std::nearbyint(v * fullScale);
  const double hi = fullScale - 1, lo = -fullScale;
  return T(s >= hi ? hi : s <= lo ? lo : s == s ? s : 0);
}

// values samples from one sample type to another. Full scale maps to full
// scale; integers of the two widths convert by a shift, so nothing is lost
// on the way up.
void Convert(const uint8_t* in, const VmqSampleType& from, uint8_t* out, const VmqSampleType& to, size_t values) {
  const uint32_t inBytes = from.BitsPerSample / 8, outBytes = to.BitsPerSample / 8;
  if (from.FloatSamples == to.FloatSamples && from.BitsPerSample == to.BitsPerSample) {
    std::memcpy(out, in, values * inBytes);
    return;
  }
  for (size_t i = 0; i < values; ++i, in += inBytes, out += outBytes) {
    if (!from.FloatSamples && !to.FloatSamples) {
      if (to.BitsPerSample == 32) {
        int16_t v;
        std::memcpy(&v, in, 2);
        const int32_t w = int32_t(uint32_t(uint16_t(v)) << 16);
        std::memcpy(out, &w, 4);
      } else {
        int32_t v;
        std::memcpy(&v, in, 4);
        const int16_t w = int16_t(v >> 16);
        std::memcpy(out, &w, 2);
      }
    } else if (to.FloatSamples) {
      const float f = float(ValueOf(in, from));
      std::memcpy(out, &f, 4);
    } else if (to.BitsPerSample == 16) {
      const int16_t w = Saturated<int16_t>(ValueOf(in, from), 32768.0);
      std::memcpy(out, &w, 2);
    } else {
      const int32_t w = Saturated<int32_t>(ValueOf(in, from), 2147483648.0);
      std::memcpy(out, &w, 4);
    }
  }
}

bool TypeTaken(const VmqSampleType& t) {
  return t.FloatSamples ? t.BitsPerSample == 32 : (t.BitsPerSample == 16 || t.BitsPerSample == 32);
}

class TPlayer final : public TRefCounted<IVmqWavePlayer> {
 public:
  bool Init() { return worker_.Start(); }
  ~TPlayer() override {
    worker_.Stop();
    CloseFiles();
    if (source_) source_->Release();
  }

  BOOL SetCallback(IVmqWavePlayerCallback* callback) override {
    return Guarded([&]() -> BOOL {
      callback_ = callback;
      return Succeed();
    });
  }

  BOOL SetSource(IVmqWaveFileInfo* source) override {
    return Guarded([&]() -> BOOL {
      auto* info = dynamic_cast<TFileInfo*>(source);
      if (!info) return Fail(ERROR_INVALID_PARAMETER);
      std::lock_guard<std::mutex> g(lock_);
      if (started_) return Fail(ERROR_BUSY);
      info->AddRef();
      if (source_) source_->Release();
      source_ = info;
      selection_.clear();
      return Succeed();
    });
  }

  BOOL Select(const uint32_t* indexes, uint32_t count) override {
    return Guarded([&]() -> BOOL {
      std::lock_guard<std::mutex> g(lock_);
      if (!source_ || (count && !indexes)) return Fail(ERROR_INVALID_PARAMETER);
      if (started_) return Fail(ERROR_BUSY);
      const auto& all = source_->Recordings();
      std::vector<std::shared_ptr<const TRecording>> chosen;
      for (uint32_t i = 0; i < count; ++i) {
        if (indexes[i] >= all.size()) return Fail(ERROR_INVALID_PARAMETER);
        chosen.push_back(all[indexes[i]]);
        // One playback delivers one layout of points.
        if (chosen.back()->format.channels != chosen.front()->format.channels) return Fail(ERROR_INVALID_PARAMETER);
      }
      selection_ = std::move(chosen);
      current_ = 0, point_ = 0;
      return Succeed();
    });
  }

  BOOL Start(uint32_t reserved1, uint32_t reserved2) override {
    return Guarded([&]() -> BOOL {
      if (reserved1 || reserved2) return Fail(ERROR_INVALID_PARAMETER);
      {
        std::lock_guard<std::mutex> g(lock_);
        if (started_) return Fail(ERROR_BUSY);
        if (selection_.empty()) return Fail(ERROR_NO_DATA);
        for (const auto& r : selection_) {
          HANDLE h = CreateFileW(r->path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
          if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            CloseFiles();
            return Fail(e);
          }
          files_.push_back(h);
        }
        started_ = true;
        outType_ = selection_[current_]->format.sample;
        metaRecording_ = current_, metaPoint_ = point_;
      }
      // The owner learns the format, and answers with the sample type it
      // wants, before the first Read.
      worker_.Call([this] {
        std::shared_ptr<const TRecording> r;
        {
          std::lock_guard<std::mutex> g(lock_);
          r = selection_[current_];
        }
        VmqWaveInfo info;
        FillInfo(*r, &info);
        VmqSampleType wanted = r->format.sample;
        Notify(VMQ_NOTIFY_FORMAT, reinterpret_cast<uintptr_t>(&info), &wanted);
        std::lock_guard<std::mutex> g(lock_);
        if (TypeTaken(wanted)) outType_ = wanted;
      });
      {
        std::lock_guard<std::mutex> g(lock_);
        AnnounceCorrection();
      }
      worker_.Call([] {});  // the curve is announced before Start returns
      return Succeed();
    });
  }

  BOOL Stop() override {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (!started_) return Succeed();
      ended_ = true;
    }
    // The owner may drop its reference inside notification 3; this call
    // keeps the player until it returns.
    AddRef();
    const BOOL ok = Guarded([&]() -> BOOL {
      worker_.Call([this] { SendEnd(); });
      return Succeed();
    });
    const DWORD error = GetLastError();
    Release();
    SetLastError(error);
    return ok;
  }

  BOOL SetOption(int32_t loop) override {
    return Guarded([&]() -> BOOL {
      loop_ = loop != 0;
      return Succeed();
    });
  }
  int32_t GetOption() override { return loop_ ? 1 : 0; }

  uint64_t GetLength() override {
    return Guarded([&]() -> uint64_t {
      std::lock_guard<std::mutex> g(lock_);
      uint64_t total = 0;
      for (const auto& r : selection_) total += r->Length();
      return total;
    });
  }

  BOOL SetPosition(uint64_t position) override {
    return Guarded([&]() -> BOOL {
      std::lock_guard<std::mutex> g(lock_);
      if (selection_.empty()) return Fail(ERROR_NO_DATA);
      uint64_t before = 0;
      for (size_t i = 0; i < selection_.size(); ++i) {
        const TRecording& r = *selection_[i];
        if (position < before + r.Length() || i + 1 == selection_.size()) {
          const uint64_t into = position > before ? position - before : 0;
          const uint64_t p = uint64_t((long double)(into) * r.format.rate / 10000000.0L);
          SwitchTo(i);
          point_ = std::min(p, r.points);
          return Succeed();
        }
        before += r.Length();
      }
      return Succeed();
    });
  }

  uint64_t GetPosition() override {
    return Guarded([&]() -> uint64_t {
      std::lock_guard<std::mutex> g(lock_);
      uint64_t before = 0;
      for (size_t i = 0; i < current_ && i < selection_.size(); ++i) before += selection_[i]->Length();
      return selection_.empty() ? 0 : before + PointsToTime(point_, selection_[current_]->format.rate);
    });
  }

  BOOL Read(void* buffer, uint32_t count, uint32_t, uint32_t* read, uint32_t* flags) override {
    // The end this read reaches goes out on the player's thread at once, and
    // the owner may drop its reference inside it: the read keeps the player
    // until it returns, as Stop does.
    AddRef();
    const BOOL ok = Guarded([&] { return ReadHeld(buffer, count, read, flags); });
    const DWORD error = GetLastError();
    Release();
    SetLastError(error);
    return ok;
  }

  BOOL GetMetadata(int32_t item, void* buffer, uint32_t size) override {
    return Guarded([&]() -> BOOL {
      if (item < 0 || item >= int32_t(VMQ_MAX_ITEMS) || (size && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
      std::lock_guard<std::mutex> g(lock_);
      std::vector<uint8_t> v;
      if (!ItemAt(item, v)) return Fail(ERROR_NOT_FOUND);
      std::memcpy(buffer, v.data(), std::min<size_t>(size, v.size()));
      return Succeed();
    });
  }

 private:
  BOOL ReadHeld(void* buffer, uint32_t count, uint32_t* read, uint32_t* flags) {
    if (read) *read = 0;
    if (flags) *flags = 0;
    std::lock_guard<std::mutex> g(lock_);
    if (!started_) return Fail(ERROR_INVALID_FUNCTION);
    if (ended_) return Fail(ERROR_HANDLE_EOF);
    if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
    auto* out = static_cast<uint8_t*>(buffer);
    const uint32_t channels = selection_.front()->format.channels;
    const uint32_t outPoint = channels * (outType_.BitsPerSample / 8u);
    metaRecording_ = current_, metaPoint_ = point_;
    uint32_t got = 0;
    bool first = true;
    while (got < count) {
      if (point_ >= selection_[current_]->points) {
        if (current_ + 1 < selection_.size()) {
          SwitchTo(current_ + 1);
        } else if (loop_ && TotalPoints() > 0) {
          SwitchTo(0);
        } else {
          std::memset(out + size_t(got) * outPoint, 0, size_t(count - got) * outPoint);
          ended_ = true;
          worker_.Post([this] { SendEnd(); });
          break;
        }
        if (first) metaRecording_ = current_, metaPoint_ = point_;
        continue;
      }
      const TRecording& r = *selection_[current_];
      const TBlockRef& b = BlockAt(r, point_);
      const uint32_t n = uint32_t(std::min<uint64_t>(count - got, b.firstPoint + b.points - point_));
      const uint32_t inPoint = r.format.BytesPerPoint();
      scratch_.resize(size_t(n) * inPoint);
      const uint64_t offset = b.offset + (point_ - b.firstPoint) * inPoint;
      OVERLAPPED o = {};
      o.Offset = DWORD(offset), o.OffsetHigh = DWORD(offset >> 32);
      DWORD done = 0;
      if (!ReadFile(files_[current_], scratch_.data(), DWORD(scratch_.size()), &done, &o) || done != scratch_.size())
        return Fail(GetLastError() ? GetLastError() : ERROR_READ_FAULT);
      Convert(scratch_.data(), r.format.sample, out + size_t(got) * outPoint, outType_, size_t(n) * channels);
      got += n;
      point_ += n;
      first = false;
    }
    if (read) *read = got;
    // What changed for the first point of this read.
    std::vector<uint8_t> time, frequency;
    ItemAt(VMQ_ITEM_TIME, time);
    ItemAt(VMQ_ITEM_FREQUENCY, frequency);
    uint32_t f = 0;
    if (!time.empty() && time != lastTime_) f |= VMQ_READ_TIME_CHANGED;
    if (!frequency.empty() && frequency != lastFrequency_) f |= VMQ_READ_FREQUENCY_CHANGED;
    lastTime_ = std::move(time);
    lastFrequency_ = std::move(frequency);
    if (flags) *flags = f;
    AnnounceCorrection();
    return Succeed();
  }

  void Notify(int32_t code, uintptr_t p1, void* p2) {
    if (IVmqWavePlayerCallback* c = callback_) c->Notify(this, code, p1, p2);
  }

  void SendEnd() {
    if (!endSent_.exchange(true)) Notify(VMQ_NOTIFY_END, 0, nullptr);
  }

  // --- with lock_ held ---

  uint64_t TotalPoints() const {
    uint64_t n = 0;
    for (const auto& r : selection_) n += r->points;
    return n;
  }

  // The index of the block that holds the point (the recording has blocks).
  static size_t BlockIndexAt(const TRecording& r, uint64_t point) {
    auto it = std::upper_bound(r.blocks.begin(), r.blocks.end(), point,
                               [](uint64_t p, const TBlockRef& b) { return p < b.firstPoint; });
    return size_t((it == r.blocks.begin() ? it : it - 1) - r.blocks.begin());
  }
  static const TBlockRef& BlockAt(const TRecording& r, uint64_t point) { return r.blocks[BlockIndexAt(r, point)]; }

  // An item at the first point of the last read; false when it is not there.
  bool ItemAt(int32_t item, std::vector<uint8_t>& out) const {
    if (selection_.empty()) return false;
    const TRecording& r = *selection_[metaRecording_];
    if (r.blocks.empty()) return false;
    const size_t index = BlockIndexAt(r, std::min(metaPoint_, r.points ? r.points - 1 : 0));
    const TBlockRef& b = r.blocks[index];
    if (item == VMQ_ITEM_TIME) {
      if (!b.time) return false;
      const uint64_t t = b.time + PointsToTime(metaPoint_ - std::min(metaPoint_, b.firstPoint), r.format.rate);
      out.resize(8);
      std::memcpy(out.data(), &t, 8);
      return true;
    }
    out = r.ItemAt(uint32_t(item), index);
    return !out.empty();
  }

  // Moves to recording i; the owner hears of the new file and its format.
  void SwitchTo(size_t i) {
    if (i == current_) {
      point_ = 0;
      return;
    }
    current_ = i, point_ = 0;
    if (!started_) return;
    auto r = selection_[i];
    worker_.Post([this, r] { Notify(VMQ_NOTIFY_FILE_NAME, reinterpret_cast<uintptr_t>(r->path.c_str()), nullptr); });
    worker_.Post([this, r] {
      VmqWaveInfo info;
      FillInfo(*r, &info);
      VmqSampleType ignored = r->format.sample;  // the first answer holds for the whole playback
      Notify(VMQ_NOTIFY_FORMAT, reinterpret_cast<uintptr_t>(&info), &ignored);
    });
  }

  // Notification 17 when the level-correction curve differs from the one
  // announced last.
  void AnnounceCorrection() {
    std::vector<uint8_t> curve;
    ItemAt(VMQ_ITEM_CORRECTION, curve);
    if (curve.empty() || curve == lastCorrection_) return;
    lastCorrection_ = std::move(curve);
    worker_.Post([this] { Notify(VMQ_NOTIFY_METADATA, VMQ_META_CORRECTION_CHANGED, nullptr); });
  }

  void CloseFiles() {
    for (HANDLE h : files_) CloseHandle(h);
    files_.clear();
  }

  TWorker worker_;
  std::atomic<IVmqWavePlayerCallback*> callback_{nullptr};
  std::atomic<bool> loop_{false};
  std::atomic<bool> endSent_{false};

  std::mutex lock_;  // guards everything below
  TFileInfo* source_ = nullptr;
  std::vector<std::shared_ptr<const TRecording>> selection_;
  std::vector<HANDLE> files_;  // one per selected recording while started
  bool started_ = false, ended_ = false;
  size_t current_ = 0;   // recording being read
  uint64_t point_ = 0;   // next point of it
  VmqSampleType outType_ = {0, 0};
  size_t metaRecording_ = 0;  // first point of the last read
  uint64_t metaPoint_ = 0;
  std::vector<uint8_t> lastTime_, lastFrequency_, lastCorrection_;
  std::vector<uint8_t> scratch_;
};

}  // namespace

IVmqWavePlayer* NewPlayer() { return MakeReady<TPlayer>(); }

}  // namespace vmqwave
