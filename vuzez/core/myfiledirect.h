// TmyFileDirect: a TmyFile opened for unbuffered, overlapped I/O. Whole
// blocks go to the disk in the background, one request at a time; the bytes
// behind the last whole block wait in a one-block tail. Also the copy, pack
// and unpack functions between two such files.
#pragma once

#include <windows.h>

#include <cstdint>

#include "myfile.h"
#include "mylist.h"

// One unbuffered transfer as it is handed to the system. The system may not
// check the alignment itself (Wine does not), so the class checks every
// request and refuses a misaligned one as Windows would; a test can watch
// the requests through the hook.
struct TmyDirectRequest {
  bool write;
  uint64_t offset;
  unsigned length;
  const void* address;
  bool aligned;  // offset and length whole blocks, address on a sector and page boundary
};
// The hook sees every request before it goes out and may shorten its length,
// as a device that takes less than it was asked would (tests).
using TmyDirectRequestHook = void (*)(void* context, TmyDirectRequest& request);
void SetFileDirectRequestHook(TmyDirectRequestHook hook, void* context);  // null: none

class TmyFileDirect : public TmyFile {
public:
  // bufferSize: the transfer size the caller plans with (GetBufferRoom).
  // On failure the handle is null.
  TmyFileDirect(TmyString name, bool readOnly, bool create, unsigned bufferSize);
  ~TmyFileDirect() override;

  // The logical size: whole blocks on disk plus the tail.
  uint64_t GetSize() override;
  uint64_t GetPosition() override;
  bool Seek(uint64_t position) override;
  // Waits for the transfer: the bytes delivered.
  int Read(void* data, int bytes) override;

  // Returns when every byte was taken and every block write it started has
  // been collected; false at the first refusal or failure.
  virtual bool WriteAll(const void* data, unsigned bytes);
  // Appends at the end of the file: 1 when the bytes only went into the
  // tail, 0 when a block write was started (collect it with WaitForAsync),
  // -1 when the bytes were refused (nothing taken).
  virtual int WriteAsync(unsigned bytes, const void* data);
  // Reads at the position: the bytes delivered at once, 0 when a read was
  // started (IsPending), failed or was refused, -1 when cancelled. With data
  // null the bytes are delivered into the transfer buffer at GetHeadOffset(),
  // both when the read completes at once and when it completes later, so a
  // request that would not fit there from that offset is refused.
  virtual int ReadAsync(unsigned bytes, void* data);
  // Starts a write of the caller's page-aligned buffer (whole blocks, tail
  // empty) at the end of the written blocks; always 0.
  virtual int WriteBufferAsync(unsigned bytes, void* buffer);

  // Collects the request: its bytes, 0 when nothing was pending, -1 on a
  // time-out (the request stays pending) or when cancelled, -2 when the
  // request failed or a write was short.
  int WaitForAsync(int milliseconds);
  void SetOverlappedOffset(uint64_t offset);

  unsigned GetBufferRoom() const;
  unsigned GetBlockSize() const { return blockSize; }
  uint8_t* GetBufferPointer(unsigned offset) const;
  int IsPending() const { return pending; }
  unsigned GetHeadOffset() const { return headOffset; }
  // Bytes of the file that are whole blocks on disk, and the tail's bytes.
  uint64_t GetWritten() const { return written; }
  unsigned GetTailSize() const { return tail ? tail->GetSize() : 0; }

protected:
  // Starts one unbuffered transfer through `record` after checking its
  // alignment. TRUE when the system took it (done or pending); FALSE with
  // the system's last error otherwise.
  BOOL StartTransfer(bool isWrite, OVERLAPPED* record, void* address, unsigned length);
  // The tail's bytes, for a writer that patches data still held there.
  uint8_t* GetTailPointer() const { return tail ? tail->GetPointer() : nullptr; }

private:
  int FinishRead(unsigned transferred);

  unsigned blockSize;
  unsigned sectorSize;
  TmyBufferVirtual* tail;
  TmyBufferVirtual* ioBuffer;
  OVERLAPPED overlapped;
  int modified;
  int pending;
  int pendingIsWrite;
  unsigned requested;
  unsigned headOffset;
  uint8_t* target;
  uint64_t written;
  uint64_t position;
  int cancelled;
};

// Copies `bytes` from the source's position to the end of the target.
bool CopyFileDirect(TmyFileDirect* source, TmyFileDirect* target, uint64_t bytes);
// Compresses the whole source (zlib, level 6) to the end of the target.
bool PackFileDirect(TmyFileDirect* source, TmyFileDirect* target);
// Decompresses `bytes` of the source from its position to the target.
bool UnpackFileDirect(TmyFileDirect* source, TmyFileDirect* target, uint64_t bytes);
