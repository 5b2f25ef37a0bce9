// Stream transfers of Halvexx64 through the front end and the simulated card:
// two blocks in the hardware and the rest queued in order, completion with
// the full length, stop and cancellation, and the block size rules.
#include <deque>

#include "cardbench.h"
#include "halvexregs.h"

namespace R = HalvexRegs;
using namespace cardbench;

namespace {

// The tests play both sides of a stream: they issue overlapped requests through the front end,
// then call ServiceChannel to let the simulated card finish a chosen number of blocks. A stream
// must be started, and a DDC1 stream also armed, before its requests move. The card fills up
// blocks with a running 32-bit word count, so the first word of a block tells its place in the
// stream and reveals lost, repeated or swapped blocks. Later suites repeat the transfer for the
// other streams and check the size limits.
constexpr uint32_t kBlock = 64 * 1024;  // a DDC1 block of 8192 32-bit I/Q pairs
// 65536 / 4 = 16384 words, so block i of a stream begins at count i * 16384.
constexpr uint32_t kWords = kBlock / 4;

// Common base for the stream suites. The helpers use ASSERT macros, which only leave the helper
// itself, so tests wrap the calls in ASSERT_NO_FATAL_FAILURE to stop as well.
class Streams : public Bench {
 protected:
  void StartFirstDdc1() {
    BringUp();
    ASSERT_EQ(StartDdc1(0, DdcConfig(1000000, 32)), kSuccess);
    ASSERT_EQ(Ioctl(IOCTL_HALVEX_ARM_DDC1), kSuccess);
  }
  // A buffer and its request, both in use by the driver until completion. They live on the heap
  // behind a unique_ptr, so their addresses stay fixed while the list grows.
  struct Pending {
    Block block{kBlock};
    ks::Request request;
  };
  // Issues n reads on the first DDC1 stream; each is left pending.
  void Issue(unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      // Requests are appended, so indexes run on over several calls and always give the arrival
      // order.
      reads.emplace_back(std::make_unique<Pending>());
      ASSERT_EQ(Read(IOCTL_HALVEX_READ_DDC1_STREAM, reads.back()->block, reads.back()->request), kPending);
    }
  }
  std::deque<std::unique_ptr<Pending>> reads;
};

TEST_F(Streams, TwoBlocksGoToTheHardwareAndTheRestCompleteInArrivalOrder) {
  ASSERT_NO_FATAL_FAILURE(StartFirstDdc1());
  ASSERT_NO_FATAL_FAILURE(Issue(5));
  EXPECT_EQ(card.Channel(true, 1).armedSlots, 2u);
  // Five reads against two slots: after blocks 0 to 4 the armed count is 2, 2, 2, 1, 0, since the
  // queue is empty once the last two are programmed.
  for (unsigned i = 0; i < 5; ++i) {
    ASSERT_EQ(card.ServiceChannel(true, 1, 1), 1u) << i;
    Pending& done = *reads[i];
    ASSERT_TRUE(done.request.Wait()) << i;
    EXPECT_EQ(done.request.Status(), kSuccess);
    EXPECT_EQ(done.request.Information(), kBlock);
    // The card's running count: block i holds words i*kWords ... .
    EXPECT_EQ(done.block.Word(0), i * kWords) << i;
    EXPECT_EQ(done.block.Word(kWords - 1), (i + 1) * kWords - 1) << i;
    // Nothing may complete ahead of its turn, not even the block already sitting in the other
    // slot.
    for (unsigned j = i + 1; j < 5; ++j) EXPECT_FALSE(reads[j]->request.Done()) << i << " " << j;
    // The freed slot took the next queued request before this one completed.
    EXPECT_EQ(card.Channel(true, 1).armedSlots, std::min(2u, 4 - i)) << i;
  }
  EXPECT_EQ(card.Channel(true, 1).faults, 0u);
}

TEST_F(Streams, BothSlotsFinishingTogetherCompleteInProgrammedOrder) {
  ASSERT_NO_FATAL_FAILURE(StartFirstDdc1());
  ASSERT_NO_FATAL_FAILURE(Issue(4));
  // Both slots finish before the driver gets to handle either, so it has to work out itself which
  // one was programmed first.
  ASSERT_EQ(card.ServiceChannel(true, 1, 2), 2u);
  ASSERT_TRUE(reads[1]->request.Wait());
  // Checked without waiting: once the second request is done, the first must already be.
  ASSERT_TRUE(reads[0]->request.Done());
  EXPECT_EQ(reads[0]->block.Word(0), 0u);
  EXPECT_EQ(reads[1]->block.Word(0), kWords);
  // Both freed slots were refilled from the queue, so again two blocks can finish together.
  ASSERT_EQ(card.ServiceChannel(true, 1, 2), 2u);
  ASSERT_TRUE(reads[3]->request.Wait());
  EXPECT_EQ(reads[2]->block.Word(0), 2 * kWords);
  EXPECT_EQ(reads[3]->block.Word(0), 3 * kWords);
}

TEST_F(Streams, StopCompletesProgrammedAndQueuedRequestsAsCancelledAndFreesTheDescriptors) {
  ASSERT_NO_FATAL_FAILURE(StartFirstDdc1());
  const ks::Accounting running = ks::GetAccounting();
  EXPECT_EQ(running.commonBuffers, before.commonBuffers + 2);  // the two slots' descriptor buffers
  // Two of the six are in the hardware and four wait in the queue; stop has to end both kinds.
  ASSERT_NO_FATAL_FAILURE(Issue(6));
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_STOP_DDC1), kSuccess);
  for (auto& r : reads) {
    // Done is checked without Wait, so stop must have completed every request before it returned.
    ASSERT_TRUE(r->request.Done());
    EXPECT_EQ(r->request.Status(), kCancelled);
    EXPECT_EQ(r->request.Information(), 0u);
  }
  const ks::Accounting stopped = ks::GetAccounting();
  EXPECT_EQ(stopped.commonBuffers, before.commonBuffers);
  EXPECT_EQ(stopped.scatterGatherLists, before.scatterGatherLists);
  EXPECT_EQ(card.Channel(true, 1).armedSlots, 0u);  // the channel is off and forgot its slots
  // The card must find nothing to transfer, because the buffers and descriptors of the cancelled
  // requests are no longer the driver's to use.
  EXPECT_EQ(card.ServiceChannel(true, 1, 2), 0u);
  Block late(kBlock);
  ks::Request request;
  // A read on a stopped stream is refused at once instead of queued, where nothing would ever
  // complete it.
  EXPECT_EQ(Read(IOCTL_HALVEX_READ_DDC1_STREAM, late, request), kUnsuccessful);
}

TEST_F(Streams, CancelledQueuedRequestLeavesTheQueueAndTheOthersKeepTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(StartFirstDdc1());
  ASSERT_NO_FATAL_FAILURE(Issue(4));
  // Requests 0 and 1 hold the two slots, so number 2 is still in the queue and can be taken out
  // without touching the hardware.
  ASSERT_TRUE(ks::CancelIo(file, &reads[2]->request));
  ASSERT_TRUE(reads[2]->request.Wait());
  EXPECT_EQ(reads[2]->request.Status(), kCancelled);
  ASSERT_EQ(card.ServiceChannel(true, 1, 2), 2u);
  ASSERT_TRUE(reads[1]->request.Wait());
  ASSERT_EQ(card.ServiceChannel(true, 1, 1), 1u);  // the last one went into a freed slot
  ASSERT_TRUE(reads[3]->request.Wait());
  EXPECT_EQ(reads[0]->block.Word(0), 0u);
  EXPECT_EQ(reads[1]->block.Word(0), kWords);
  // The cancelled request used up no data: the last read gets the third block, starting at 2 *
  // 16384 = 32768.
  EXPECT_EQ(reads[3]->block.Word(0), 2 * kWords);
}

TEST_F(Streams, ClosingTheHandleCancelsEveryStreamRequest) {
  ASSERT_NO_FATAL_FAILURE(StartFirstDdc1());
  ASSERT_NO_FATAL_FAILURE(Issue(3));
  // No block is serviced in this test, so only the close can end the requests, programmed or
  // queued.
  ks::CloseDevice(file);
  // The handle is gone, so the member is cleared to keep it from being used again.
  file = nullptr;
  for (auto& r : reads) {
    ASSERT_TRUE(r->request.Wait());
    EXPECT_EQ(r->request.Status(), kCancelled);
  }
}

TEST_F(Streams, RequestWhoseListCannotBeBuiltFailsAloneAndTheStreamGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartFirstDdc1());
  ks::InjectFault(ks::Fault::ScatterGather);
  // Issue still sees a pending status here: the failure is reported through the request, not by
  // the call.
  ASSERT_NO_FATAL_FAILURE(Issue(1));
  ASSERT_TRUE(reads[0]->request.Wait());
  EXPECT_EQ(reads[0]->request.Status(), kNoMemory);
  EXPECT_EQ(card.Channel(true, 1).armedSlots, 0u);
  ASSERT_NO_FATAL_FAILURE(Issue(1));
  ASSERT_EQ(card.ServiceChannel(true, 1, 1), 1u);
  ASSERT_TRUE(reads[1]->request.Wait());
  EXPECT_EQ(reads[1]->request.Status(), kSuccess);
  // The count starts at 0, so the failed request took neither a slot nor a block from the stream.
  EXPECT_EQ(reads[1]->block.Word(0), 0u);
}

// Too few map registers on a 32-bit adapter: the driver takes a 64-bit one
// and writes 12-byte descriptors, 341 to a page.
class WideDescriptors : public Streams {
 protected:
  // One register below the minimum is the smallest grant that rules out the 32-bit adapter.
  void ConfigureMachine() override { ks::SetMapRegisterGrant(R::kMinMapRegisters - 1, 0x10000); }
};

// A 4096-byte page holds 341 descriptors of 12 bytes with 4 bytes left over. The block needs one
// descriptor for each of its pages, far more than 341, so the list has to link several descriptor
// pages.
TEST_F(WideDescriptors, TenMegabyteBlockListContinuesOnTheNextDescriptorPages) {
  ASSERT_NO_FATAL_FAILURE(StartFirstDdc1());
  EXPECT_EQ(card.FpgaRegister(R::kDmaFormat), 1u);
  Block block(R::kStreamBlockMaxBytes);
  ks::Request request;
  ASSERT_EQ(Read(IOCTL_HALVEX_READ_DDC1_STREAM, block, request), kPending);
  ASSERT_EQ(card.ServiceChannel(true, 1, 1), 1u);
  ASSERT_TRUE(request.Wait());
  EXPECT_EQ(request.Information(), R::kStreamBlockMaxBytes);
  EXPECT_EQ(card.Channel(true, 1).lastBlockElements, R::kStreamBlockMaxBytes / 4096);  // one per page
  EXPECT_EQ(card.Channel(true, 1).faults, 0u);
  const uint32_t words = R::kStreamBlockMaxBytes / 4;
  // The last word is right only if the card followed the list to its end without skipping or
  // repeating a page.
  EXPECT_EQ(block.Word(words - 1), words - 1);
}

TEST_F(Streams, OutputBlocksGoFromTheCallersBufferToTheCard) {
  BringUp();
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_START_OUTPUT), kSuccess);  // no input: mode 1
  EXPECT_EQ(card.FpgaRegister(R::kFpgaOutputMode), 1u);
  Block block(8192);
  // Because 7 is odd, the pattern runs through all 256 byte values before repeating, so bytes
  // moved within such a run are noticed.
  for (size_t i = 0; i < block.size(); ++i) block.data()[i] = uint8_t(i * 7);
  ks::Request request;
  // The data for the card goes in the output buffer parameter, the same one that reads use.
  ASSERT_EQ(ks::DeviceIoControl(file, IOCTL_HALVEX_WRITE_OUTPUT_STREAM, nullptr, 0, block.data(), 8192, &request,
                                nullptr),
            kPending);
  ASSERT_EQ(card.ServiceChannel(false, 1, 1), 1u);
  ASSERT_TRUE(request.Wait());
  EXPECT_EQ(request.Status(), kSuccess);
  EXPECT_EQ(request.Information(), 8192u);
  const auto taken = card.LastDownBlock(1);
  ASSERT_EQ(taken.size(), 8192u);
  EXPECT_TRUE(std::equal(taken.begin(), taken.end(), block.data()));
  ASSERT_EQ(Ioctl(IOCTL_HALVEX_STOP_OUTPUT), kSuccess);
  EXPECT_EQ(card.FpgaRegister(R::kFpgaOutputMode), 0u);
}

// One stream and the codes that drive it. An armCode of 0 means the stream has no arm step.
// Channels are numbered separately per direction, so up channel 0 and down channel 0 are different
// channels.
struct StreamCase {
  const char* name;
  uint32_t startCode, armCode, transferCode;
  bool deviceToHost;
  unsigned channel;
};

class EveryStream : public Streams, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(EveryStream, MovesItsBlocksOnItsOwnChannel) {
  const StreamCase& k = GetParam();
  BringUp();
  const HalvexDDCStreamConfig config = DdcConfig(1000000, 8);
  const uint16_t period = 10;
  long started;
  // The start codes take different input: the IF stream a 16-bit period, the output stream
  // nothing, the others a DDC configuration.
  if (k.startCode == IOCTL_HALVEX_START_IF)
    started = Ioctl(k.startCode, &period, 2);
  else if (k.startCode == IOCTL_HALVEX_START_OUTPUT)
    started = Ioctl(k.startCode);
  else
    started = Ioctl(k.startCode, &config, sizeof config);
  ASSERT_EQ(started, kSuccess);
  if (k.armCode) {
    ASSERT_EQ(Ioctl(k.armCode), kSuccess);
  }
  Block block(HALVEX_IF_BLOCK_BYTES);
  ks::Request request;
  ASSERT_EQ(ks::DeviceIoControl(file, k.transferCode, nullptr, 0, block.data(), uint32_t(block.size()), &request,
                                nullptr),
            kPending);
  // The other channels are serviced first, while the request is pending: had it been programmed on
  // a wrong one, that channel would report a block here.
  for (unsigned c = 0; c < R::kUpChannels; ++c) {
    if (!(k.deviceToHost && c == k.channel)) {
      EXPECT_EQ(card.ServiceChannel(true, c, 1), 0u) << c;
    }
  }
  for (unsigned c = 0; c < R::kDownChannels; ++c) {
    // For a read no down channel is exempt; for a write only the expected one is skipped.
    if (k.deviceToHost || c != k.channel) {
      EXPECT_EQ(card.ServiceChannel(false, c, 1), 0u) << c;
    }
  }
  ASSERT_EQ(card.ServiceChannel(k.deviceToHost, k.channel, 1), 1u);
  ASSERT_TRUE(request.Wait());
  EXPECT_EQ(request.Status(), kSuccess);
  EXPECT_EQ(request.Information(), block.size());
}

// The two wideband cases share a start code, which starts up channel 3 and down channel 0
// together.
INSTANTIATE_TEST_SUITE_P(
    Streams, EveryStream,
    ::testing::Values(
        StreamCase{"If", IOCTL_HALVEX_START_IF, 0, IOCTL_HALVEX_READ_IF_STREAM, true, 0},
        StreamCase{"FirstDdc1", IOCTL_HALVEX_START_DDC1, IOCTL_HALVEX_ARM_DDC1, IOCTL_HALVEX_READ_DDC1_STREAM, true, 1},
        StreamCase{"SecondDdc1", IOCTL_HALVEX_START_DDC1_2, IOCTL_HALVEX_ARM_DDC1_2, IOCTL_HALVEX_READ_DDC1_STREAM_2,
                   true, 2},
        StreamCase{"WidebandRead", IOCTL_HALVEX_START_WIDEBAND, 0, IOCTL_HALVEX_READ_WIDEBAND_STREAM, true, 3},
        StreamCase{"WidebandWrite", IOCTL_HALVEX_START_WIDEBAND, 0, IOCTL_HALVEX_WRITE_WIDEBAND_STREAM, false, 0},
        StreamCase{"Output", IOCTL_HALVEX_START_OUTPUT, 0, IOCTL_HALVEX_WRITE_OUTPUT_STREAM, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The length of one read and how many bytes its buffer is moved off the block's start.
struct SizeCase {
  const char* name;
  uint32_t length;
  uint32_t misalign;
  long status;
};

class StreamSize : public Streams, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StreamSize, BlocksAreWholeMultiplesOf256UpToTenMegabytesOnAPageBoundary) {
  const SizeCase& k = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartFirstDdc1());
  // The extra bytes keep a shifted buffer inside the allocation, so the shift alone is what gets
  // tested.
  Block block(k.length + k.misalign);
  ks::Request request;
  const long status = ks::DeviceIoControl(file, IOCTL_HALVEX_READ_DDC1_STREAM, nullptr, 0, block.data() + k.misalign,
                                          k.length, &request, nullptr);
  // An accepted size is first pending and succeeds only after the card has moved the block.
  if (k.status == kSuccess) {
    EXPECT_EQ(status, kPending);
    ASSERT_EQ(card.ServiceChannel(true, 1, 1), 1u);
    ASSERT_TRUE(request.Wait());
    EXPECT_EQ(request.Information(), k.length);
    EXPECT_EQ(card.Channel(true, 1).lastBlockBytes, k.length);
  } else {
    // A refused request is completed too, with the reason in its status, so the caller never waits
    // for it in vain.
    ASSERT_TRUE(request.Wait());
    EXPECT_EQ(request.Status(), k.status);
  }
}

// Each refused case breaks a single rule: 4096 + 128 is on a page boundary but is 16.5 times 256,
// while 4096 at offset 256 has a valid length but a bad start.
INSTANTIATE_TEST_SUITE_P(Cases, StreamSize,
                         ::testing::Values(SizeCase{"TenMegabytes", R::kStreamBlockMaxBytes, 0, kSuccess},
                                           SizeCase{"TenMegabytesAnd256", R::kStreamBlockMaxBytes + 256, 0,
                                                    kInvalidParameter},
                                           SizeCase{"Smallest", 256, 0, kSuccess},
                                           SizeCase{"NotAMultipleOf256", 4096 + 128, 0, kInvalidParameter},
                                           SizeCase{"OffAPageBoundary", 4096, 256, kInvalidParameter}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
