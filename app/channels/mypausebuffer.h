// TmyPauseBuffer: the disk ring behind a channel's time shift. The channel's
// DDC2 I/Q stream is written to a temporary file (created anew on the first
// write, deleted when closed) that wraps at a maximum size; a reader follows
// behind, and a writer that catches up pushes the reader ahead of it.
#pragma once

#include <cstdint>

#include "mydatetime.h"
#include "mylocks.h"
#include "myobject.h"
#include "mystring.h"

class TmyFile;

class TmyPauseBuffer : public TmyObject {
public:
  // No file yet; maximum 0x1000000 bytes; start time now.
  explicit TmyPauseBuffer(TmyString fileName);
  // Closes (and so deletes) the file.
  ~TmyPauseBuffer() override;
  TmyPauseBuffer(const TmyPauseBuffer&) = delete;
  TmyPauseBuffer& operator=(const TmyPauseBuffer&) = delete;

  static constexpr uint64_t kDefaultMaximum = 0x1000000;
  static constexpr uint64_t kLeastMaximum = 0x100000;

  // Below kLeastMaximum the least is taken.
  void SetMaxPauseBuffer(uint64_t bytes);
  uint64_t GetMaxPauseBuffer() const { return maximum; }
  // Device thread. The first write opens the file; false when it cannot be
  // created or a write fails.
  bool Write(const void* data, unsigned bytes);
  // Device thread. False without a file or when the file holds nothing.
  bool Read(void* data, unsigned bytes);
  void Skip(uint64_t bytes);
  // Closes and deletes the file; positions and counts back to 0.
  void Clear();
  // A network client mirrors the server's counts.
  void SetCounters(uint64_t readCount, uint64_t writtenCount);
  uint64_t GetWrittenCount();
  uint64_t GetReadCount();
  uint64_t GetReadPosition();
  uint64_t GetWritePosition();
  bool IsOpen();
  void SetStartTime(int64_t ticks);
  TmyDateTime GetStartTime();
  // Free bytes of the drive named by the file name's first character.
  uint64_t GetFreeDiskSpace();
  // Tests answer the free-space question of every buffer themselves (the
  // file name is passed); null restores the drive's own answer.
  static void SetFreeSpaceSeam(uint64_t (*freeBytes)(const TmyString& fileName));
  const TmyString& GetFileName() const { return fileName; }

private:
  TmyFile* file = nullptr;
  TmyString fileName;
  uint64_t maximum = kDefaultMaximum;
  TmyCriticalSection lock;  // "Pause": the file, the positions, the counts and the start time
  uint64_t writtenCount = 0;
  uint64_t readCount = 0;
  uint64_t readPosition = 0;
  uint64_t writePosition = 0;
  TmyDateTime startTime;
};
