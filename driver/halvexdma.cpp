// Stream transfers of Halvexx64: each stream request's buffer is described to
// the FPGA by a scatter/gather descriptor list in one of the stream's two
// hardware slots; further requests wait in arrival order. The interrupt
// routine collects finished slots, the DPC completes them in programmed
// order and moves the next queued request into the freed slot.
#include "halvexdma.h"

#include "halvexdevice.h"
#include "halvexhw.h"
#include "halvexio.h"
#include "halvexregs.h"

namespace R = HalvexRegs;

namespace {

inline PLIST_ENTRY Link(PIRP irp) { return &irp->Tail.Overlay.ListEntry; }
inline PIRP IrpOf(PLIST_ENTRY e) { return CONTAINING_RECORD(e, IRP, Tail.Overlay.ListEntry); }
// The same length is checked by HwStartTransfer and reported as the byte count on success, so a
// finished block counts as whole and partial lengths are not reported.
inline ULONG BlockLength(PIRP irp) {
  return IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
}
// Valid only once HwStartTransfer has stored the stream in the request's DriverContext.
inline HalvexStream* StreamOf(PIRP irp) {
  return static_cast<HalvexStream*>(irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_STREAM]);
}

// Requests finished under a queue lock are collected here and completed once
// the lock is dropped, so completion never runs inside the driver's locks.
struct Finished {
  LIST_ENTRY head;
  Finished() { InitializeListHead(&head); }
  // Reuses the request's own list entry, so the request must already be off the stream queue.
  // Status and byte count wait in IoStatus until CompleteAll passes them on.
  VOID Add(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    InsertTailList(&head, Link(irp));
  }
  VOID CompleteAll(HalvexDeviceExtension* x) {
    while (!IsListEmpty(&head)) {
      // The entry is unlinked before completion because the request may no longer exist once it
      // has been completed.
      PIRP irp = IrpOf(RemoveHeadList(&head));
      CompleteStreamRequest(x, irp, irp->IoStatus.Status, irp->IoStatus.Information);
    }
  }
};

DRIVER_CANCEL CancelQueuedStreamRequest;

// QueueLock held. Appends the request and arms its cancel routine; a
// request cancelled before that is taken out again.
VOID EnqueueStreamRequest(HalvexStream* s, PIRP irp, Finished& done) {
  // The entry is linked before the cancel routine is armed, because that routine unlinks it
  // without checking.
  InsertTailList(&s->Queue, Link(irp));
  IoSetCancelRoutine(irp, CancelQueuedStreamRequest);
  // Cancel may have been set before the routine was armed. Getting the routine back means nobody
  // else will run it, so the request is finished here. Getting NULL means the cancel routine has
  // been claimed and is waiting for QueueLock, and the request is left to it.
  if (irp->Cancel && IoSetCancelRoutine(irp, NULL) != NULL) {
    RemoveEntryList(Link(irp));
    done.Add(irp, STATUS_CANCELLED, 0);
  }
}

// QueueLock held. The first queued request that is not cancelled, or NULL.
// An unlinked entry points to itself, so a cancel routine already running
// can unlink it harmlessly.
PIRP DequeueStreamRequest(HalvexStream* s, Finished& done) {
  while (!IsListEmpty(&s->Queue)) {
    PLIST_ENTRY e = RemoveHeadList(&s->Queue);
    InitializeListHead(e);
    PIRP irp = IrpOf(e);
    if (IoSetCancelRoutine(irp, NULL) == NULL) continue;  // its cancel routine owns it
    // The cancel flag was set but the routine was taken back in time, so the canceller will find
    // none to call and this path must finish the request.
    if (irp->Cancel) {
      done.Add(irp, STATUS_CANCELLED, 0);
      continue;
    }
    return irp;
  }
  return NULL;
}

VOID CancelQueuedStreamRequest(PDEVICE_OBJECT, PIRP irp) {
  // A cancel routine is entered with the system-wide cancel spin lock held. It is dropped first,
  // so the two locks are never nested here.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  HalvexStream* s = StreamOf(irp);
  auto* x = static_cast<HalvexDeviceExtension*>(irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_EXTENSION]);
  const KIRQL old = KeAcquireSpinLockRaiseToDpc(&s->QueueLock);
  // The entry is either still in the queue or was already taken off by a dequeue or drain and
  // points to itself. Unlinking works in both cases.
  RemoveEntryList(Link(irp));
  InitializeListHead(Link(irp));
  KeReleaseSpinLock(&s->QueueLock, old);
  CompleteStreamRequest(x, irp, STATUS_CANCELLED, 0);
}

// Takes QueueLock itself, so the caller must not hold it. Requests whose cancel routine has
// already been claimed are unlinked but not completed here, which avoids completing them twice.
VOID DrainStreamQueue(HalvexDeviceExtension* x, HalvexStream* s) {
  Finished done;
  const KIRQL old = KeAcquireSpinLockRaiseToDpc(&s->QueueLock);
  while (!IsListEmpty(&s->Queue)) {
    PLIST_ENTRY e = RemoveHeadList(&s->Queue);
    InitializeListHead(e);
    PIRP irp = IrpOf(e);
    if (IoSetCancelRoutine(irp, NULL) != NULL) done.Add(irp, STATUS_CANCELLED, 0);
  }
  KeReleaseSpinLock(&s->QueueLock, old);
  done.CompleteAll(x);
}

// Descriptors one list can hold in a slot's buffer, terminator excluded.
ULONG DescriptorCapacity(HalvexDeviceExtension* x) {
  // Whole descriptors are counted per page, so a page's unusable tail is left out, and one place
  // is kept for the terminator. For example, with 12-byte descriptors, a 4096-byte page and a
  // 0x8000-byte buffer: 341 per page, 8 pages, 2728 - 1 = 2727.
  const ULONG size = x->Descriptors64 ? R::kDescriptor64Bytes : R::kDescriptor32Bytes;
  const ULONG perPage = R::kDescriptorPageBytes / size;
  return x->DescriptorBufferSize / R::kDescriptorPageBytes * perPage - 1;
}

// Writes the low byte first, one byte at a time, so p needs no alignment; with 12-byte descriptors
// the 8-byte addresses do not all fall on 8-byte boundaries. For example, 0x12345678 in 4 bytes
// becomes 78 56 34 12.
inline VOID PutLe(PUCHAR p, ULONGLONG v, ULONG bytes) {
  for (ULONG i = 0; i < bytes; ++i) p[i] = UCHAR(v >> (8 * i));
}

// QueueLock held. Writes the request's list into slot k and arms the slot.
VOID ProgramDescriptors(HalvexDeviceExtension* x, HalvexDmaChannel* ch, PIRP irp, ULONG k) {
  auto* sg = static_cast<PSCATTER_GATHER_LIST>(irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_SCATTER_GATHER]);
  if (!sg || sg->NumberOfElements == 0) return;
  HalvexDmaSlot& slot = ch->Slot[k];
  slot.Request = irp;
  const BOOLEAN wide = x->Descriptors64;
  const ULONG size = wide ? R::kDescriptor64Bytes : R::kDescriptor32Bytes;
  const ULONG addressBytes = wide ? 8 : 4;
  PUCHAR buffer = static_cast<PUCHAR>(slot.Buffer);
  ULONG offset = 0;
  for (ULONG i = 0; i < sg->NumberOfElements; ++i) {
    const SCATTER_GATHER_ELEMENT& e = sg->Elements[i];
    PutLe(buffer + offset, ULONGLONG(e.Address.QuadPart), addressBytes);
    // The length is stored in units of 4 bytes: an element of 4096 bytes is written as 1024.
    PutLe(buffer + offset + addressBytes, e.Length / 4, 4);
    offset = R::NextDescriptorOffset(offset, size);
  }
  // The zeroed descriptor ends the list. The buffer is reused between requests, so without it the
  // remains of a longer earlier list could follow. DescriptorCapacity reserves the room.
  RtlZeroMemory(buffer + offset, size);
  // Keeps the descriptor writes ahead of the register writes that hand the list to the FPGA.
  KeMemoryBarrier();
  const ULONG reg = R::DmaSlotRegister(ch->DeviceToHost, ch->Channel, k);
  // The upper half goes first so that it is in place when the low half is written. Bus address
  // 0x123456000 gives 1 here and 0x23456000 below.
  if (wide) FpgaWrite(x, reg + 4, ULONG(ULONGLONG(slot.BusAddress.QuadPart) >> 32));
  FpgaWrite(x, reg, ULONG(slot.BusAddress.QuadPart));
}

// QueueLock held. Finishes slot k and refills it from the queue.
VOID CompleteSlot(HalvexDeviceExtension* x, HalvexStream* s, HalvexDmaChannel* ch, ULONG k, Finished& done) {
  PIRP irp = ch->Slot[k].Request;
  // A done bit for a slot that holds no request is ignored.
  if (!irp) return;
  ch->Slot[k].Request = NULL;
  done.Add(irp, STATUS_SUCCESS, BlockLength(irp));
  // The slot is refilled before the finished request is completed, so the hardware does not wait
  // for completion. Cancelled requests met on the way also land in done.
  if (PIRP next = DequeueStreamRequest(s, done)) ProgramDescriptors(x, ch, next, k);
}

// Lives on the stack of HwStartTransfer, which waits for the event before it returns.
struct ListWait {
  KEVENT ready;
  PIRP irp;
};

// Receives the scatter/gather list built for a request.
VOID ScatterGatherReady(PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
  auto* wait = static_cast<ListWait*>(context);
  // The list is stored before the event is set because the waiter reads it as soon as it wakes.
  // After KeSetEvent the wait block may be gone and must not be touched.
  wait->irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_SCATTER_GATHER] = list;
  KeSetEvent(&wait->ready, IO_NO_INCREMENT, FALSE);
}

// Skips slots without a buffer and clears what it frees, so it can run after a half-finished
// start, on a channel never started, or twice.
VOID FreeDescriptorBuffers(HalvexDeviceExtension* x, HalvexDmaChannel* ch) {
  for (HalvexDmaSlot& slot : ch->Slot) {
    if (!slot.Buffer) continue;
    x->DmaAdapter->DmaOperations->FreeCommonBuffer(x->DmaAdapter, x->DescriptorBufferSize, slot.BusAddress,
                                                   slot.Buffer, FALSE);
    slot.Buffer = NULL;
    slot.BusAddress.QuadPart = 0;
  }
}

}  // namespace

VOID HalvexInitializeStream(HalvexStream* s, ULONG index) {
  s->Index = index;
  s->DeviceToHost = index < HALVEX_STREAM_WIDEBAND_WRITE;
  s->Running = 0;
  s->BlockBytes = 0;
  ExInitializeResourceLite(&s->ShareLock);
  InitializeListHead(&s->Queue);
  KeInitializeSpinLock(&s->QueueLock);
}

VOID HalvexDeleteStream(HalvexStream* s) { ExDeleteResourceLite(&s->ShareLock); }

VOID HalvexInitializeDmaChannel(HalvexDmaChannel* ch, ULONG index) {
  // The NULL buffers and requests left by this are what FreeDescriptorBuffers and the slot checks
  // rely on.
  RtlZeroMemory(ch, sizeof(*ch));
  ch->DeviceToHost = index < HALVEX_STREAM_WIDEBAND_WRITE;
  // Channels are numbered from 0 in each direction, so the stream HALVEX_STREAM_WIDEBAND_WRITE is
  // channel 0 towards the device.
  ch->Channel = ch->DeviceToHost ? index : index - HALVEX_STREAM_WIDEBAND_WRITE;
}

VOID EnableChannelInterrupt(HalvexDeviceExtension* x, ULONG stream) {
  const HalvexDmaChannel& ch = x->DmaChannels[stream];
  // The enable and mask words are shared by the channels of a direction, and the masks are read by
  // the interrupt routine. The interrupt lock keeps these read-modify-write steps whole.
  const KIRQL old = KeAcquireInterruptSpinLock(x->Interrupt);
  if (ch.DeviceToHost) {
    x->UpEnable |= 1u << ch.Channel;
    FpgaWrite(x, R::kDmaUpEnable, x->UpEnable);
    x->UpMask |= R::DmaChannelDoneMask(ch.Channel);
  } else {
    x->DownEnable |= 1u << ch.Channel;
    FpgaWrite(x, R::kDmaDownEnable, x->DownEnable);
    x->DownMask |= R::DmaChannelDoneMask(ch.Channel);
  }
  KeReleaseInterruptSpinLock(x->Interrupt, old);
}

VOID DisableChannelInterrupt(HalvexDeviceExtension* x, ULONG stream) {
  const HalvexDmaChannel& ch = x->DmaChannels[stream];
  const KIRQL old = KeAcquireInterruptSpinLock(x->Interrupt);
  const ULONG bits = R::DmaChannelDoneMask(ch.Channel);
  if (ch.DeviceToHost) {
    x->UpEnable &= ~(1u << ch.Channel);
    FpgaWrite(x, R::kDmaUpEnable, x->UpEnable);
    x->UpMask &= ~bits;
    // Bits already collected are dropped too, so a DPC that runs later does not see them.
    x->UpDone &= ~bits;
  } else {
    x->DownEnable &= ~(1u << ch.Channel);
    FpgaWrite(x, R::kDmaDownEnable, x->DownEnable);
    x->DownMask &= ~bits;
    x->DownDone &= ~bits;
  }
  KeReleaseInterruptSpinLock(x->Interrupt, old);
}

// Expects a stopped stream, since the loop overwrites each slot's request and buffer without
// looking. Running is set last, after buffers and interrupt are ready.
NTSTATUS StartStream(HalvexDeviceExtension* x, ULONG stream) {
  if (stream >= HALVEX_STREAM_COUNT || !x->DmaAdapter || !x->Interrupt) return STATUS_INSUFFICIENT_RESOURCES;
  HalvexStream* s = &x->Streams[stream];
  HalvexDmaChannel* ch = &x->DmaChannels[stream];
  FpgaWrite(x, R::kDmaStart, R::DmaStartBit(ch->DeviceToHost, ch->Channel));
  ch->NextSlot = 0;
  for (HalvexDmaSlot& slot : ch->Slot) {
    slot.Request = NULL;
    slot.Buffer = x->DmaAdapter->DmaOperations->AllocateCommonBuffer(x->DmaAdapter, x->DescriptorBufferSize,
                                                                      &slot.BusAddress, FALSE);
    if (!slot.Buffer) {
      // If the second slot's allocation fails, this frees the first slot's buffer.
      FreeDescriptorBuffers(x, ch);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
  }
  EnableChannelInterrupt(x, stream);
  const KIRQL old = KeAcquireSpinLockRaiseToDpc(&s->QueueLock);
  s->Running = 1;
  KeReleaseSpinLock(&s->QueueLock, old);
  return STATUS_SUCCESS;
}

VOID StopStream(HalvexDeviceExtension* x, ULONG stream) {
  if (stream >= HALVEX_STREAM_COUNT) return;
  HalvexStream* s = &x->Streams[stream];
  HalvexDmaChannel* ch = &x->DmaChannels[stream];
  // Exclusive: no dispatch is inside HwStartTransfer any more, none gets in.
  KeEnterCriticalRegion();
  ExAcquireResourceExclusiveLite(&s->ShareLock, TRUE);
  KIRQL old = KeAcquireSpinLockRaiseToDpc(&s->QueueLock);
  // Set under QueueLock because the DPC tests it there: a DPC already working on the stream
  // finishes first, and later ones leave the slots alone.
  s->Running = 0;
  KeReleaseSpinLock(&s->QueueLock, old);
  ExReleaseResourceLite(&s->ShareLock);
  KeLeaveCriticalRegion();

  DisableChannelInterrupt(x, stream);
  // The slots' requests end as cancelled, the one expected first first.
  Finished done;
  old = KeAcquireSpinLockRaiseToDpc(&s->QueueLock);
  for (ULONG i = 0; i < 2; ++i) {
    // With NextSlot at 1 the order is slot 1, then slot 0.
    HalvexDmaSlot& slot = ch->Slot[(ch->NextSlot + i) & 1];
    if (slot.Request) done.Add(slot.Request, STATUS_CANCELLED, 0);
    slot.Request = NULL;
  }
  KeReleaseSpinLock(&s->QueueLock, old);
  done.CompleteAll(x);
  // Queued requests arrived after those in the slots, so they are cancelled after them.
  DrainStreamQueue(x, s);
  FreeDescriptorBuffers(x, ch);
}

VOID CompleteStreamRequest(HalvexDeviceExtension* x, PIRP irp, NTSTATUS status, ULONG_PTR information) {
  // The mapping is released first because the request must not be touched after IoCompleteRequest.
  HwReleaseTransfer(x, irp);
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

VOID HwReleaseTransfer(HalvexDeviceExtension* x, PIRP irp) {
  auto* sg = static_cast<PSCATTER_GATHER_LIST>(irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_SCATTER_GATHER]);
  // The pointer is cleared below on first release, so a second call does nothing.
  if (!sg) return;
  irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_SCATTER_GATHER] = NULL;
  HalvexStream* s = StreamOf(irp);
  const BOOLEAN toDevice = s && !s->DeviceToHost;
  // PutScatterGatherList must be called at DISPATCH_LEVEL. Callers arrive both below it and, from
  // the DPC, already at it.
  const KIRQL old = KeGetCurrentIrql() < DISPATCH_LEVEL ? KfRaiseIrql(DISPATCH_LEVEL) : KeGetCurrentIrql();
  x->DmaAdapter->DmaOperations->PutScatterGatherList(x->DmaAdapter, sg, toDevice);
  if (old < DISPATCH_LEVEL) KeLowerIrql(old);
}

// On failure the request is not completed and holds no list, so it stays with the caller. On
// STATUS_SUCCESS it belongs to a slot or the queue and may already be completed, so the caller
// must not touch it. It blocks, so it needs an IRQL below DISPATCH_LEVEL.
NTSTATUS HwStartTransfer(HalvexDeviceExtension* x, HalvexStream* s, PIRP irp) {
  PMDL mdl = irp->MdlAddress;
  const ULONG length = BlockLength(irp);
  if (!mdl || BYTE_OFFSET(MmGetMdlVirtualAddress(mdl)) != 0 || length == 0 || length > R::kStreamBlockMaxBytes ||
      length % R::kStreamBlockGranule != 0 || length > MmGetMdlByteCount(mdl))
    return STATUS_INVALID_PARAMETER;
  irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_STREAM] = s;
  // Cleared so that HwReleaseTransfer cannot mistake an old value for a list.
  irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_SCATTER_GATHER] = NULL;
  if (!irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_EXTENSION])
    irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_EXTENSION] = x;

  ListWait wait;
  KeInitializeEvent(&wait.ready, NotificationEvent, FALSE);
  wait.irp = irp;
  // GetScatterGatherList must be called at DISPATCH_LEVEL, while the wait below is only allowed
  // after lowering again.
  const KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
  const NTSTATUS status = x->DmaAdapter->DmaOperations->GetScatterGatherList(
      x->DmaAdapter, x->DeviceObject, mdl, MmGetMdlVirtualAddress(mdl), length, ScatterGatherReady, &wait,
      !s->DeviceToHost);
  KeLowerIrql(old);
  // On failure the callback is not called, so waiting would never end.
  if (!NT_SUCCESS(status)) return status;
  KeWaitForSingleObject(&wait.ready, Executive, KernelMode, FALSE, NULL);

  // A list the slot buffer cannot hold would run the FPGA past it.
  auto* sg = static_cast<PSCATTER_GATHER_LIST>(irp->Tail.Overlay.DriverContext[HALVEX_CONTEXT_SCATTER_GATHER]);
  if (!sg || sg->NumberOfElements == 0 || sg->NumberOfElements > DescriptorCapacity(x)) {
    HwReleaseTransfer(x, irp);
    return STATUS_INSUFFICIENT_RESOURCES;
  }

  HalvexDmaChannel* ch = &x->DmaChannels[s->Index];
  Finished done;
  const KIRQL q = KeAcquireSpinLockRaiseToDpc(&s->QueueLock);
  // CompleteSlot refills a freed slot under the same lock, so an empty slot here means an empty
  // queue and the new request overtakes nobody.
  if (!ch->Slot[0].Request) {
    // With both slots idle the order restarts at slot 0. If slot 1 is still busy, NextSlot stays
    // at 1 and the new request in slot 0 is expected after it.
    if (!ch->Slot[1].Request) ch->NextSlot = 0;
    ProgramDescriptors(x, ch, irp, 0);
  } else if (!ch->Slot[1].Request) {
    ProgramDescriptors(x, ch, irp, 1);
  } else {
    EnqueueStreamRequest(s, irp, done);
  }
  KeReleaseSpinLock(&s->QueueLock, q);
  done.CompleteAll(x);
  return STATUS_SUCCESS;
}

BOOLEAN HalvexInterruptService(PKINTERRUPT, PVOID context) {
  auto* x = static_cast<HalvexDeviceExtension*>(context);
  // FALSE tells the system that the interrupt is not this card's. The registers are not read
  // outside D0 or without a mapped bridge.
  if (x->DevicePowerState != PowerDeviceD0 || !x->Bridge) return FALSE;
  const ULONG pending = BridgeRead(x, R::kIntStatus) & BridgeRead(x, R::kIntConfig0);
  if (!pending) return FALSE;
  if (pending & R::kIntSourceLoader) (void)BridgeRead(x, R::kLoaderInterrupt);
  if (pending & R::kIntSourceTwoWire) (void)BridgeRead(x, R::kTwiIntStatus);
  if (pending & R::kIntSourceGpio) {
    const ULONG gpio = BridgeRead(x, R::kGpioIntStatus);
    if (x->Configured && (gpio & R::kGpioFpgaIrq)) {
      // Bits are added to those already collected, because queueing a DPC that is still queued has
      // no effect and one run may serve several interrupts. The masks drop disabled channels.
      x->DownDone |= FpgaRead(x, R::kDmaDownDone) & x->DownMask;
      x->UpDone |= FpgaRead(x, R::kDmaUpDone) & x->UpMask;
      KeInsertQueueDpc(&x->Dpc, NULL, NULL);
    }
  }
  // Acknowledged after the sources were read. The read that follows forces the posted write out to
  // the card before the routine returns.
  BridgeWrite(x, R::kIntStatus, pending & ~R::kIntAckKeep);
  (void)BridgeRead(x, R::kIntStatus);
  return TRUE;
}

VOID HalvexDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* x = static_cast<HalvexDeviceExtension*>(context);
  if (!x->Interrupt) return;
  // Copying and clearing under the interrupt lock means a bit set meanwhile is neither lost nor
  // handled twice.
  const KIRQL old = KeAcquireInterruptSpinLock(x->Interrupt);
  const ULONG up = x->UpDone, down = x->DownDone;
  x->UpDone = 0;
  x->DownDone = 0;
  KeReleaseInterruptSpinLock(x->Interrupt, old);

  Finished done;
  for (ULONG stream = 0; stream < HALVEX_STREAM_COUNT; ++stream) {
    HalvexDmaChannel* ch = &x->DmaChannels[stream];
    // Each channel has two bits, one per slot: channel 2 uses bits 4 and 5, so the word is shifted
    // right by 4.
    const ULONG bits = ((ch->DeviceToHost ? up : down) >> (2 * ch->Channel)) & 3;
    if (!bits) continue;
    HalvexStream* s = &x->Streams[stream];
    KeAcquireSpinLockAtDpcLevel(&s->QueueLock);
    if (s->Running) {
      // Slots finish in the order they were programmed: NextSlot first,
      // then the other one if it holds a request.
      for (int pass = 0; pass < 2; ++pass) {
        // With NextSlot 1 and both bits set, slot 1 completes first, then slot 0. Each slot is
        // visited at most once, so one just refilled is not taken as finished on its old bit.
        if (!(bits & (1u << ch->NextSlot))) break;
        CompleteSlot(x, s, ch, ch->NextSlot, done);
        const ULONG other = ch->NextSlot ^ 1;
        if (!ch->Slot[other].Request) break;
        ch->NextSlot = other;
      }
    }
    KeReleaseSpinLockFromDpcLevel(&s->QueueLock);
  }
  done.CompleteAll(x);
}
