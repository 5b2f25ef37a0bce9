// The time shift's disk ring (see mypausebuffer.h).
#include "mypausebuffer.h"

#include <algorithm>

#include "myfile.h"
#include "mysysinfo.h"

TmyPauseBuffer::TmyPauseBuffer(TmyString fileName) : fileName(fileName), lock("Pause") {}

TmyPauseBuffer::~TmyPauseBuffer() {
  lock.Enter();
  delete file;
  file = nullptr;
  lock.Leave();
}

void TmyPauseBuffer::SetMaxPauseBuffer(uint64_t bytes) {
  maximum = bytes < kLeastMaximum ? kLeastMaximum : bytes;
  TraceDebug(this, 0, "SetMaxPauseBuffer: %I64x", static_cast<unsigned long long>(maximum));
}

bool TmyPauseBuffer::Write(const void* data, unsigned bytes) {
  lock.Enter();
  if (!file) {
    startTime.SetNow(true);
    readPosition = writePosition = 0;
    // Always a new file, deleted by the system when it is closed.
    file = new TmyFile(fileName, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    if (!file->GetHandle()) {
      delete file;
      file = nullptr;
      lock.Leave();
      return false;
    }
    if (maximum < kLeastMaximum) maximum = kLeastMaximum;
  }
  const uint8_t* source = static_cast<const uint8_t*>(data);
  uint64_t remaining = bytes;
  bool written = true;
  for (;;) {
    // The writer reaching the reader overwrites the oldest unplayed data and
    // pushes the reader to just after the new bytes. A reader level with the
    // writer with nothing unread is not overrun: the new bytes are all ahead
    // of it.
    const bool unread = readCount != writtenCount;
    if (writtenCount > 0 && unread && readPosition >= writePosition) {
      const uint64_t end = writePosition + remaining;
      if (end > readPosition) {
        readCount += end - readPosition;
        readPosition = end;
        if (readPosition > maximum) readPosition -= maximum;
      }
    }
    file->Seek(writePosition);
    const uint64_t room = maximum > writePosition ? maximum - writePosition : 0;
    const uint64_t chunk = std::min(remaining, room);
    bool ok = true;
    if (chunk > 0) {
      const int done = file->Write(source, static_cast<int>(chunk));
      ok = done == static_cast<int>(chunk);
      // A short write counts only what reached the file.
      if (done > 0) writtenCount += static_cast<uint64_t>(done);
      writePosition = file->GetPosition();
    }
    written = written && ok;
    if (chunk == remaining) break;
    writePosition = 0;
    source += chunk;
    remaining -= chunk;
  }
  lock.Leave();
  return written;
}

bool TmyPauseBuffer::Read(void* data, unsigned bytes) {
  lock.Enter();
  if (!file) {
    lock.Leave();
    return false;
  }
  uint8_t* target = static_cast<uint8_t*>(data);
  uint64_t remaining = bytes;
  bool wrapped = false;
  bool ok = true;
  while (remaining > 0) {
    file->Seek(readPosition);
    const int done = file->Read(target, static_cast<int>(remaining));
    readPosition = file->GetPosition();
    if (done > 0) {
      readCount += static_cast<uint64_t>(done);
      target += done;
      remaining -= static_cast<uint64_t>(done);
      wrapped = false;
      continue;
    }
    // At the end of the file: from its start again, but an empty file (or
    // nothing at its start either) fails rather than wrapping for ever.
    if (wrapped) {
      ok = false;
      break;
    }
    readPosition = 0;
    wrapped = true;
  }
  lock.Leave();
  return ok;
}

void TmyPauseBuffer::Skip(uint64_t bytes) {
  lock.Enter();
  if (file) {
    const uint64_t size = file->GetSize();
    uint64_t remaining = bytes;
    while (remaining > 0 && size > 0) {
      const uint64_t available = size > readPosition ? size - readPosition : 0;
      if (remaining <= available) {
        readPosition += remaining;
        readCount += remaining;
        break;
      }
      readCount += available;
      readPosition = 0;
      remaining -= available;
    }
  }
  lock.Leave();
}

void TmyPauseBuffer::Clear() {
  TraceDebug(this, 0, "Pause clear");
  lock.Enter();
  delete file;
  file = nullptr;
  readPosition = writePosition = 0;
  readCount = writtenCount = 0;
  lock.Leave();
}

void TmyPauseBuffer::SetCounters(uint64_t readCount, uint64_t writtenCount) {
  lock.Enter();
  this->readCount = readCount;
  this->writtenCount = writtenCount;
  lock.Leave();
}

namespace {
uint64_t Locked(TmyCriticalSection& lock, const uint64_t& value) {
  lock.Enter();
  const uint64_t v = value;
  lock.Leave();
  return v;
}
}  // namespace

uint64_t TmyPauseBuffer::GetWrittenCount() { return Locked(lock, writtenCount); }
uint64_t TmyPauseBuffer::GetReadCount() { return Locked(lock, readCount); }
uint64_t TmyPauseBuffer::GetReadPosition() { return Locked(lock, readPosition); }
uint64_t TmyPauseBuffer::GetWritePosition() { return Locked(lock, writePosition); }

bool TmyPauseBuffer::IsOpen() {
  lock.Enter();
  const bool open = file != nullptr;
  lock.Leave();
  return open;
}

void TmyPauseBuffer::SetStartTime(int64_t ticks) {
  lock.Enter();
  startTime = TmyDateTime(ticks);
  lock.Leave();
}

TmyDateTime TmyPauseBuffer::GetStartTime() {
  lock.Enter();
  const TmyDateTime t = startTime;
  lock.Leave();
  return t;
}

namespace {
uint64_t (*gFreeSpaceSeam)(const TmyString& fileName) = nullptr;
}  // namespace

void TmyPauseBuffer::SetFreeSpaceSeam(uint64_t (*freeBytes)(const TmyString& fileName)) { gFreeSpaceSeam = freeBytes; }

uint64_t TmyPauseBuffer::GetFreeDiskSpace() {
  if (gFreeSpaceSeam) return gFreeSpaceSeam(fileName);
  return fileName.GetLength() > 0 ? GetDriveFreeSpace(fileName.GetText()[0]) : 0;
}
