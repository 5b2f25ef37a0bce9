// The class library's own PCM wave file writers and readers, with a fixed
// 48-byte header: TmyWaveFilePCM on the unbuffered TmyFileDirect and
// TmyWaveFilePCM2 on the plain TmyFile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "myfiledirect.h"

// The file's first 48 bytes, little-endian: RIFF, a 20-byte format chunk
// (the PCM format, an extra-size word 0 and the filler bytes DE AD), then
// the data chunk's id and size.
#pragma pack(push, 1)
struct TmyWaveHeader {
  char riffId[4];
  uint32_t riffSize;  // 40 + data bytes
  char waveId[4];
  char fmtId[4];
  uint32_t fmtSize;   // 20
  uint16_t formatTag;
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t byteRate;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
  uint16_t filler;    // 0xADDE
  char dataId[4];
  uint32_t dataSize;

  void Init(unsigned rate, unsigned channelCount, unsigned bits);
  void SetFormat(unsigned rate, unsigned channelCount, unsigned bits);
  unsigned GetSampleCount() const;
  // Counts bytes that a write accepted; false (and no change) when the
  // sizes would pass 32 bits.
  bool CanCount(uint64_t bytes) const { return uint64_t(riffSize) + bytes <= 0xFFFFFFFFull; }
  void Count(unsigned bytes) {
    riffSize += bytes;
    dataSize += bytes;
  }
};
#pragma pack(pop)
static_assert(sizeof(TmyWaveHeader) == 48, "the wave header is a file format");
static_assert(offsetof(TmyWaveHeader, fmtSize) == 16 && offsetof(TmyWaveHeader, filler) == 38 &&
                  offsetof(TmyWaveHeader, dataSize) == 44,
              "wave header field offsets");

// The accessors both writers share; all read the in-memory header and give
// 0 without one.
class TmyWaveHeaderAccess {
public:
  unsigned GetDataSize() const { return header ? header->dataSize : 0; }
  unsigned GetHeaderSize() const { return header ? header->fmtSize + 28 : 0; }
  unsigned GetSampleRate() const { return header ? header->sampleRate : 0; }
  unsigned GetChannels() const { return header ? header->channels : 0; }
  unsigned GetBitsPerSample() const { return header ? header->bitsPerSample : 0; }
  unsigned GetSampleCount() const { return header ? header->GetSampleCount() : 0; }
  void SetFormat(unsigned rate, unsigned channels, unsigned bits) {
    if (header) header->SetFormat(rate, channels, bits);
  }

protected:
  TmyWaveHeader* header = nullptr;  // owned by the file class; null when the file did not open
};

class TmyWaveFilePCM : public TmyFileDirect, public TmyWaveHeaderAccess {
public:
  // Reading: the header is read from the file; a null handle below 48
  // bytes, and a null handle and no header when the header does not hold
  // (ids, a 20-byte format chunk, sizes within the file's length).
  TmyWaveFilePCM(TmyString name, unsigned bufferSize);
  // Writing: the file is created or emptied; the header reaches the disk
  // with the first whole block and gets its sizes at destruction.
  TmyWaveFilePCM(TmyString name, unsigned sampleRate, unsigned channels, unsigned bits, unsigned bufferSize);
  ~TmyWaveFilePCM() override;

  // Both count the bytes they accepted into the header; a write that would
  // take the data size past 32 bits is refused (-1; 0 without starting for
  // the buffer write).
  int WriteAsync(unsigned bytes, const void* data) override;
  int WriteBufferAsync(unsigned bytes, void* buffer) override;

private:
  // Puts the header over the first 48 bytes of block 0 on disk.
  void PatchFirstBlock();
};

class TmyWaveFilePCM2 : public TmyFile, public TmyWaveHeaderAccess {
public:
  // Reading, with the same checks as TmyWaveFilePCM's reader.
  explicit TmyWaveFilePCM2(TmyString name);
  TmyWaveFilePCM2(TmyString name, unsigned sampleRate, unsigned channels, unsigned bits);
  ~TmyWaveFilePCM2() override;

  // Counts the bytes written; refuses (0) a write past 32-bit sizes.
  int Write(const void* data, int bytes) override;
};
