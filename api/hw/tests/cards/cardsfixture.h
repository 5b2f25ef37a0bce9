// Fixture of the end-to-end tests: simulated receivers on the device-I/O
// boundary, a clock whose pauses pass at once, the message-box hook, and a
// device stand-in that records what the stream threads hand over.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apicore.h"
#include "deviceio.h"
#include "driverhw.h"
#include "simdeviceio.h"

namespace cards {

using namespace halvex;

// Pauses pass at once and move the clock; every reading moves it by 1 ms, so
// bounded polling loops end quickly.
class TTestClock final : public IApiClock {
 public:
  int64_t Now() override { return ++ticks_; }
  int64_t Frequency() override { return 1000; }
  DWORD WaitFor(HANDLE event, DWORD ms) override {
    if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    ticks_ += ms;
    std::lock_guard<std::mutex> g(m_);
    pauses_.push_back(ms);
    return WAIT_TIMEOUT;
  }
  std::vector<DWORD> Pauses() {
    std::lock_guard<std::mutex> g(m_);
    return pauses_;
  }

 private:
  std::atomic<int64_t> ticks_{0};
  std::mutex m_;
  std::vector<DWORD> pauses_;
};

// The device side of the stream threads: keeps the first word of every block
// and signals when enough have arrived.
class TOwner final : public TDriverOwner {
 public:
  TOwner() : ready_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~TOwner() { CloseHandle(ready_); }
  void ProcessDDC1Block(const void* block, uint32_t pairs) override { Add(ddc1, block, pairs); }
  void QueueAuxDDC1Block(const int32_t* block, uint32_t pairs) override { Add(aux, block, pairs); }
  void QueueWidebandBlock(const float*, uint32_t pairs) override { Add(wideband, nullptr, pairs); }
  uint32_t ActiveDDC1Stream() override { return active; }
  void DeliverIFBlock(const int16_t* block, uint32_t count, uint16_t peak, uint32_t rate) override {
    std::lock_guard<std::mutex> g(m_);
    ifBlocks.push_back(std::vector<int16_t>(block, block + 4));
    ifCount = count;
    ifPeak = peak;
    ifRate = rate;
    Check();
  }
  // Waits (bounded) until `n` blocks of `which` have arrived.
  bool WaitFor(std::vector<uint32_t>* which, size_t n) {
    {
      std::lock_guard<std::mutex> g(m_);
      target_ = which;
      targetCount_ = n;
      ifTarget_ = false;
      ResetEvent(ready_);
      Check();
    }
    return WaitForSingleObject(ready_, 60000) == WAIT_OBJECT_0;
  }
  bool WaitForIF(size_t n) {
    {
      std::lock_guard<std::mutex> g(m_);
      ifTarget_ = true;
      targetCount_ = n;
      ResetEvent(ready_);
      Check();
    }
    return WaitForSingleObject(ready_, 60000) == WAIT_OBJECT_0;
  }
  std::vector<uint32_t> Copy(const std::vector<uint32_t>& v) {
    std::lock_guard<std::mutex> g(m_);
    return v;
  }

  uint32_t active = 0;
  std::mutex m_;
  std::vector<uint32_t> ddc1, aux, wideband;  // first words (wide band: pairs)
  uint32_t pairs = 0;
  std::vector<std::vector<int16_t>> ifBlocks;
  uint32_t ifCount = 0, ifRate = 0;
  uint16_t ifPeak = 0;

 private:
  void Add(std::vector<uint32_t>& to, const void* block, uint32_t n) {
    std::lock_guard<std::mutex> g(m_);
    uint32_t first = n;
    if (block) memcpy(&first, block, 4);
    to.push_back(first);
    pairs = n;
    Check();
  }
  void Check() {
    if (ifTarget_ ? ifBlocks.size() >= targetCount_ : (target_ && target_->size() >= targetCount_)) SetEvent(ready_);
  }
  HANDLE ready_;
  std::vector<uint32_t>* target_ = nullptr;
  bool ifTarget_ = false;
  size_t targetCount_ = 0;
};

// Message boxes: every question is counted and answered from `answer`.
struct TPrompts {
  int count = 0;
  std::string text, caption;
  UINT type = 0;
  int answer = IDNO;
};
inline TPrompts gPrompts;
inline int AnswerPrompt(HWND, const char* text, const char* caption, UINT type) {
  gPrompts.count++;
  gPrompts.text = text;
  gPrompts.caption = caption;
  gPrompts.type = type;
  return gPrompts.answer;
}

// What another thread brings about, with a bound: true once `done` holds.
template <typename Pred>
bool Eventually(Pred done, DWORD timeoutMs = 30000) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    SwitchToThread();
  }
  return true;
}

class Cards : public ::testing::Test {
 protected:
  void SetUp() override {
    gPrompts = TPrompts{};
    SetMessageBoxHook(&AnswerPrompt);
    SetApiClock(&clock);
    SetDeviceIo(&sim);
  }
  void TearDown() override {
    if (driver) driver->SetPower(0);
    driver.reset();
    SetDeviceIo(nullptr);
    SetApiClock(nullptr);
    SetMessageBoxHook(nullptr);
    EXPECT_TRUE(sim.Violations().empty()) << sim.Violations().front();
  }

  size_t AddCard(const sim::TEepromSpec& eeprom = {}, card::CardConfig config = {}) {
    sim::TCardSpec spec;
    spec.Config = config;
    spec.Eeprom = sim::MakeEeprom(eeprom);
    return sim.AddCard(spec);
  }
  // Opens a card through the factory; null with the last error on failure.
  TDriverHw* Open(size_t card) {
    driver.reset(TDriver::Create(&owner, sim.Path(card).c_str()));
    return static_cast<TDriverHw*>(driver.get());
  }
  // The requests with this code, in order.
  std::vector<sim::TIssued> Sent(uint32_t code) {
    std::vector<sim::TIssued> out;
    for (auto& r : sim.Issued())
      if (r.Code == code) out.push_back(r);
    return out;
  }

  TTestClock clock;
  sim::TSimReceivers sim;
  TOwner owner;
  std::unique_ptr<TDriver> driver;
};

}  // namespace cards
