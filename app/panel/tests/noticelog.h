// The plug-in notices a panel test records. A plug-in hears each notice on
// the thread that raises it: stream blocks come on the channels' and the
// DDC's stream threads while the GUI thread raises its own, so the log is
// kept under a lock (a vector grown from two threads at once corrupts the
// heap) and a test reads a copy.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

template <class TNotice>
class TNoticeLog {
public:
  void Add(TNotice n) {
    std::lock_guard<std::mutex> hold(lock);
    items.push_back(std::move(n));
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    items.clear();
  }
  // The notices of that code, oldest first.
  std::vector<TNotice> Of(uint32_t code) const {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<TNotice> found;
    for (const TNotice& n : items)
      if (n.code == code) found.push_back(n);
    return found;
  }

private:
  mutable std::mutex lock;
  std::vector<TNotice> items;
};
