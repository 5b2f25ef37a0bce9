// The two file layouts of "vmqwave.dll": the container (".wwv", ".rxw") with
// its block time stamps and metadata items, and the plain RIFF wave file
// (".wav", ".ddc"). TPartWriter writes one file, ReadRecording indexes one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vmqcommon.h"

namespace vmqwave {

#pragma pack(push, 1)
// Container: this header, then records {tag, payload size, payload}.
struct TContainerHeader {
  char Magic[4];  // "VMQW"
  uint16_t Version;
  uint16_t HeaderSize;
  uint8_t Class;
  uint8_t Code;
  uint8_t Channels;
  uint8_t FloatSamples;
  uint16_t BitsPerSample;
  uint16_t Reserved;
  uint64_t FormatWord;
  uint32_t SampleRate;
  uint32_t OpenFlags;
  uint64_t StartTime;  // file time of the first point, 0 when not stored
  uint64_t Points;     // written at close; readers count the blocks
  uint32_t Part;
  uint8_t Reserved2[12];
};
static_assert(sizeof(TContainerHeader) == 64);

struct TRecordHeader {
  uint32_t Tag;
  uint32_t Size;  // payload bytes after this header
};
static_assert(sizeof(TRecordHeader) == 8);

// Payload of a block record before its samples.
struct TBlockHeader {
  uint64_t Time;  // file time of the block's first point, 0 when not stored
  uint32_t Points;
};
static_assert(sizeof(TBlockHeader) == 12);

// Plain files: the "vmqi" chunk before "data".
struct TPlainInfo {
  uint8_t Class;
  uint8_t Code;
  uint16_t Reserved;
  uint64_t FormatWord;
  uint64_t StartTime;
  uint32_t OpenFlags;
  uint32_t Part;
  uint32_t HasFrequency;
  uint64_t Frequency;
};
static_assert(sizeof(TPlainInfo) == 40);
#pragma pack(pop)

inline constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}
inline constexpr uint32_t kTagBlock = FourCC("BLCK");
inline constexpr uint32_t kTagItem = FourCC("ITEM");  // payload: int32 item, then its bytes

// Most sample data a plain file holds (its sizes are 32-bit).
inline constexpr uint64_t kPlainDataLimit = 0xFFFFFFFFull - 256;

// Values of the metadata items; an empty vector is an item not set.
using TItemSet = std::array<std::vector<uint8_t>, VMQ_MAX_ITEMS>;

class TPartWriter {
 public:
  TPartWriter() = default;
  TPartWriter(const TPartWriter&) = delete;
  TPartWriter& operator=(const TPartWriter&) = delete;
  ~TPartWriter() { Finish(); }

  // Creates the file and writes its header (a container also gets every item
  // of `items`); 0 or the system's error code.
  DWORD Create(const std::wstring& path, const TStreamFormat& format, uint32_t flags, uint32_t part,
               uint64_t startTime, const TItemSet& items);
  DWORD WriteItem(int32_t item, const std::vector<uint8_t>& value);  // container only; plain files ignore it
  DWORD WriteBlock(const uint8_t* samples, uint32_t points, uint64_t time);
  DWORD Finish();  // completes the header's sizes and closes

  bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
  bool IsPlain() const { return plain_; }
  uint64_t DataBytes() const { return dataBytes_; }

 private:
  DWORD Put(const void* data, uint32_t size);
  DWORD PutAt(uint64_t offset, const void* data, uint32_t size);

  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool plain_ = false;
  TStreamFormat format_;
  uint64_t dataBytes_ = 0;
  uint64_t points_ = 0;
  uint64_t position_ = 0;    // bytes written by Put
  uint64_t dataSizeAt_ = 0;  // plain: offset of the data chunk's size
  uint64_t factAt_ = 0;      // plain float files: offset of the fact chunk's count
};

// One block of samples as a reader finds it (blocks without points are
// left out of the index: they hold nothing to play).
struct TBlockRef {
  uint64_t offset;      // of its first sample in the file
  uint64_t firstPoint;  // within the recording
  uint32_t points;
  uint64_t time;        // file time of its first point, 0 when not stored
};

// One value of a metadata item: it holds from block `fromBlock` (an index
// into TRecording::blocks) until the item's next value. Each value is kept
// once, however many blocks it covers.
struct TItemValue {
  size_t fromBlock;
  std::vector<uint8_t> bytes;  // empty: the item is not set
};

// One recording (one file), indexed for reading.
struct TRecording {
  std::wstring path;
  TStreamFormat format;
  bool plain = false;
  uint32_t part = 1;
  uint64_t startTime = 0;
  uint64_t points = 0;
  std::vector<TBlockRef> blocks;
  std::array<std::vector<TItemValue>, VMQ_MAX_ITEMS> items;  // each item's values in file order
  uint64_t Length() const { return PointsToTime(points, format.rate); }
  // The item's value at block `block`; empty when it is not set there.
  const std::vector<uint8_t>& ItemAt(uint32_t item, size_t block) const;
  // Sets the item from the next block on (a value that no block has seen
  // yet is replaced).
  void SetItem(uint32_t item, std::vector<uint8_t> bytes);
};

// Indexes a file of either layout; 0 or an error code (ERROR_BAD_FORMAT for
// a file that is neither). A container's truncated last record is left out.
// The file is read front to back in large pieces, so a file of many small
// records costs few reads. With headerOnly a container's records are not
// indexed: format, part and start time only (a plain file's index is its
// header anyway).
DWORD ReadRecording(const std::wstring& path, TRecording& out, bool headerOnly = false);

}  // namespace vmqwave
