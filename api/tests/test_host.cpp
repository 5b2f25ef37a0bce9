// A host program's view of HalvexAPI.dll: CreateInstance by name, the slot
// layout of the interfaces, and the simulated receiver streaming IF and DDC1.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <mutex>
#include <vector>

#include "HalvexAPI.h"

namespace {

// Slot number of a virtual member (Itanium ABI: vtable offset + 1).
template <typename F>
size_t SlotOf(F f) {
  static_assert(sizeof(F) >= sizeof(ptrdiff_t));
  ptrdiff_t v;
  std::memcpy(&v, &f, sizeof v);
  return static_cast<size_t>(v - 1) / sizeof(void*);
}

TEST(InterfaceLayout, SlotsKeepTheirNumbers) {
  EXPECT_EQ(SlotOf(&IHalvexDevice::AddRef), 0u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetDeviceInfo), 8u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::StartDDC1), 31u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetSignalLevel), 48u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::SetDemodulatorParam), 76u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetMute), 95u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::Reserved96), 96u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetSpectrumCompensation), 98u);
  EXPECT_EQ(SlotOf(&IHalvexDevice::GetBuiltInTest), 106u);
  EXPECT_EQ(SlotOf(&IHalvexDeviceCallback::Halvex_AudioPlaybackStreamCallback), 6u);
  EXPECT_EQ(SlotOf(&ICohHalvexDeviceSet::Reserved92), 92u);
  EXPECT_EQ(SlotOf(&ICohHalvexDeviceSet::CohTrigger), 106u);
  EXPECT_EQ(SlotOf(&ICohHalvexDeviceSetCallback::Halvex_CohAudioStreamCallback), 4u);
  EXPECT_EQ(SlotOf(&IHalvexDeviceEnumerator::GetDeviceInfo), 4u);
  EXPECT_EQ(SlotOf(&ICohHalvexDeviceSetEnumerator::GetDeviceSetInfo), 4u);
  EXPECT_EQ(SlotOf(&IHalvexEEPROM::GetCalibration), 9u);
  EXPECT_EQ(SlotOf(&IHalvexDebug::GetFPGAIds), 9u);
  EXPECT_EQ(SlotOf(&IHalvexSpectrumCompensation::SetCompensation), 4u);
  EXPECT_EQ(SlotOf(&ITarselDiag::WriteReport), 2u);
}

class Library : public ::testing::Test {
 protected:
  // Loaded once for the whole run, as a host program keeps it loaded.
  void SetUp() override {
    if (!module_) module_ = LoadLibraryA("HalvexAPI.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    create_ = reinterpret_cast<PHALVEX_CREATE_INSTANCE>(reinterpret_cast<void*>(GetProcAddress(module_, "CreateInstance")));
    ASSERT_NE(create_, nullptr);
  }
  template <typename T>
  T* Make(uint32_t id) {
    void* p = nullptr;
    EXPECT_TRUE(create_(id, &p));
    EXPECT_EQ(GetLastError(), 0u);
    return static_cast<T*>(p);
  }
  static HMODULE module_;
  static PHALVEX_CREATE_INSTANCE create_;
};
HMODULE Library::module_ = nullptr;
PHALVEX_CREATE_INSTANCE Library::create_ = nullptr;

// Every object starts with count 1: AddRef gives 2, two releases free it.
template <typename T>
void ExpectFreshCount(T* o) {
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->AddRef(), 2u);
  EXPECT_EQ(o->Release(), 1u);
  EXPECT_EQ(o->Release(), 0u);
}

TEST_F(Library, CreateInstanceAnswersEveryIdOfTheTable) {
  ExpectFreshCount(Make<IHalvexDeviceEnumerator>(IID_IHalvexDeviceEnumerator));
  ExpectFreshCount(Make<ICohHalvexDeviceSetEnumerator>(IID_ICohHalvexDeviceSetEnumerator));
  ExpectFreshCount(Make<IHalvexDevice>(IID_IHalvexDevice));
  ExpectFreshCount(Make<ICohHalvexDeviceSet>(IID_ICohHalvexDeviceSet));
  ExpectFreshCount(Make<IHalvexEEPROM>(IID_IHalvexEEPROM));
  ExpectFreshCount(Make<IHalvexDebug>(IID_IHalvexDebug));
  ExpectFreshCount(Make<IHalvexSpectrumCompensation>(IID_IHalvexSpectrumCompensation));
  ExpectFreshCount(Make<ITarselDiag>(IID_ITarselDiag));
  // Two devices are independent objects.
  auto* a = Make<IHalvexDevice>(IID_IHalvexDevice);
  auto* b = Make<IHalvexDevice>(IID_IHalvexDevice);
  EXPECT_NE(a, b);
  ASSERT_TRUE(a->Open(nullptr));
  EXPECT_TRUE(a->IsOpen());
  EXPECT_FALSE(b->IsOpen());
  a->Release();
  b->Release();
}

TEST_F(Library, AuxiliaryObjectsRefuseWithoutADevice) {
  auto* e = Make<IHalvexEEPROM>(IID_IHalvexEEPROM);
  uint8_t buf[4];
  EXPECT_FALSE(e->ReadEEPROM(0, buf, 4));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_EQ(e->GetDevice(), nullptr);
  e->Release();
}

TEST_F(Library, CreateInstanceRefusesUnknownIdsAndNullOut) {
  for (uint32_t id : {0u, 1u, 0x35002u, 0x35103u, 0x9877u, 0xFFFFFFFFu}) {
    void* p = reinterpret_cast<void*>(1);
    SetLastError(0);
    EXPECT_FALSE(create_(id, &p));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(p, nullptr);
  }
  SetLastError(0);
  EXPECT_FALSE(create_(IID_IHalvexDevice, nullptr));
  EXPECT_EQ(GetLastError(), 87u);
}

TEST_F(Library, EnumeratorListsNoReceiversWithoutCards) {
  auto* e = Make<IHalvexDeviceEnumerator>(IID_IHalvexDeviceEnumerator);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetCount(), 0u);
  HalvexDeviceInfo info;
  EXPECT_FALSE(e->GetDeviceInfo(0, &info, sizeof info));
  EXPECT_EQ(GetLastError(), 87u);
  e->Release();
  auto* c = Make<ICohHalvexDeviceSetEnumerator>(IID_ICohHalvexDeviceSetEnumerator);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetCount(), 0u);
  c->Release();
}

TEST_F(Library, OpenFirstAvailableWithoutCardsFailsWithFileNotFound) {
  auto* d = Make<IHalvexDevice>(IID_IHalvexDevice);
  EXPECT_FALSE(d->Open(HALVEX_FIRST_AVAILABLE_DEVICE));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(d->IsOpen());
  d->Release();
}

// Collects what the simulated receiver delivers.
class Collector : public IHalvexDeviceCallback {
 public:
  void Halvex_IFCallback(IHalvexDevice*, const int16_t* buffer, uint32_t count, uint16_t peak,
                         uint32_t rate) override {
    std::lock_guard<std::mutex> g(m);
    ifBlocks++;
    ifCount = count;
    ifPeak = peak;
    ifRate = rate;
    int16_t mx = 0;
    for (uint32_t i = 0; i < count; ++i) mx = std::max<int16_t>(mx, buffer[i]);
    ifMax = mx;
    SetEvent(ifEvent);
  }
  void Halvex_DDC1StreamCallback(IHalvexDevice*, const void* buffer, uint32_t count, uint32_t bits) override {
    std::lock_guard<std::mutex> g(m);
    ddc1Pairs += count;
    ddc1Bits = bits;
    if (keep.size() < keepPairs * 2) {
      for (uint32_t i = 0; i < count * 2 && keep.size() < keepPairs * 2; ++i)
        keep.push_back(bits == 32 ? static_cast<const int32_t*>(buffer)[i] / 2147483648.0
                                  : static_cast<const int16_t*>(buffer)[i] / 32768.0);
    }
  }
  BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice*, void*, uint32_t, uint32_t) override { return FALSE; }
  void Halvex_DDC2StreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t) override {}
  void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice*, uint32_t, const float*, uint32_t, float,
                                             float) override {}
  void Halvex_AudioStreamCallback(IHalvexDevice*, uint32_t, uint32_t, const float*, uint32_t) override {}
  BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice*, uint32_t, float*, uint32_t) override { return FALSE; }

  std::mutex m;
  HANDLE ifEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  int ifBlocks = 0;
  uint32_t ifCount = 0, ifRate = 0;
  uint16_t ifPeak = 0;
  int16_t ifMax = 0;
  uint64_t ddc1Pairs = 0;
  uint32_t ddc1Bits = 0;
  size_t keepPairs = 0;
  std::vector<double> keep;
};

class Demo : public Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    device = Make<IHalvexDevice>(IID_IHalvexDevice);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Open(nullptr));
    device->SetCallback(&sink);
    ASSERT_TRUE(device->SetPower(1));
  }
  void TearDown() override {
    if (device) {
      device->SetCallback(nullptr);
      device->Release();
    }
  }
  IHalvexDevice* device = nullptr;
  Collector sink;
};

TEST_F(Demo, OpenWithoutPathGivesTheSimulatedReceiver) {
  HalvexDeviceInfo info;
  ASSERT_TRUE(device->GetDeviceInfo(&info, sizeof info));
  EXPECT_STREQ(info.SerialNumber, "DEMO  ");
  EXPECT_EQ(info.DevicePath[0], 0);
  EXPECT_EQ(info.ChannelCount, 3u);
  EXPECT_EQ(info.DDCTypeCount, 33u);
  EXPECT_TRUE(device->IsDeviceConnected());
}

TEST_F(Demo, IFCallbackDeliversFullBlocksAtTheAdcRate) {
  ASSERT_TRUE(device->StartIF(20));
  ASSERT_EQ(WaitForSingleObject(sink.ifEvent, 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(device->StopIF());
  std::lock_guard<std::mutex> g(sink.m);
  EXPECT_EQ(sink.ifCount, 65536u);
  EXPECT_EQ(sink.ifPeak, 1000u);
  EXPECT_EQ(sink.ifRate, 100000000u);
  // 127 + 511 + 127 of carriers plus at most 7 of noise.
  EXPECT_GT(sink.ifMax, 700);
  EXPECT_LE(sink.ifMax, 772);
}

// Rate and bit width of the DDC1 stream for a few types, in real time.
TEST_F(Demo, DDC1BlocksArriveAtTheTypeRate) {
  struct Case {
    uint32_t type, rate, bits;
  } cases[] = {{0, 25000, 32}, {10, 250000, 32}, {22, 4000000, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(device->SetDDC1(c.type));
    {
      std::lock_guard<std::mutex> g(sink.m);
      sink.ddc1Pairs = 0;
    }
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    ASSERT_TRUE(device->StartDDC1(c.rate / 50));
    Sleep(2000);
    uint64_t pairs;
    {
      std::lock_guard<std::mutex> g(sink.m);
      pairs = sink.ddc1Pairs;
      EXPECT_EQ(sink.ddc1Bits, c.bits);
    }
    QueryPerformanceCounter(&t1);
    ASSERT_TRUE(device->StopDDC1());
    double seconds = double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart);
    double rate = pairs / seconds;
    EXPECT_NEAR(rate, c.rate, c.rate * 0.05);
  }
}

TEST_F(Demo, DDC1SpectrumShowsTheThreeCarriersAtType0) {
  const size_t n = 25000;  // one second at 25000 pairs per second: 1 Hz bins
  {
    std::lock_guard<std::mutex> g(sink.m);
    sink.keepPairs = n;
  }
  ASSERT_TRUE(device->SetDDC1Frequency(15000000));
  ASSERT_TRUE(device->StartDDC1(1000));
  for (int i = 0; i < 100; ++i) {
    Sleep(50);
    std::lock_guard<std::mutex> g(sink.m);
    if (sink.keep.size() >= n * 2) break;
  }
  ASSERT_TRUE(device->StopDDC1());
  std::lock_guard<std::mutex> g(sink.m);
  ASSERT_EQ(sink.keep.size(), n * 2);
  // Amplitude of the tone at `hz` by correlation over the whole record.
  auto amplitude = [&](double hz) {
    std::complex<double> acc = 0;
    for (size_t k = 0; k < n; ++k) {
      double w = -2 * M_PI * hz * double(k) / 25000.0;
      acc += std::complex<double>(sink.keep[2 * k], sink.keep[2 * k + 1]) * std::polar(1.0, w);
    }
    return std::abs(acc) / double(n);
  };
  EXPECT_NEAR(amplitude(-1000), 1.0 / 256, 0.0005);
  EXPECT_NEAR(amplitude(0), 1.0 / 64, 0.0005);
  EXPECT_NEAR(amplitude(1000), 1.0 / 256, 0.0005);
  EXPECT_LT(amplitude(500), 0.0002);
  EXPECT_LT(amplitude(3000), 0.0002);
}

}  // namespace
