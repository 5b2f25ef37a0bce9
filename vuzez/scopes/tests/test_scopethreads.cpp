// HALVEX_GUI_TEST: real windows on the shared desktop.
// A spectrum buffer's callback feeds a zoomed scope at full speed on its own
// thread while the GUI thread zooms, scrolls, resizes, paints and renders
// pictures, with an owner that answers every view change by reading the
// buffer under its lock: the two locks are never waited for in opposite
// orders, no trace outgrows two points a column, and the run ends in time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <vector>

#include "mycomponent.h"
#include "myfftbuffer.h"
#include "myscopezoomed.h"

namespace {

constexpr uint32_t kBins = 65536;

// Checks every trace as it is built, under the scope's lock.
class TCheckedScope : public TmyScopeZoomed {
public:
  using TmyScopeZoomed::TmyScopeZoomed;
  void BuildColumns(uint32_t trace, const float* values, uint32_t count) override {
    TmyScopeZoomed::BuildColumns(trace, values, count);
    Check(trace);
  }
  void BuildPolyline(uint32_t trace, const float* values, uint32_t count) override {
    TmyScopeZoomed::BuildPolyline(trace, values, count);
    Check(trace);
  }
  void Check(uint32_t trace) {
    ++builds;
    if (GetTrace(trace)->pointCount > 2u * static_cast<uint32_t>(GetPlotWidth())) ++oversized;
  }
  std::atomic<int> builds{0};
  std::atomic<int> oversized{0};
};

// The receiver panel's part: every new spectrum to the scope from inside
// the buffer's callback, the latest again on every view change.
struct TOwner : TmyBufferCallback {
  TmySpectrumBuffer* buffer = nullptr;
  TCheckedScope* scope = nullptr;
  std::atomic<int> spectra{0};
  HANDLE enough = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // 20 spectra came
  ~TOwner() { CloseHandle(enough); }
  void OnSpectrumReady(TmySpectrumBuffer*, float* spectrum, uint32_t count) override {
    scope->PaintGraph(0, spectrum, count);
    if (++spectra == 20) SetEvent(enough);
  }
  void ViewChanged(TmyScopeZoomed* sender) {
    buffer->Lock();
    if (float* latest = buffer->GetLatestSpectrum()) sender->PaintGraph(0, latest, buffer->GetBinCount());
    buffer->Unlock();
  }
};

struct TFeeder {
  TmySpectrumBuffer* buffer;
  HANDLE stop;
  std::vector<float> spectrum;
  static DWORD WINAPI Run(void* p) {
    TFeeder* f = static_cast<TFeeder*>(p);
    while (WaitForSingleObject(f->stop, 0) == WAIT_TIMEOUT) f->buffer->AddSpectrum(f->spectrum.data(), kBins);
    return 0;
  }
};

// Ends the process when the run has not finished by the limit: a deadlock
// must fail the test, not hang it.
struct TWatchdog {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  explicit TWatchdog(DWORD ms) : limit(ms) { thread = CreateThread(nullptr, 0, &Run, this, 0, nullptr); }
  ~TWatchdog() {
    SetEvent(done);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(done);
  }
  static DWORD WINAPI Run(void* p) {
    TWatchdog* w = static_cast<TWatchdog*>(p);
    if (WaitForSingleObject(w->done, w->limit) == WAIT_TIMEOUT) {
      fprintf(stderr, "the scope and the buffer deadlocked: no end within %lu ms\n", w->limit);
      fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
  }
  DWORD limit;
};

}  // namespace

TEST(ScopeThreads, AFeedingThreadAndTheGuiThreadNeverDeadlockOrOverfillATrace) {
  TWatchdog watchdog(30000);
  TmyComponent window("scope", WS_POPUP | WS_VISIBLE, 0, 10, 10, 560, 320, nullptr);
  window.SetDoubleBuffered(true);  // its paint holds the invalidation lock throughout
  TCheckedScope* scope = new TCheckedScope(&window, 0, 0, 560, 320, 1);
  // The data band twice the full range, as the receiver panel shows it.
  scope->SetFullRange(7000000, 7100000, 7050000, 200000);
  TmySpectrumBuffer buffer(kBins, 200000, 2, 2, 20, 0);
  ASSERT_EQ(buffer.GetBinCount(), kBins);
  TOwner owner;
  owner.buffer = &buffer;
  owner.scope = scope;
  buffer.SetCallback(&owner);
  scope->OnViewChanged.Bind(&TOwner::ViewChanged, &owner);

  TFeeder feeder{&buffer, CreateEventA(nullptr, TRUE, FALSE, nullptr), std::vector<float>(kBins)};
  for (uint32_t i = 0; i < kBins; ++i) feeder.spectrum[i] = -110.0f + 60.0f * std::exp(-std::pow((i - 30000.0) / 300.0, 2));
  HANDLE thread = CreateThread(nullptr, 0, &TFeeder::Run, &feeder, 0, nullptr);
  ASSERT_NE(thread, nullptr);

  const float zooms[] = {1.0f, 2.0f, 8.0f, 3.5f, 1.0f, 6.0f};
  TmyBitmap32 picture(400, 200);
  int pictures = 0;
  for (int round = 0; round < 60; ++round) {
    scope->SetFrequencyZoom(zooms[round % 6]);
    scope->SetHorzPosition(static_cast<uint32_t>(round * 37));
    scope->SetLevelZoom(round % 3 == 0 ? 2.0f : 1.0f);
    scope->SetVertPosition(static_cast<uint32_t>(round * 5));
    scope->SetCenterFrequency(7000000 + round * 1500);
    scope->Resize(400 + (round % 4) * 50, 240 + (round % 3) * 30);
    if (round % 5 == 0) pictures += scope->PaintToBitmap(&picture);
    window.Invalidate();
    UpdateWindow(window.GetHandle());  // paints now, while the feeding thread builds
  }
  // The feeding thread must have run alongside.
  EXPECT_EQ(WaitForSingleObject(owner.enough, 20000), WAIT_OBJECT_0);
  SetEvent(feeder.stop);
  EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(feeder.stop);
  buffer.SetCallback(nullptr);
  scope->OnViewChanged.Reset();

  EXPECT_GE(owner.spectra.load(), 20);
  EXPECT_GT(scope->builds.load(), owner.spectra.load()) << "view changes rebuilt the trace too";
  EXPECT_EQ(scope->oversized.load(), 0) << "a trace held more than two points a column";
  EXPECT_EQ(pictures, 12);
}
