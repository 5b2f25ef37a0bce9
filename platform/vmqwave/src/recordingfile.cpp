// Writing and indexing the two file layouts (see recordingfile.h).
#include "recordingfile.h"

#include <algorithm>
#include <cstring>

namespace vmqwave {

namespace {

// Writes recordings as a tagged container or a RIFF wave file, and indexes either kind without
// loading its samples. On the write side Create puts out the header, WriteItem and WriteBlock
// append through Put, and Finish goes back through PutAt to fill in totals that are unknown until
// then. On the read side ReadRecording chooses ReadContainer or ReadPlain by the first four bytes;
// both read through TFileReader and fill a TRecording. Item values are tied to the number of
// blocks indexed so far, so records have to be taken in file order.
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;

#pragma pack(push, 1)
// Copied to and from the file as raw bytes, so field order and packing are the file layout.
struct TWaveFmt {
  uint16_t FormatTag;
  uint16_t Channels;
  uint32_t SamplesPerSec;
  uint32_t AvgBytesPerSec;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
};
#pragma pack(pop)
static_assert(sizeof(TWaveFmt) == 16);

bool SampleTypeTaken(const VmqSampleType& s) {
  return s.FloatSamples ? s.BitsPerSample == 32 : (s.BitsPerSample == 16 || s.BitsPerSample == 32);
}

// Reads of one file through a window of kWindow bytes: the indexers walk
// the records front to back, and a file of many small records (empty
// chunks or blocks) would otherwise cost a system call for each.
class TFileReader {
 public:
  static constexpr uint32_t kWindow = 1u << 20;

  // Write sharing is needed to open a file that a TPartWriter still holds open. The size is taken
  // once here, so points appended later are not seen.
  explicit TFileReader(const std::wstring& path)
      : file_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    LARGE_INTEGER size;
    if (file_ != INVALID_HANDLE_VALUE && GetFileSizeEx(file_, &size)) size_ = uint64_t(size.QuadPart);
  }
  ~TFileReader() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;
  bool Ok() const { return file_ != INVALID_HANDLE_VALUE; }
  uint64_t Size() const { return size_; }
  bool ReadAt(uint64_t offset, void* out, uint32_t n) {
    // Comparing n with the bytes left, rather than offset + n with the size, cannot wrap for a
    // huge offset.
    if (offset > size_ || n > size_ - offset) return false;
    if (n > kWindow) return ReadDirect(offset, out, n);
    // A new window starts at the wanted offset, which suits a forward walk. With a window over 0
    // to 1048576, a read of 8 bytes at 1048572 crosses its end and loads a new window from
    // 1048572.
    if (offset < windowAt_ || offset + n > windowAt_ + windowLength_) {
      if (window_.empty()) window_.resize(kWindow);
      const uint32_t length = uint32_t(std::min<uint64_t>(kWindow, size_ - offset));
      // Emptied first: a failed read may have overwritten part of the buffer, and the old range
      // must not count as valid then.
      windowLength_ = 0;
      if (!ReadDirect(offset, window_.data(), length)) return false;
      windowAt_ = offset;
      windowLength_ = length;
    }
    std::memcpy(out, window_.data() + (offset - windowAt_), n);
    return true;
  }

 private:
  bool ReadDirect(uint64_t offset, void* out, uint32_t n) const {
    // The offset travels with the call, so no seek is needed.
    OVERLAPPED o = {};
    o.Offset = DWORD(offset);
    o.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    return ReadFile(file_, out, n, &got, &o) && got == n;
  }

  HANDLE file_;
  uint64_t size_ = 0;
  std::vector<uint8_t> window_;
  uint64_t windowAt_ = 0;
  uint32_t windowLength_ = 0;
};

DWORD ReadContainer(TFileReader& f, TRecording& out, bool headerOnly) {
  TContainerHeader h;
  if (!f.ReadAt(0, &h, sizeof h) || std::memcmp(h.Magic, "VMQW", 4) != 0 || h.Version != 1 ||
      h.HeaderSize < sizeof h)
    return ERROR_BAD_FORMAT;
  TStreamFormat& fmt = out.format;
  const VmqSampleType sample = {h.FloatSamples, h.BitsPerSample};
  // Rate and channel count come out of FormatWord and Code; the header's own SampleRate and
  // Channels are not consulted.
  if (!MakeStreamFormat(h.Class, h.Code, &h.FormatWord, &sample, fmt)) return ERROR_BAD_FORMAT;
  out.plain = false;
  out.part = h.Part;
  out.startTime = h.StartTime;
  if (headerOnly) return ERROR_SUCCESS;
  const uint32_t bpp = fmt.BytesPerPoint();
  uint64_t at = h.HeaderSize;
  TRecordHeader r;
  // A record counts only if its whole payload lies inside the file. A cut-off tail ends the walk,
  // and the blocks found before it are still returned with success.
  while (f.ReadAt(at, &r, sizeof r) && at + sizeof r + r.Size <= f.Size()) {
    const uint64_t payload = at + sizeof r;
    if (r.Tag == kTagBlock) {
      TBlockHeader b;
      // The point count must account for the payload exactly: 1000 points of 16-bit I/Q are 4000
      // bytes, so Size must be 4012. The product is 64-bit, so a large count cannot wrap into a
      // match.
      if (r.Size < sizeof b || !f.ReadAt(payload, &b, sizeof b) || uint64_t(b.Points) * bpp != r.Size - sizeof b)
        break;
      if (b.Points) out.blocks.push_back({payload + sizeof b, out.points, b.Points, b.Time});
      out.points += b.Points;
    } else if (r.Tag == kTagItem) {
      int32_t item;
      // The size is bounded before the vector is allocated from it.
      if (r.Size < 4 || r.Size - 4 > VMQ_MAX_ITEM_SIZE || !f.ReadAt(payload, &item, 4)) break;
      std::vector<uint8_t> value(r.Size - 4);
      if (!value.empty() && !f.ReadAt(payload + 4, value.data(), uint32_t(value.size()))) break;
      // SetItem indexes its array without a check, so the range is tested here; a number outside
      // it is skipped, not an error.
      if (item >= 0 && item < int32_t(VMQ_MAX_ITEMS)) out.SetItem(uint32_t(item), std::move(value));
    }
    // Records with other tags are stepped over by their size.
    at = payload + r.Size;
  }
  return ERROR_SUCCESS;
}

DWORD ReadPlain(TFileReader& f, TRecording& out) {
  char riff[12];
  if (!f.ReadAt(0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return ERROR_BAD_FORMAT;
  TWaveFmt fmt = {};
  TPlainInfo info = {};
  bool haveFmt = false, haveInfo = false;
  uint64_t at = 12, dataAt = 0, dataSize = 0;
  TRecordHeader c;
  while (f.ReadAt(at, &c, sizeof c)) {
    const uint64_t body = at + sizeof c;
    // A longer chunk is accepted and only its first bytes are read, as with the 18-byte fmt chunk
    // of float files.
    if (c.Tag == FourCC("fmt ") && c.Size >= sizeof fmt) {
      haveFmt = f.ReadAt(body, &fmt, sizeof fmt);
    } else if (c.Tag == FourCC("vmqi") && c.Size >= sizeof info) {
      haveInfo = f.ReadAt(body, &info, sizeof info);
    } else if (c.Tag == FourCC("data")) {
      dataAt = body;
      // A file that was never completed carries size 0: take what is there.
      dataSize = (c.Size == 0 || body + c.Size > f.Size()) ? f.Size() - body : c.Size;
      break;
    }
    // RIFF chunks are padded to even length: a 5-byte body at 20 puts the next chunk at 26.
    at = body + c.Size + (c.Size & 1);
  }
  if (!haveFmt || !dataAt || fmt.Channels < 1 || fmt.Channels > 2 || fmt.SamplesPerSec == 0) return ERROR_BAD_FORMAT;
  // Every tag but float gives FloatSamples 0, so the tag itself is tested separately below.
  const VmqSampleType sample = {uint8_t(fmt.FormatTag == kWaveFormatFloat), fmt.BitsPerSample};
  if ((fmt.FormatTag != kWaveFormatPcm && fmt.FormatTag != kWaveFormatFloat) || !SampleTypeTaken(sample))
    return ERROR_BAD_FORMAT;
  // A wave file of another program: mono is audio, stereo is I/Q.
  if (!haveInfo) {
    const bool iq = fmt.Channels == 2;
    info.Class = iq ? VMQ_CLASS_DDC : VMQ_CLASS_AUDIO;
    info.Code = iq ? VMQ_CODE_IQ : VMQ_CODE_MONO;
    info.FormatWord = VmqFormatWord(iq ? VMQ_KIND_DDC : VMQ_KIND_AUDIO, fmt.BitsPerSample, fmt.SamplesPerSec);
    info.Part = 1;
  }
  // The format word and the fmt chunk both state channels and rate; a file where they disagree is
  // refused.
  if (!MakeStreamFormat(info.Class, info.Code, &info.FormatWord, &sample, out.format) ||
      out.format.channels != fmt.Channels || out.format.rate != fmt.SamplesPerSec)
    return ERROR_BAD_FORMAT;
  out.plain = true;
  out.part = info.Part;
  out.startTime = info.StartTime;
  // Set before the block is added, so the value holds from block 0.
  if (info.HasFrequency) {
    std::vector<uint8_t> v(8);
    std::memcpy(v.data(), &info.Frequency, 8);
    out.SetItem(VMQ_ITEM_FREQUENCY, std::move(v));
  }
  // The division drops an incomplete last point: 4003 bytes at 4 per point give 1000.
  out.points = dataSize / out.format.BytesPerPoint();
  out.blocks.push_back({dataAt, 0, uint32_t(std::min<uint64_t>(out.points, 0xFFFFFFFFu)), info.StartTime});
  return ERROR_SUCCESS;
}

}  // namespace

const std::vector<uint8_t>& TRecording::ItemAt(uint32_t item, size_t block) const {
  static const std::vector<uint8_t> kNone;
  if (item >= VMQ_MAX_ITEMS) return kNone;
  const auto& values = items[item];
  // Finds the first value that starts after the block; the one before it is in force. With values
  // from blocks 0, 3 and 7, block 5 gets the value from 3.
  auto it = std::upper_bound(values.begin(), values.end(), block,
                             [](size_t b, const TItemValue& v) { return b < v.fromBlock; });
  return it == values.begin() ? kNone : (it - 1)->bytes;
}

void TRecording::SetItem(uint32_t item, std::vector<uint8_t> bytes) {
  auto& values = items[item];
  // Replacing here keeps fromBlock strictly rising, the order ItemAt's binary search relies on.
  if (!values.empty() && values.back().fromBlock == blocks.size())
    values.back().bytes = std::move(bytes);
  else
    values.push_back({blocks.size(), std::move(bytes)});
}

DWORD TPartWriter::Create(const std::wstring& path, const TStreamFormat& format, uint32_t flags, uint32_t part,
                          uint64_t startTime, const TItemSet& items) {
  // Completes a file still open from an earlier Create, and clears factAt_, which would otherwise
  // make a later PCM file look as if it had a fact chunk.
  Finish();
  file_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return GetLastError();
  plain_ = (flags & VMQ_OPEN_PLAIN) != 0;
  format_ = format;
  dataBytes_ = points_ = position_ = 0;
  DWORD e;
  if (!plain_) {
    TContainerHeader h = {};
    std::memcpy(h.Magic, "VMQW", 4);
    h.Version = 1;
    h.HeaderSize = sizeof h;
    h.Class = format.streamClass;
    h.Code = format.code;
    h.Channels = format.channels;
    h.FloatSamples = format.sample.FloatSamples;
    h.BitsPerSample = format.sample.BitsPerSample;
    h.FormatWord = format.word;
    h.SampleRate = format.rate;
    h.OpenFlags = flags;
    h.StartTime = startTime;
    h.Part = part;
    if ((e = Put(&h, sizeof h))) return e;
    // These records precede the first block, so a reader applies them from block 0.
    for (uint32_t i = 0; i < VMQ_MAX_ITEMS; ++i)
      if (!items[i].empty() && (e = WriteItem(int32_t(i), items[i]))) return e;
    return ERROR_SUCCESS;
  }
  const bool isFloat = format.sample.FloatSamples != 0;
  const TWaveFmt fmt = {isFloat ? kWaveFormatFloat : kWaveFormatPcm,
                        format.channels,
                        format.rate,
                        format.rate * format.BytesPerPoint(),
                        uint16_t(format.BytesPerPoint()),
                        format.sample.BitsPerSample};
  TPlainInfo info = {};
  info.Class = format.streamClass;
  info.Code = format.code;
  info.FormatWord = format.word;
  info.StartTime = startTime;
  info.OpenFlags = flags;
  info.Part = part;
  const auto& f = items[VMQ_ITEM_FREQUENCY];
  if ((flags & VMQ_OPEN_STORE_FDT) && f.size() == 8) {
    info.HasFrequency = 1;
    std::memcpy(&info.Frequency, f.data(), 8);
  }
  // Float files carry the extended fmt chunk (its extra size 0) and a fact
  // chunk, as the format asks of every non-PCM wave file.
  const uint32_t zero = 0;
  const uint32_t fmtSize = isFloat ? sizeof fmt + 2 : sizeof fmt;
  const TRecordHeader fmtChunk = {FourCC("fmt "), fmtSize}, factChunk = {FourCC("fact"), 4},
                      infoChunk = {FourCC("vmqi"), sizeof info}, dataChunk = {FourCC("data"), 0};
  // The sizes go out as zero and are patched by Finish. The chain stops at the first failure, with
  // its code in e.
  if ((e = Put("RIFF", 4)) || (e = Put(&zero, 4)) || (e = Put("WAVE", 4)) || (e = Put(&fmtChunk, sizeof fmtChunk)) ||
      (e = Put(&fmt, sizeof fmt)) || (isFloat && (e = Put(&zero, 2))))
    return e;
  if (isFloat) {
    if ((e = Put(&factChunk, sizeof factChunk))) return e;
    factAt_ = position_;
    if ((e = Put(&zero, 4))) return e;
  }
  // Has to come before "data", where ReadPlain stops looking.
  if ((e = Put(&infoChunk, sizeof infoChunk)) || (e = Put(&info, sizeof info))) return e;
  // The size field follows the 4-byte tag. In a PCM file the data chunk starts at 84, so this is
  // 88.
  dataSizeAt_ = position_ + 4;
  return Put(&dataChunk, sizeof dataChunk);
}

DWORD TPartWriter::WriteItem(int32_t item, const std::vector<uint8_t>& value) {
  if (plain_) return ERROR_SUCCESS;
  // Size includes the item number; an empty value gives 4, which the reader records as the item
  // being unset from there on.
  const TRecordHeader r = {kTagItem, uint32_t(4 + value.size())};
  DWORD e;
  if ((e = Put(&r, sizeof r)) || (e = Put(&item, 4))) return e;
  return value.empty() ? ERROR_SUCCESS : Put(value.data(), uint32_t(value.size()));
}

DWORD TPartWriter::WriteBlock(const uint8_t* samples, uint32_t points, uint64_t time) {
  const uint32_t bytes = points * format_.BytesPerPoint();
  // Tested before anything is written, so a refused block leaves the file and the counts as they
  // were.
  if (plain_ && dataBytes_ + bytes > kPlainDataLimit) return ERROR_FILE_TOO_LARGE;
  DWORD e;
  if (!plain_) {
    const TRecordHeader r = {kTagBlock, uint32_t(sizeof(TBlockHeader) + bytes)};
    const TBlockHeader b = {time, points};
    if ((e = Put(&r, sizeof r)) || (e = Put(&b, sizeof b))) return e;
  }
  if ((e = Put(samples, bytes))) return e;
  dataBytes_ += bytes;
  points_ += points;
  return ERROR_SUCCESS;
}

DWORD TPartWriter::Finish() {
  // Makes a repeated call harmless, as when the destructor follows an explicit Finish.
  if (file_ == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
  DWORD e;
  if (!plain_) {
    e = PutAt(offsetof(TContainerHeader, Points), &points_, 8);
  } else {
    LARGE_INTEGER size;
    GetFileSizeEx(file_, &size);
    // The RIFF size leaves out the first 8 bytes: a PCM file with 4000 data bytes is 4092 long and
    // stores 4084.
    const uint32_t riffSize = uint32_t(size.QuadPart - 8), dataSize = uint32_t(dataBytes_),
                   frames = uint32_t(points_);
    e = PutAt(4, &riffSize, 4);
    if (!e) e = PutAt(dataSizeAt_, &dataSize, 4);
    if (!e && factAt_) e = PutAt(factAt_, &frames, 4);
  }
  // The handle is closed even after a failed patch, and the earlier error is the one returned.
  if (!CloseHandle(file_) && !e) e = GetLastError();
  file_ = INVALID_HANDLE_VALUE;
  factAt_ = dataSizeAt_ = 0;
  return e;
}

DWORD TPartWriter::Put(const void* data, uint32_t size) {
  DWORD done = 0;
  if (!WriteFile(file_, data, size, &done, nullptr)) return GetLastError();
  position_ += done;
  return done == size ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

// Writing at an offset also moves the file pointer, and position_ does not follow, so no Put may
// come after it; Finish calls it just before closing.
DWORD TPartWriter::PutAt(uint64_t offset, const void* data, uint32_t size) {
  OVERLAPPED o = {};
  o.Offset = DWORD(offset);
  o.OffsetHigh = DWORD(offset >> 32);
  DWORD done = 0;
  if (!WriteFile(file_, data, size, &done, &o)) return GetLastError();
  return done == size ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

DWORD ReadRecording(const std::wstring& path, TRecording& out, bool headerOnly) {
  // Clears what an earlier call left, so its blocks and items cannot mix with this file's.
  out = TRecording{};
  out.path = path;
  TFileReader f(path);
  if (!f.Ok()) return GetLastError();
  char magic[4];
  if (!f.ReadAt(0, magic, 4)) return ERROR_BAD_FORMAT;
  return std::memcmp(magic, "VMQW", 4) == 0 ? ReadContainer(f, out, headerOnly) : ReadPlain(f, out);
}

}  // namespace vmqwave
