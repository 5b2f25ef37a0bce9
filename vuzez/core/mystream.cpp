// TmyStream and TmyPackedStream: the byte queues between producer and
// consumer threads, and the zlib-compressed form used by the network option
// and the compressing file copy.
#include "mystream.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// TmyStream

TmyStream::TmyStream(unsigned initialSize, unsigned maxSize_) : TmyBuffer(initialSize, maxSize_), lock("Stream") {
  RegisterTypeId(this, 75, "Stream");
}

TmyStream::~TmyStream() {
  // The buffer frees the block from its start.
  data -= head;
  capacity += head;
  head = 0;
}

void TmyStream::Rebase(unsigned pending) {
  if (!head) return;
  uint8_t* block = data - head;
  unsigned keep = size + pending;
  if (keep > capacity) keep = capacity;
  memmove(block, data, keep);
  data = block;
  capacity += head;
  head = 0;
}

void TmyStream::Drop(unsigned bytes) {
  if (bytes > size) bytes = size;
  data += bytes;
  capacity -= bytes;
  size -= bytes;
  head += bytes;
  if (size == 0) {
    // Nothing left to move: the queue starts over at the block's start.
    data -= head;
    capacity += head;
    head = 0;
  }
}

bool TmyStream::Grow(unsigned pending) {
  // Moving back costs the bytes moved; it goes first when it gives back at
  // least as much, so what a move costs was paid for by what was taken.
  if (head && head >= size + pending) {
    Rebase(pending);
    return true;
  }
  const unsigned block = capacity + head;
  unsigned wanted = Doubled(block);
  if (maxSize && wanted > maxSize) wanted = maxSize;
  if (wanted < 4) wanted = 4;
  if (wanted > block) {
    // realloc keeps everything in the block, the bytes pending behind the
    // queue included.
    void* grown = realloc(data - head, wanted);
    if (grown) {
      data = static_cast<uint8_t*>(grown) + head;
      capacity = wanted - head;
      return true;
    }
  }
  // The block cannot grow: the front's room is all there is.
  if (!head) return false;
  Rebase(pending);
  return true;
}

unsigned TmyStream::Reserve(unsigned request) {
  lock.Enter();
  Rebase(GetFree());
  unsigned result = TmyBuffer::Reserve(request);
  lock.Leave();
  return result;
}

int TmyStream::Delete(unsigned position, unsigned length) {
  lock.Enter();
  if (position == 0) Drop(length);
  else TmyBuffer::Delete(position, length);
  lock.Leave();
  return 1;
}

int TmyStream::Write(const void* source, unsigned bytes) {
  lock.Enter();
  unsigned used = GetSize();
  unsigned limit = GetMaxSize();
  if (limit && static_cast<uint64_t>(used) + bytes > limit) {
    TraceDebug(this, 0, "Stream max size exceeded %x+%x>%x", used, bytes, limit);
    bytes = limit > used ? limit - used : 0;
  }
  while (static_cast<uint64_t>(used) + bytes > GetCapacity())
    if (!Grow()) break;
  // Whatever the heap could not give is not taken.
  if (bytes > GetCapacity() - used) bytes = GetCapacity() - used;
  if (bytes) memcpy(data + used, source, bytes);
  size = used + bytes;
  lock.Leave();
  return static_cast<int>(bytes);
}

int TmyStream::Read(void* destination, unsigned bytes, bool remove) {
  lock.Enter();
  int taken = 0;
  if (bytes && GetSize() >= bytes) {
    if (destination) memcpy(destination, data, bytes);
    if (remove) Drop(bytes);
    taken = static_cast<int>(bytes);
  }
  lock.Leave();
  return taken;
}

void TmyStream::Clear() {
  lock.Enter();
  Read(nullptr, GetSize(), true);
  Reserve(0);
  lock.Leave();
}

uint8_t* TmyStream::LockRead() {
  lock.Enter();
  return data;
}

int TmyStream::UnlockRead(unsigned consumed) {
  unsigned used = GetSize();
  if (consumed > used) consumed = used;
  if (consumed) Drop(consumed);
  lock.Leave();
  return 1;
}

uint8_t* TmyStream::LockWrite(unsigned wanted) {
  lock.Enter();
  while (GetFree() < wanted)
    if (!Grow()) break;
  return data + GetSize();
}

void TmyStream::UnlockWrite(unsigned written) {
  unsigned used = GetSize();
  unsigned limit = GetMaxSize();
  uint64_t total = static_cast<uint64_t>(used) + written;
  if (limit && total > limit) total = limit;
  if (total > GetCapacity()) total = GetCapacity();
  size = static_cast<unsigned>(total < used ? used : total);
  lock.Leave();
}

// ---------------------------------------------------------------------------
// TmyPackedStream

TmyPackedStream::TmyPackedStream(unsigned initialSize, unsigned maxSize_, int level)
    : TmyStream(initialSize, maxSize_) {
  RegisterTypeId(this, 64, "PackedStream");
  memset(&packer, 0, sizeof packer);
  memset(&unpacker, 0, sizeof unpacker);
  packerReady = deflateInit2(&packer, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  unpackerReady = inflateInit(&unpacker) == Z_OK;
}

TmyPackedStream::~TmyPackedStream() {
  if (packerReady) deflateEnd(&packer);
  if (unpackerReady) inflateEnd(&unpacker);
}

int TmyPackedStream::Write(const void* source, unsigned bytes) {
  if (!packerReady) return -1;
  LockWrite(GetFree());
  unsigned base = GetSize();
  unsigned produced = 0;
  packer.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  packer.avail_in = bytes;
  int result = static_cast<int>(bytes);
  while (packer.avail_in > 0) {
    // The block may move when it grows: the output continues at its offset.
    if (GetCapacity() - base - produced == 0 && !Grow(produced)) {
      result = static_cast<int>(bytes - packer.avail_in);
      break;
    }
    packer.next_out = data + base + produced;
    packer.avail_out = GetCapacity() - base - produced;
    int z = deflate(&packer, Z_NO_FLUSH);
    produced = static_cast<unsigned>(packer.next_out - (data + base));
    if (z != Z_OK && z != Z_BUF_ERROR) {
      result = -1;
      break;
    }
    if (z == Z_BUF_ERROR && packer.avail_out > 0) {  // no progress possible
      result = -1;
      break;
    }
  }
  packer.next_in = nullptr;
  packer.avail_in = 0;
  UnlockWrite(produced);
  return result;
}

bool TmyPackedStream::FinishPack() {
  if (!packerReady) return false;
  LockWrite(GetFree());
  unsigned base = GetSize();
  unsigned produced = 0;
  packer.next_in = nullptr;
  packer.avail_in = 0;
  bool done = false;
  for (;;) {
    if (GetCapacity() - base - produced == 0 && !Grow(produced)) break;
    packer.next_out = data + base + produced;
    packer.avail_out = GetCapacity() - base - produced;
    int z = deflate(&packer, Z_FINISH);
    produced = static_cast<unsigned>(packer.next_out - (data + base));
    if (z == Z_STREAM_END) {
      done = true;
      break;
    }
    if (z == Z_OK || (z == Z_BUF_ERROR && packer.avail_out == 0)) continue;  // wants more room
    break;
  }
  UnlockWrite(produced);
  return done;
}

int TmyPackedStream::Unpack(void* destination, unsigned room) {
  if (!unpackerReady) return -1;
  uint8_t* input = LockRead();
  unpacker.next_in = input;
  unpacker.avail_in = GetSize();
  unpacker.next_out = static_cast<Bytef*>(destination);
  unpacker.avail_out = destination ? room : 0;
  int result = 0;
  while (unpacker.avail_in > 0 && unpacker.avail_out > 0) {
    int z = inflate(&unpacker, Z_NO_FLUSH);
    if (z != Z_OK) {
      if (unpacker.avail_in > 0) result = -1;
      break;
    }
  }
  unsigned consumed = static_cast<unsigned>(unpacker.next_in - input);
  if (result == 0) result = static_cast<int>((destination ? room : 0) - unpacker.avail_out);
  unpacker.next_in = nullptr;
  unpacker.avail_in = 0;
  unpacker.next_out = nullptr;
  unpacker.avail_out = 0;
  UnlockRead(consumed);
  return result;
}

int TmyPackedStream::FinishUnpack(void* destination, unsigned room) {
  if (!unpackerReady || !destination) return -1;
  uint8_t* input = LockRead();
  // zlib refuses a null input pointer only together with a length, so an
  // empty queue is passed as an empty block.
  static Bytef empty = 0;
  unpacker.next_in = input ? input : &empty;
  unpacker.avail_in = GetSize();
  unpacker.next_out = static_cast<Bytef*>(destination);
  unpacker.avail_out = room;
  int z = inflate(&unpacker, Z_FINISH);
  unsigned consumed = static_cast<unsigned>(unpacker.next_in - (input ? input : &empty));
  unsigned written = room - unpacker.avail_out;
  bool roomFull = unpacker.avail_out == 0;
  unpacker.next_in = nullptr;
  unpacker.avail_in = 0;
  unpacker.next_out = nullptr;
  unpacker.avail_out = 0;
  UnlockRead(consumed);
  if (z == Z_STREAM_END) return static_cast<int>(written);
  // zlib says "buffer error" both when the room is full and when the input
  // ends before the stream does. Only the first asks for more room: more
  // room cannot finish a truncated stream, so a caller that grew its buffer
  // on each answer would grow it for ever.
  if (z == Z_BUF_ERROR && roomFull) return static_cast<int>(room + 1);
  return -1;
}

void TmyPackedStream::Clear() {
  TmyStream::Clear();
  lock.Enter();
  if (packerReady) deflateReset(&packer);
  if (unpackerReady) inflateReset(&unpacker);
  lock.Leave();
}
