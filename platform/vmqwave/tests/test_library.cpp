// "vmqwave.dll" as the program sees it: the entry by name, the ids it knows
// and refuses, reference counting, the slot layout and the format word.
#include "vmqwave_testing.h"

using namespace vmqwave_test;

namespace {

TEST(VmqWaveLibrary, CreatesItsThreeObjectsAndRefusesOthers) {
  makerdll_test::ExpectEntryMakesOnly(CreateInstanceEntry(), {VMQWAVE_ID_WRITER, VMQWAVE_ID_FILE_INFO, VMQWAVE_ID_PLAYER},
                                      {0u, 1u, 0x7600u, 0x7604u, 0x10000u});
}

// A virtual call goes by slot number, so a method moved or inserted in an interface would send
// callers built against the earlier layout into the wrong function. Each list below names the
// methods in slot order.
TEST(VmqWaveLibrary, EverySlotKeepsItsNumber) {
  using W = IVmqWaveFileWriter;
  makerdll_test::ExpectSlotsInOrder({SlotOf(&W::AddRef), SlotOf(&W::Release), SlotOf(&W::SetCallback), SlotOf(&W::SetFormat),
                      SlotOf(&W::SetOption), SlotOf(&W::SetPreBuffer), SlotOf(&W::Open), SlotOf(&W::Close),
                      SlotOf(&W::IsOpen), SlotOf(&W::GetBufferState), SlotOf(&W::GetError),
                      SlotOf(&W::SetSplitSize), SlotOf(&W::Write), SlotOf(&W::Pause), SlotOf(&W::Resume),
                      SlotOf(&W::SetMetadata)});
  using F = IVmqWaveFileInfo;
  makerdll_test::ExpectSlotsInOrder({SlotOf(&F::AddRef), SlotOf(&F::Release), SlotOf(&F::Open), SlotOf(&F::GetCount),
                      SlotOf(&F::GetInfo)});
  using P = IVmqWavePlayer;
  makerdll_test::ExpectSlotsInOrder({SlotOf(&P::AddRef), SlotOf(&P::Release), SlotOf(&P::SetCallback), SlotOf(&P::SetSource),
                      SlotOf(&P::Select), SlotOf(&P::Start), SlotOf(&P::Stop), SlotOf(&P::SetOption),
                      SlotOf(&P::GetOption), SlotOf(&P::GetLength), SlotOf(&P::SetPosition),
                      SlotOf(&P::GetPosition), SlotOf(&P::Read), SlotOf(&P::GetMetadata)});
  // Notify comes first because the callback interfaces have no AddRef or Release: a callback is
  // not reference counted, and its owner must keep it alive while it is set.
  EXPECT_EQ(SlotOf(&IVmqWaveFileWriterCallback::Notify), 0u);
  EXPECT_EQ(SlotOf(&IVmqWavePlayerCallback::Notify), 0u);
  using makerdll_test::SlotCount;
  // The counts equal the lengths of the lists above, so a method appended at the end, which leaves
  // the listed order intact, still shows up here.
  EXPECT_EQ(SlotCount<W>(), 16u);
  EXPECT_EQ(SlotCount<F>(), 5u);
  EXPECT_EQ(SlotCount<P>(), 14u);
  EXPECT_EQ(SlotCount<IVmqWaveFileWriterCallback>(), 1u);
  EXPECT_EQ(SlotCount<IVmqWavePlayerCallback>(), 1u);
}

TEST(VmqWaveLibrary, FormatWordHoldsKindWidthAndRateInTheirBits) {
  // The rate needs 21 bits, so it fills bits 12 to 32; width 32 sets bit 11, right below it, and
  // kind 2 sets bit 3.
  const uint64_t w = VmqFormatWord(VMQ_KIND_DDC, 32, 1666667);
  EXPECT_EQ(w, (2ull << 2) | (32ull << 6) | (1666667ull << 12));
  EXPECT_EQ(VmqFormatKind(w), 2u);
  EXPECT_EQ(VmqFormatBits(w), 32u);
  EXPECT_EQ(VmqFormatRate(w), 1666667u);
  EXPECT_EQ(w & 3, 0u);
  EXPECT_EQ(w >> 42, 0u);
}

}  // namespace
