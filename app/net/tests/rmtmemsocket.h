// An in-memory socket for links in tests and benchmarks: Feed puts bytes
// into its input and raises the read notification as the window-message
// socket does; sent packets collect in its output. What became of it after
// the link let it go is kept in a record the test owns.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "rmtsocket.h"

struct TMemSocketRecord {
  bool destroyed = false;
  bool lookupCancelled = false;  // before the socket went
  int lookupsStarted = 0;
  int zeroSends = 0;
  int readRequests = 0;
  int sends = 0;
  std::vector<bool> noPost;  // per whole send
  std::vector<uint8_t> output;  // what was sent and not taken when the socket went
};

class TMemSocket : public TK418RMT_Socket {
public:
  explicit TMemSocket(TMemSocketRecord* record = nullptr) : record(record ? record : &own) {}
  ~TMemSocket() override {
    *alive = false;
    record->destroyed = true;
    record->output = output;
  }

  // Appends bytes and raises the read notification with all bytes waiting;
  // each later turn the link asks for follows at once, unless the test
  // raises them itself (laterReads off). Nothing of the socket is touched
  // after a notification in which the link let it go.
  void Feed(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    if (head) {
      input.erase(input.begin(), input.begin() + ptrdiff_t(head));
      head = 0;
    }
    input.insert(input.end(), p, p + n);
    std::shared_ptr<bool> live = alive;
    OnRead.Invoke(this, unsigned(input.size()));
    while (*live && laterReads && readWanted) RaiseRead();
  }
  void Feed(const std::vector<uint8_t>& bytes) { Feed(bytes.data(), bytes.size()); }
  // The turn the link asked for (RequestRead).
  void RaiseRead() {
    readWanted = false;
    OnRead.Invoke(this, GetInputSize());
  }
  void RaiseWrite() { OnWrite.Invoke(this); }
  void RaiseClose(int error) { OnClose.Invoke(this, error); }

  void SetBuffered(bool on) override { buffered = on; }
  // Taken bytes are only skipped (head) and dropped at the next Feed, so a
  // long input read packet by packet costs no move per packet.
  bool Receive(void* buffer, unsigned bytes, bool remove) override {
    if (input.size() - head < bytes) return false;
    if (buffer) memcpy(buffer, input.data() + head, bytes);
    if (remove) head += bytes;
    if (head == input.size()) {
      input.clear();
      head = 0;
    }
    return true;
  }
  unsigned GetInputSize() override { return unsigned(input.size() - head); }
  bool Send(const void* data, unsigned bytes, bool noPost) override {
    if (bytes == 0) {
      ++record->zeroSends;
      return true;
    }
    if (refuse || bytes > outputFree) return false;
    auto* p = static_cast<const uint8_t*>(data);
    output.insert(output.end(), p, p + bytes);
    ++record->sends;
    record->noPost.push_back(noPost);
    return true;
  }
  uint32_t GetRemoteAddress() override { return address; }
  uint16_t GetRemotePort() override { return 50001; }
  HANDLE GetRemoteNameAsync(char*, int) override {
    if (!lookups) return nullptr;
    ++record->lookupsStarted;
    return HANDLE(uintptr_t(0x4711));
  }
  void CancelRemoteName(HANDLE task) override {
    if (task) record->lookupCancelled = true;
  }
  bool IsWriteWaiting() override { return writeWaiting; }
  unsigned GetOutputFree() override { return outputFree; }
  void ShutdownSend() override { shutDown = true; }
  void RequestRead() override {
    ++record->readRequests;
    readWanted = true;
  }

  std::vector<uint8_t> input;  // waiting bytes start at head
  size_t head = 0;
  std::vector<uint8_t> output;
  bool buffered = true;
  bool refuse = false;
  bool writeWaiting = false;
  bool lookups = true;
  bool shutDown = false;
  bool laterReads = true;
  bool readWanted = false;
  uint32_t address = 0x7F000001;
  unsigned outputFree = 16u << 20;

private:
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  TMemSocketRecord own;
  TMemSocketRecord* record;
};
