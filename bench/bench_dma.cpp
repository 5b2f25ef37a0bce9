// DDC1 stream throughput of Halvexx64 on the simulated card: 32 block reads
// kept outstanding through the device-I/O front end (as the library's read
// loop does) while a card thread fills programmed slots. Reports blocks per
// second and the latency from the card servicing a slot to the request's
// completion being seen, at typical DDC1 block sizes.
#include <benchmark/benchmark.h>

// The driver and the simulated card exist in the x86-64 build only.
#if __has_include("halvexcardbus.h") && __has_include("kdeviceio.h")
#include <string.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "HalvexIoctl.h"
#include "halvexcard.h"
#include "halvexcardbus.h"
#include "kdeviceio.h"
#include "khost.h"

extern "C" long DriverEntry(_DRIVER_OBJECT* driver, _UNICODE_STRING* registryPath);

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kOutstanding = 32;
constexpr unsigned kTimes = 4096;  // ring of card service times, by block number

// One card, the driver started on it and opened, the receiver on, the FPGA
// loaded and the first DDC1 stream started and armed.
struct Receiver {
  halvex::card::HalvexCard card;
  halvex::card::CardOnBus bus{card};
  _DRIVER_OBJECT* driver = nullptr;
  _DEVICE_OBJECT* pdo = nullptr;
  ks::File* file = nullptr;
  bool ok = false;

  Receiver() {
    long status = -1;
    driver = ks::LoadDriver(DriverEntry, L"Halvexx64", &status);
    if (status != 0) return;
    pdo = ks::CreatePhysicalDevice(bus.Function());
    if (ks::AddDevice(driver, pdo) != 0 || ks::SendPnp(pdo, 0) != 0) return;
    const auto paths = ks::EnumerateInterfaces(&HALVEX_INTERFACE_CLASS);
    if (paths.empty() || ks::OpenDevice(paths.back(), ks::kAccessRead | ks::kAccessWrite, &file) != 0) return;
    uint32_t on = 1;
    if (Control(IOCTL_HALVEX_SET_POWER, &on, 4) != 0) return;
    auto image = halvex::card::MakeFpgaImage(1);
    if (ks::DeviceIoControl(file, IOCTL_HALVEX_LOAD_FPGA, nullptr, 0, image.data(), uint32_t(image.size()),
                            nullptr, nullptr) != 0)
      return;
    HalvexDDCStreamConfig c = {};
    c.ByteRate = 8000000;
    c.ControlWord0 = HALVEX_DDC_CONTROL_RUN | HALVEX_DDC_CONTROL_32BIT;
    c.CoefficientCount = 64;
    if (Control(IOCTL_HALVEX_START_DDC1, &c, sizeof c) != 0 || Control(IOCTL_HALVEX_ARM_DDC1, nullptr, 0) != 0)
      return;
    ok = true;
  }
  ~Receiver() {
    if (file) ks::CloseDevice(file);
    ks::WaitInterruptsAndDpcsIdle();
    if (pdo) {
      ks::SendPnp(pdo, 2);
      ks::DeletePhysicalDevice(pdo);
    }
    if (driver) ks::UnloadDriver(driver);
  }
  long Control(uint32_t code, const void* in, uint32_t length) {
    return ks::DeviceIoControl(file, code, in, length, nullptr, 0, nullptr, nullptr);
  }
};

Receiver* gReceiver = nullptr;

// A page-aligned block with its request.
struct Slot {
  explicit Slot(size_t bytes) : raw(bytes + 4096) {
    data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.data()) + 4095) & ~uintptr_t(4095));
  }
  std::vector<uint8_t> raw;
  uint8_t* data;
  std::unique_ptr<ks::Request> request;
};

void BM_Ddc1Blocks(benchmark::State& state) {
  if (!gReceiver || !gReceiver->ok) {
    state.SkipWithError("receiver did not come up");
    return;
  }
  Receiver& rx = *gReceiver;
  const uint32_t bytes = uint32_t(state.range(0));
  std::vector<Slot> slots;
  slots.reserve(kOutstanding);
  auto issue = [&](Slot& s) {
    s.request = std::make_unique<ks::Request>();
    return ks::DeviceIoControl(rx.file, IOCTL_HALVEX_READ_DDC1_STREAM, nullptr, 0, s.data, bytes, s.request.get(),
                               nullptr);
  };
  for (unsigned i = 0; i < kOutstanding; ++i) {
    slots.emplace_back(bytes);
    if (issue(slots.back()) != 0x103) {
      state.SkipWithError("read not pending");
      return;
    }
  }

  // The card: fills programmed slots as fast as the driver keeps them armed.
  std::array<std::atomic<int64_t>, kTimes> serviced{};
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> filled{0};
  std::thread cardThread([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const uint64_t n = filled.load(std::memory_order_relaxed);
      serviced[n % kTimes].store(Clock::now().time_since_epoch().count(), std::memory_order_release);
      if (rx.card.ServiceChannel(true, 1, 1))
        filled.store(n + 1, std::memory_order_release);
      else
        std::this_thread::yield();
    }
  });

  std::vector<double> latencies;
  latencies.reserve(1 << 16);
  uint64_t completed = 0;
  bool failed = false;
  for (auto _ : state) {
    Slot& s = slots[completed % kOutstanding];
    if (!s.request->Wait(10000) || s.request->Status() != 0 || s.request->Information() != bytes) {
      failed = true;
      break;
    }
    const int64_t done = Clock::now().time_since_epoch().count();
    const int64_t start = serviced[completed % kTimes].load(std::memory_order_acquire);
    latencies.push_back(std::chrono::duration<double, std::micro>(Clock::duration(done - start)).count());
    ++completed;
    if (issue(s) != 0x103) {
      failed = true;
      break;
    }
  }
  // Let the outstanding requests finish so the next run starts clean.
  for (unsigned i = 0; i < kOutstanding; ++i) slots[(completed + i) % kOutstanding].request->Wait(10000);
  stop = true;
  cardThread.join();
  if (failed) {
    state.SkipWithError("a block did not complete with its full length");
    return;
  }

  state.SetItemsProcessed(int64_t(completed));
  state.SetBytesProcessed(int64_t(completed) * bytes);
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double v : latencies) sum += v;
    state.counters["latency_us_mean"] = sum / double(latencies.size());
    state.counters["latency_us_p50"] = latencies[latencies.size() / 2];
    state.counters["latency_us_p99"] = latencies[latencies.size() * 99 / 100];
  }
  state.counters["blocks_per_s"] = benchmark::Counter(double(completed), benchmark::Counter::kIsRate);
}

// DDC1 blocks: bits per sample x samples per block x 2 / 8 bytes.
BENCHMARK(BM_Ddc1Blocks)
    ->ArgName("block_bytes")
    ->Arg(16 * 1024)
    ->Arg(64 * 1024)
    ->Arg(256 * 1024)
    ->Arg(1024 * 1024)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    Receiver receiver;
    gReceiver = &receiver;
    benchmark::RunSpecifiedBenchmarks();
    gReceiver = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}

#else
#include <stdio.h>
// Built without the driver (the i686 tree): nothing to measure.
int main() {
  puts("bench_dma: the driver and the simulated card exist in the x86-64 build only");
  return 0;
}
#endif
