// Thread-safe byte queues: TmyStream (a TmyBuffer behind its own lock, with
// lock-and-pointer access for zero-copy producers and consumers) and
// TmyPackedStream, which holds zlib-compressed bytes.
#pragma once

#include <zlib.h>

#include "mylist.h"
#include "mylocks.h"

class TmyStream : public TmyBuffer {
public:
  TmyStream(unsigned initialSize, unsigned maxSize);
  ~TmyStream() override;

  // Appends; beyond the maximum size only what fits is taken (and a trace
  // line says so). Returns the bytes taken.
  virtual int Write(const void* source, unsigned bytes);
  // Copies the first `bytes` to the destination (when given) and removes
  // them when `remove` is set; 0 and no change when fewer are queued.
  virtual int Read(void* destination, unsigned bytes, bool remove);
  // Drops everything and shrinks the block to its initial size.
  virtual void Clear();
  // The first queued byte; the lock stays held until UnlockRead.
  virtual uint8_t* LockRead();
  // Removes `consumed` bytes (at most the queued size) and leaves the lock.
  virtual int UnlockRead(unsigned consumed);
  // Room behind the queued bytes, grown by doubling towards `wanted` (up to
  // the maximum); the lock stays held until UnlockWrite. Write no more than
  // GetFree() bytes there.
  virtual uint8_t* LockWrite(unsigned wanted);
  // Adds `written` bytes to the queue and leaves the lock.
  virtual void UnlockWrite(unsigned written);

  // The buffer's operations on the queue: removing from the front advances
  // it (see `head`), and a new capacity counts from the front.
  unsigned Reserve(unsigned capacity) override;
  int Delete(unsigned position, unsigned length) override;

protected:
  // More room behind the queued bytes, once: the bytes taken from the front
  // are given back, or the block doubles. `pending` bytes written behind
  // the queue but not yet added to it are kept. False when no room can be
  // had.
  bool Grow(unsigned pending = 0);

  TmyCriticalSection lock;  // guards the block, its size, capacity and head

private:
  // Takes `bytes` from the front without moving the rest.
  void Drop(unsigned bytes);
  // Moves the queued bytes and `pending` more to the start of the block.
  void Rebase(unsigned pending);

  // Bytes taken from the front since the queue last moved to the start of
  // the block: `data` points that far into the block, and `capacity`
  // counts from `data`. Taking from the front is then the same cost at any
  // fill; the queue moves back only when room behind it is needed and the
  // move costs no more than what has been taken since the last one.
  unsigned head = 0;
};

// The queued bytes are always one zlib stream (RFC 1950 around deflate,
// window 2^15, memory level 8, default strategy): Write compresses into the
// queue, Unpack and FinishUnpack decompress what is queued.
class TmyPackedStream : public TmyStream {
public:
  TmyPackedStream(unsigned initialSize, unsigned maxSize, int level);
  ~TmyPackedStream() override;

  // Compresses into the queue. Returns the input bytes taken (fewer when the
  // maximum size is reached) or -1 on a zlib error.
  int Write(const void* source, unsigned bytes) override;
  // Drops everything and resets both directions for new streams.
  void Clear() override;
  // Decompresses queued bytes into the destination: the bytes produced, or
  // -1 on corrupt input.
  virtual int Unpack(void* destination, unsigned size);
  // Ends the compressed stream; true when it is complete in the queue.
  virtual bool FinishPack();
  // Final decompression: the bytes produced when the stream ended, size + 1
  // when the room ran out first (call again behind them), -1 on an error.
  virtual int FinishUnpack(void* destination, unsigned size);

private:
  z_stream packer;
  z_stream unpacker;
  bool packerReady;
  bool unpackerReady;
};
