// The PCM wave file writers and readers: the header in memory counts the
// data written and is put at the start of the file when the writer ends.
#include "mywavefile.h"

#include <cstring>

// --- the header ---------------------------------------------------------------------

void TmyWaveHeader::Init(unsigned rate, unsigned channelCount, unsigned bits) {
  memset(this, 0, sizeof *this);
  memcpy(riffId, "RIFF", 4);
  memcpy(waveId, "WAVE", 4);
  memcpy(fmtId, "fmt ", 4);
  memcpy(dataId, "data", 4);
  fmtSize = 20;
  formatTag = 1;
  filler = 0xADDE;
  riffSize = 40;
  SetFormat(rate, channelCount, bits);
}

void TmyWaveHeader::SetFormat(unsigned rate, unsigned channelCount, unsigned bits) {
  sampleRate = rate;
  channels = uint16_t(channelCount);
  bitsPerSample = uint16_t(bits);
  blockAlign = uint16_t(channelCount * bits / 8);
  byteRate = rate * blockAlign;
}

unsigned TmyWaveHeader::GetSampleCount() const {
  unsigned frame = unsigned(channels) * bitsPerSample / 8;
  return frame ? dataSize / frame : 0;
}

namespace {

// Whether a header read from a file of `length` bytes holds: the ids and
// the format chunk of the fixed layout, the data chunk inside the RIFF
// chunk, and both inside the file. A header of another layout (the common
// 44-byte one, whose data chunk starts at 36) does not.
bool HeaderHolds(const TmyWaveHeader& h, uint64_t length) {
  if (memcmp(h.riffId, "RIFF", 4) != 0 || memcmp(h.waveId, "WAVE", 4) != 0 || memcmp(h.fmtId, "fmt ", 4) != 0 ||
      memcmp(h.dataId, "data", 4) != 0)
    return false;
  if (h.fmtSize != sizeof h - 28) return false;
  return uint64_t(h.riffSize) + 8 <= length && uint64_t(h.dataSize) + sizeof h <= length &&
         uint64_t(h.dataSize) + sizeof h - 8 <= h.riffSize;
}

// A header read from the file, or null (and the handle closed) when the
// file holds fewer than 48 bytes (the header then kept as read) or its
// header does not hold (nothing of it kept, so no size it claims is used).
template <class File>
TmyWaveHeader* ReadHeader(File* file, HANDLE& handle) {
  if (!handle) return nullptr;
  auto* header = new TmyWaveHeader{};
  bool complete = file->Read(header, int(sizeof *header)) == int(sizeof *header);
  bool holds = complete && HeaderHolds(*header, file->GetSize());
  if (!holds) {
    if (complete) {
      TraceDebug(file, 0, "WaveFile header refused");
      delete header;
      header = nullptr;
    }
    CloseHandle(handle);
    handle = nullptr;
  }
  return header;
}

}  // namespace

// --- TmyWaveFilePCM -----------------------------------------------------------------------

TmyWaveFilePCM::TmyWaveFilePCM(TmyString fileName, unsigned bufferSize)
    : TmyFileDirect(fileName, true, false, bufferSize) {
  RegisterTypeId(this, 50, "WaveFile");
  header = ReadHeader(this, handle);
}

TmyWaveFilePCM::TmyWaveFilePCM(TmyString fileName, unsigned sampleRate, unsigned channels, unsigned bits,
                               unsigned bufferSize)
    : TmyFileDirect(fileName, false, true, bufferSize) {
  if (!handle) return;
  header = new TmyWaveHeader;
  header->Init(sampleRate, channels, bits);
  // The base class's write: the header's own bytes are not data.
  int result = TmyFileDirect::WriteAsync(sizeof *header, header);
  if (result < 0 || (IsPending() && WaitForAsync(-1) != int(sizeof *header))) {
    CloseHandle(handle);
    handle = nullptr;
  }
}

TmyWaveFilePCM::~TmyWaveFilePCM() {
  if (handle && header) {
    if (IsPending()) WaitForAsync(-1);
    if (GetWritten() == 0) {
      // Nothing on disk yet: the header still opens the tail.
      if (GetTailSize() >= sizeof *header) memcpy(GetTailPointer(), header, sizeof *header);
    } else {
      PatchFirstBlock();
    }
  }
  delete header;
  header = nullptr;
}

void TmyWaveFilePCM::PatchFirstBlock() {
  unsigned bytes = GetBlockSize();
  TmyBufferVirtual block(bytes, bytes);
  OVERLAPPED record{};
  record.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  auto transfer = [&](bool isWrite) {
    record.Internal = record.InternalHigh = 0;
    record.Offset = record.OffsetHigh = 0;
    if (!StartTransfer(isWrite, &record, block.GetPointer(), bytes) && GetLastError() != ERROR_IO_PENDING)
      return false;
    DWORD got = 0;
    if (WaitForSingleObject(record.hEvent, 10000) != WAIT_OBJECT_0) {
      // The buffer must outlive the request.
      CancelIo(handle);
      GetOverlappedResult(handle, &record, &got, TRUE);
      return false;
    }
    return GetOverlappedResult(handle, &record, &got, FALSE) && got == bytes;
  };
  if (transfer(false)) {
    memcpy(block.GetPointer(), header, sizeof *header);
    if (!transfer(true)) TraceDebug(this, 0, "WaveFile header not written, err=%d", int(GetLastError()));
  }
  CloseHandle(record.hEvent);
}

int TmyWaveFilePCM::WriteAsync(unsigned bytes, const void* data) {
  if (header && !header->CanCount(bytes)) {
    TraceDebug(this, 0, "WaveFile full, %u bytes refused", bytes);
    return -1;
  }
  int result = TmyFileDirect::WriteAsync(bytes, data);
  if (result >= 0 && header) header->Count(bytes);
  return result;
}

int TmyWaveFilePCM::WriteBufferAsync(unsigned bytes, void* buffer) {
  if (header && !header->CanCount(bytes)) {
    TraceDebug(this, 0, "WaveFile full, %u bytes refused", bytes);
    return 0;
  }
  bool wasPending = IsPending();
  int result = TmyFileDirect::WriteBufferAsync(bytes, buffer);
  if (!wasPending && IsPending() && header) header->Count(bytes);
  return result;
}

// --- TmyWaveFilePCM2 ----------------------------------------------------------------------

TmyWaveFilePCM2::TmyWaveFilePCM2(TmyString fileName)
    : TmyFile(fileName, GENERIC_READ, OPEN_ALWAYS, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL) {
  RegisterTypeId(this, 51, "WaveFile2");
  header = ReadHeader(this, handle);
}

TmyWaveFilePCM2::TmyWaveFilePCM2(TmyString fileName, unsigned sampleRate, unsigned channels, unsigned bits)
    : TmyFile(fileName, GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL) {
  if (!handle) return;
  header = new TmyWaveHeader;
  header->Init(sampleRate, channels, bits);
  TmyFile::Write(header, sizeof *header);
}

TmyWaveFilePCM2::~TmyWaveFilePCM2() {
  // A reading instance's handle refuses the write and the file stays as it was.
  if (handle && header && Seek(0)) TmyFile::Write(header, sizeof *header);
  delete header;
  header = nullptr;
}

int TmyWaveFilePCM2::Write(const void* data, int bytes) {
  if (bytes <= 0) return 0;
  if (header && !header->CanCount(unsigned(bytes))) {
    TraceDebug(this, 0, "WaveFile full, %d bytes refused", bytes);
    return 0;
  }
  int done = TmyFile::Write(data, bytes);
  if (header) header->Count(unsigned(done));
  return done;
}
