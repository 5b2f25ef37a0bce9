// TmyFileDirect (unbuffered, overlapped file I/O with a one-block tail) and
// the copy, pack and unpack functions between two direct files. Used by the
// wave file writer and by long recordings.
#include "myfiledirect.h"

#include <algorithm>
#include <cstring>

#include "mystream.h"

namespace {

TmyDirectRequestHook gRequestHook = nullptr;
void* gRequestHookContext = nullptr;

unsigned DirectFileAccess(bool readOnly) { return readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE; }

unsigned DirectFileCreation(bool readOnly, bool create) {
  if (readOnly) return OPEN_EXISTING;
  return create ? CREATE_ALWAYS : OPEN_ALWAYS;
}

uint64_t OffsetOf(const OVERLAPPED& record) { return (uint64_t(record.OffsetHigh) << 32) | record.Offset; }

}  // namespace

void SetFileDirectRequestHook(TmyDirectRequestHook hook, void* context) {
  gRequestHook = hook;
  gRequestHookContext = context;
}

// --- opening and closing ------------------------------------------------------------

TmyFileDirect::TmyFileDirect(TmyString fileName, bool readOnly, bool create, unsigned bufferSize)
    : TmyFile(fileName, DirectFileAccess(readOnly), DirectFileCreation(readOnly, create), FILE_SHARE_READ,
              FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED),
      blockSize(0), sectorSize(0), tail(nullptr), ioBuffer(nullptr), overlapped{}, modified(0), pending(0),
      pendingIsWrite(0), requested(0), headOffset(0), target(nullptr), written(0), position(0), cancelled(0) {
  RegisterTypeId(this, 49, "FileDirect");
  if (!handle) return;

  SYSTEM_INFO si;
  GetSystemInfo(&si);
  unsigned page = si.dwPageSize ? si.dwPageSize : 4096;
  // The volume is the name up to its first ":\"; without one (or with one at
  // the very start) the current volume.
  TmyString volume;
  int colon = name.Find(":\\", 2, 0);
  if (colon > 0) volume = name.SubString(0, unsigned(colon) + 2);
  DWORD perCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(colon > 0 ? volume.GetText() : nullptr, &perCluster, &bytesPerSector, &freeClusters,
                         &clusters) ||
      bytesPerSector == 0) {
    TraceDebug(this, 0, "FileDirect no sector size, err=%d", int(GetLastError()));
    CloseHandle(handle);
    handle = nullptr;
    return;
  }
  sectorSize = bytesPerSector;
  blockSize = page % sectorSize ? page * sectorSize : page;

  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  tail = new TmyBufferVirtual(blockSize, blockSize);
  ioBuffer = new TmyBufferVirtual(bufferSize + 2 * blockSize, bufferSize + 2 * blockSize);

  uint64_t size = TmyFile::GetSize();
  unsigned rest = unsigned(size % blockSize);
  written = size - rest;
  if (rest) {
    // The last partial block comes back into the tail, so appending goes on
    // behind the file's last byte.
    SetOverlappedOffset(written);
    DWORD got = 0;
    if (StartTransfer(false, &overlapped, tail->GetPointer(), blockSize) || GetLastError() == ERROR_IO_PENDING) {
      if (WaitForSingleObject(overlapped.hEvent, 10000) != WAIT_OBJECT_0 ||
          !GetOverlappedResult(handle, &overlapped, &got, FALSE))
        got = 0;
    }
    if (got < rest) {
      TraceDebug(this, 0, "FileDirect tail not read back (%d of %d)", int(got), int(rest));
      CancelIo(handle);
      GetOverlappedResult(handle, &overlapped, &got, TRUE);
      CloseHandle(handle);
      handle = nullptr;
      return;
    }
    tail->SetSize(rest);
  }
  position = 0;
  pending = 0;
}

TmyFileDirect::~TmyFileDirect() {
  if (handle) {
    TmyDebugObject scope(this, "TmyFileDirect::~TmyFileDirect");
    if (pending && pendingIsWrite) {
      // A write in flight is collected, not cancelled: written must cover
      // it before the tail goes behind it.
      WaitForAsync(-1);
    } else if (pending) {
      DWORD got = 0;
      CancelIo(handle);
      GetOverlappedResult(handle, &overlapped, &got, TRUE);
      pending = 0;
    }
    unsigned tailBytes = tail->GetSize();
    if (tailBytes && modified) {
      // The last partial block cannot be written unbuffered: a buffered
      // handle writes it, so the file ends exactly at the logical size.
      CloseHandle(handle);
      handle = CreateFileA(name.GetText(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        TraceDebug(this, 0, "FileDirect tail not written, err=%d", int(GetLastError()));
        handle = nullptr;
      } else if (!TmyFile::Seek(written) || TmyFile::Write(tail->GetPointer(), int(tailBytes)) != int(tailBytes)) {
        TraceDebug(this, 0, "FileDirect tail not written, err=%d", int(GetLastError()));
      }
    }
  }
  if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
  delete tail;
  delete ioBuffer;
}

// --- state ----------------------------------------------------------------------------

uint64_t TmyFileDirect::GetSize() { return written + GetTailSize(); }

uint64_t TmyFileDirect::GetPosition() { return position; }

bool TmyFileDirect::Seek(uint64_t newPosition) {
  position = newPosition;
  return true;
}

unsigned TmyFileDirect::GetBufferRoom() const { return ioBuffer ? ioBuffer->GetCapacity() - 2 * blockSize : 0; }

uint8_t* TmyFileDirect::GetBufferPointer(unsigned offset) const {
  return ioBuffer ? ioBuffer->GetPointer(offset) : nullptr;
}

void TmyFileDirect::SetOverlappedOffset(uint64_t offset) {
  overlapped.Internal = 0;
  overlapped.InternalHigh = 0;
  overlapped.Offset = DWORD(offset);
  overlapped.OffsetHigh = DWORD(offset >> 32);
  if (overlapped.hEvent) ResetEvent(overlapped.hEvent);
}

BOOL TmyFileDirect::StartTransfer(bool isWrite, OVERLAPPED* record, void* address, unsigned length) {
  uint64_t offset = OffsetOf(*record);
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  unsigned page = tail ? tail->GetPageSize() : 4096;
  TmyDirectRequest request{isWrite, offset, length, address,
                           blockSize && offset % blockSize == 0 && length % blockSize == 0 && length > 0 &&
                               at % page == 0 && at % sectorSize == 0};
  if (gRequestHook) gRequestHook(gRequestHookContext, request);
  if (!request.aligned) {
    TraceDebug(this, 0, "FileDirect unaligned %s at %I64d, %u bytes from %p", isWrite ? "write" : "read", offset,
               length, address);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return isWrite ? WriteFile(handle, address, request.length, nullptr, record)
                 : ReadFile(handle, address, request.length, nullptr, record);
}

// --- writing --------------------------------------------------------------------------

int TmyFileDirect::WriteAsync(unsigned bytes, const void* data) {
  modified = 1;
  if (cancelled) {
    TraceDebug(this, 0, "WriteAsync cancelling");
    return -1;
  }
  if (!handle) return -1;
  if (pending) {
    // The transfer buffer still belongs to the request in flight.
    TraceDebug(this, 0, "WriteAsync while a request is pending");
    return -1;
  }
  const uint8_t* source = static_cast<const uint8_t*>(data);
  unsigned tailBytes = tail->GetSize();
  if (bytes < blockSize - tailBytes) {
    memcpy(tail->GetPointer(tailBytes), source, bytes);
    tail->SetSize(tailBytes + bytes);
    position = written + tail->GetSize();
    return 1;
  }
  if (uint64_t(tailBytes) + bytes > ioBuffer->GetCapacity()) {
    TraceDebug(this, 0, "WriteAsync too big %d", int(bytes));
    return -1;
  }
  unsigned rest = unsigned((uint64_t(tailBytes) + bytes) % blockSize);
  unsigned n = tailBytes + bytes - rest;
  uint8_t* io = ioBuffer->GetPointer();
  memcpy(io, tail->GetPointer(), tailBytes);
  memcpy(io + tailBytes, source, bytes - rest);
  memcpy(tail->GetPointer(), source + bytes - rest, rest);
  tail->SetSize(rest);

  SetOverlappedOffset(written);
  pending = 1;
  requested = n;
  target = io;
  pendingIsWrite = 1;
  if (!StartTransfer(true, &overlapped, io, n) && GetLastError() != ERROR_IO_PENDING) {
    // Refused: the old tail comes back, so nothing of the file is lost.
    TraceDebug(this, 0, "WriteAsync failed, err=%d", int(GetLastError()));
    pending = 0;
    memcpy(tail->GetPointer(), io, tailBytes);
    tail->SetSize(tailBytes);
    return -1;
  }
  return 0;
}

int TmyFileDirect::WriteBufferAsync(unsigned bytes, void* buffer) {
  if (cancelled || !handle || pending) return 0;
  SetOverlappedOffset(written);
  pending = 1;
  pendingIsWrite = 1;
  requested = bytes;
  target = static_cast<uint8_t*>(buffer);
  if (!StartTransfer(true, &overlapped, buffer, bytes) && GetLastError() != ERROR_IO_PENDING) {
    TraceDebug(this, 0, "WriteBufferAsync failed, err=%d", int(GetLastError()));
    pending = 0;
  }
  return 0;
}

bool TmyFileDirect::WriteAll(const void* data, unsigned bytes) {
  const uint8_t* source = static_cast<const uint8_t*>(data);
  unsigned room = GetBufferRoom();
  // A tail and one piece always fit into the transfer buffer.
  unsigned most = room > blockSize ? room - blockSize : blockSize;
  while (bytes) {
    unsigned chunk = std::min(bytes, most);
    if (WriteAsync(chunk, source) < 0) {
      TraceDebug(this, 0, "WriteAsync %d bytes failed", int(chunk));
      return false;
    }
    if (pending) {
      int got = WaitForAsync(-1);
      if (got < 0) {
        TraceDebug(this, 0, "WaitForAsync failed: %d/%d", got, int(chunk));
        return false;
      }
    }
    source += chunk;
    bytes -= chunk;
  }
  return true;
}

// --- reading --------------------------------------------------------------------------

int TmyFileDirect::ReadAsync(unsigned bytes, void* data) {
  if (cancelled) return -1;
  if (!handle || pending) return 0;
  uint64_t size = GetSize();
  if (position + bytes > size) bytes = position >= size ? 0 : unsigned(size - position);
  if (bytes == 0) return 0;
  uint64_t start = position - position % blockSize;
  uint64_t end = (position + bytes + blockSize - 1) / blockSize * blockSize;
  if (end > written) end = written;
  // The blocks read from the disk must fit the transfer buffer, and so must
  // the whole request when it is delivered there: the part from the disk
  // and the part from the tail behind it.
  uint64_t room = ioBuffer->GetCapacity();
  if (end > start && end - start > room) return 0;
  if (!data && position - start + bytes > room) return 0;

  pendingIsWrite = 0;
  requested = bytes;
  headOffset = unsigned(position - start);
  target = data ? static_cast<uint8_t*>(data) : ioBuffer->GetPointer(headOffset);
  if (position >= written) {
    // Behind the whole blocks: the tail serves it without disk access.
    memcpy(target, tail->GetPointer(unsigned(position - written)), bytes);
    position += bytes;
    return int(bytes);
  }
  SetOverlappedOffset(start);
  if (StartTransfer(false, &overlapped, ioBuffer->GetPointer(), unsigned(end - start))) {
    DWORD got = 0;
    if (!GetOverlappedResult(handle, &overlapped, &got, FALSE)) return 0;
    return FinishRead(got);
  }
  if (GetLastError() == ERROR_IO_PENDING) pending = 1;
  else TraceDebug(this, 0, "ReadAsync failed, err=%d", int(GetLastError()));
  return 0;
}

int TmyFileDirect::FinishRead(unsigned transferred) {
  if (transferred < headOffset) return 0;
  unsigned n = std::min(transferred - headOffset, requested);
  uint8_t* from = ioBuffer->GetPointer(headOffset);
  if (target != from) memcpy(target, from, n);
  position += n;
  if (position == written && n < requested) {
    // The rest lies behind the whole blocks, in the tail.
    memcpy(target + n, tail->GetPointer(), requested - n);
    position += requested - n;
    n = requested;
  }
  return int(n);
}

int TmyFileDirect::Read(void* data, int bytes) {
  if (bytes <= 0) return 0;
  int got = ReadAsync(unsigned(bytes), data);
  if (pending) got = WaitForAsync(-1);
  return got;
}

int TmyFileDirect::WaitForAsync(int milliseconds) {
  if (cancelled) return -1;
  if (!pending) return 0;
  if (WaitForSingleObject(overlapped.hEvent, milliseconds < 0 ? INFINITE : DWORD(milliseconds)) != WAIT_OBJECT_0) {
    TraceDebug(this, 0, "FileDirect Wait timeout");
    return -1;
  }
  pending = 0;
  DWORD got = 0;
  if (!GetOverlappedResult(handle, &overlapped, &got, FALSE)) {
    TraceDebug(this, 0, "FileDirect getOverlappedResult failed");
    return -2;
  }
  if (pendingIsWrite) {
    if (got < requested) {
      // A short write is a failure; only whole blocks count as written, so
      // every later request stays on a block boundary.
      written += got - got % blockSize;
      position = written + GetTailSize();
      TraceDebug(this, 0, "FileDirect tmp=%d, AsyncBlockSize=%d, short write", int(got), int(requested));
      return -2;
    }
    written += got;
    position = written + GetTailSize();
    return int(got);
  }
  if (got < headOffset) {
    TraceDebug(this, 0, "Async Read %x bytes, offset=%x, ret=0", unsigned(got), headOffset);
    return 0;
  }
  return FinishRead(got);
}

// --- copying between direct files -----------------------------------------------------------

namespace {

unsigned ChunkOf(TmyFileDirect* source, TmyFileDirect* target) {
  return std::min(source->GetBufferRoom(), target->GetBufferRoom());
}

// Starts a read of `bytes` at the source's position into its transfer
// buffer: bytes delivered at once, 0 when pending, -1 on failure.
int StartPiece(TmyFileDirect* source, unsigned bytes) {
  if (bytes == 0) return 0;
  int got = source->ReadAsync(bytes, nullptr);
  if (got == 0 && !source->IsPending()) return -1;
  return got;
}

// Collects a piece started by StartPiece: its bytes, -1 on failure.
int CollectPiece(TmyFileDirect* source, unsigned bytes, int started) {
  if (bytes == 0) return 0;
  if (started < 0) return -1;
  int got = source->IsPending() ? source->WaitForAsync(-1) : started;
  return got > 0 ? got : -1;
}

int ReadPiece(TmyFileDirect* source, unsigned bytes) { return CollectPiece(source, bytes, StartPiece(source, bytes)); }

const uint8_t* PieceOf(TmyFileDirect* source) { return source->GetBufferPointer(source->GetHeadOffset()); }

unsigned Remaining(uint64_t end, uint64_t position, unsigned chunk) {
  return position >= end ? 0 : unsigned(std::min<uint64_t>(chunk, end - position));
}

}  // namespace

bool CopyFileDirect(TmyFileDirect* source, TmyFileDirect* target, uint64_t bytes) {
  unsigned chunk = ChunkOf(source, target);
  if (chunk == 0) return false;
  uint64_t end = std::min(source->GetPosition() + bytes, source->GetSize());
  int got = ReadPiece(source, Remaining(end, source->GetPosition(), chunk));
  if (got < 0) return false;
  while (source->GetPosition() < end) {
    // The target copies the piece into its own buffer, so the next piece can
    // be read into the source's buffer while the target writes.
    if (target->WriteAsync(unsigned(got), PieceOf(source)) < 0) return false;
    unsigned next = Remaining(end, source->GetPosition(), chunk);
    int started = StartPiece(source, next);
    if (target->WaitForAsync(-1) < 0) {
      CollectPiece(source, next, started);
      return false;
    }
    got = CollectPiece(source, next, started);
    if (got < 0) return false;
  }
  return target->WriteAll(PieceOf(source), unsigned(got));
}

bool PackFileDirect(TmyFileDirect* source, TmyFileDirect* target) {
  unsigned chunk = ChunkOf(source, target);
  if (chunk == 0) return false;
  source->Seek(0);
  uint64_t end = source->GetSize();
  TmyPackedStream packed(chunk, 2 * chunk, 6);
  int got = ReadPiece(source, Remaining(end, 0, chunk));
  if (got < 0) return false;
  for (;;) {
    if (got > 0 && packed.Write(PieceOf(source), unsigned(got)) != got) return false;
    if (target->WaitForAsync(-1) < 0) return false;
    if (source->GetPosition() >= end) {
      if (!packed.FinishPack()) return false;
      unsigned n = packed.GetSize();
      bool ok = target->WriteAll(packed.LockRead(), n);
      packed.UnlockRead(n);
      return ok;
    }
    unsigned n = std::min(packed.GetSize(), chunk);
    int sent = target->WriteAsync(n, packed.LockRead());
    packed.UnlockRead(sent < 0 ? 0 : n);
    if (sent < 0) return false;
    unsigned held = packed.GetSize();
    unsigned want = held >= chunk ? 0 : Remaining(end, source->GetPosition(), chunk - held);
    got = ReadPiece(source, want);
    if (got < 0) return false;
  }
}

bool UnpackFileDirect(TmyFileDirect* source, TmyFileDirect* target, uint64_t bytes) {
  unsigned chunk = ChunkOf(source, target);
  if (chunk == 0) return false;
  uint64_t size = source->GetSize();
  uint64_t end = std::min(source->GetPosition() + std::min(bytes, size), size);
  // What one unpacking step produces is handed on at once, so the output
  // buffer never needs to grow.
  TmyBufferVirtual output(chunk, chunk);
  uint8_t* out = output.GetPointer();
  unsigned room = output.GetCapacity();
  TmyPackedStream packed(2 * chunk, 4 * chunk, 6);
  int got = ReadPiece(source, Remaining(end, source->GetPosition(), chunk));
  if (got < 0) return false;
  for (;;) {
    if (got > 0) {
      uint8_t* into = packed.LockWrite(unsigned(got));
      bool fits = packed.GetFree() >= unsigned(got);
      if (fits) memcpy(into, PieceOf(source), unsigned(got));
      packed.UnlockWrite(fits ? unsigned(got) : 0);
      if (!fits) return false;
    }
    if (target->WaitForAsync(-1) < 0) return false;
    if (source->GetPosition() >= end) break;
    int n = packed.Unpack(out, room);
    if (n < 0) return false;
    if (n > 0 && target->WriteAsync(unsigned(n), out) < 0) return false;
    unsigned free = packed.GetMaxSize() - packed.GetSize();
    unsigned want = Remaining(end, source->GetPosition(), std::min(chunk, free));
    if (n == 0 && want == 0) return false;  // neither side can move
    got = ReadPiece(source, want);
    if (got < 0) return false;
  }
  for (;;) {
    int n = packed.Unpack(out, room);
    if (n < 0) return false;
    if (n == 0) break;
    if (!target->WriteAll(out, unsigned(n))) return false;
  }
  for (;;) {
    int n = packed.FinishUnpack(out, room);
    if (n < 0) return false;
    if (unsigned(n) <= room) return target->WriteAll(out, unsigned(n));
    // The room was full: its bytes go out and the stream goes on behind them.
    if (!target->WriteAll(out, room)) return false;
  }
}
