// Stream queues and DMA channels of Halvexx64: the six streams, their two
// hardware slots with descriptor buffers, the interrupt service routine and
// the DPC that completes finished blocks. Embedded in HalvexDeviceExtension.
#pragma once

#include "kservices.h"

struct HalvexDeviceExtension;

// The six streams, fixed: device to host channels 0-3, host to device 0-1.
enum HalvexStreamIndex : ULONG {
  HALVEX_STREAM_IF = 0,
  HALVEX_STREAM_DDC1_FIRST = 1,
  HALVEX_STREAM_DDC1_SECOND = 2,
  HALVEX_STREAM_WIDEBAND_READ = 3,
  HALVEX_STREAM_WIDEBAND_WRITE = 4,
  HALVEX_STREAM_OUTPUT = 5,
  HALVEX_STREAM_COUNT = 6,
};

// Driver context slots of a stream request: the dispatcher records the
// extension and the stream; the transfer keeps its scatter/gather list.
enum HalvexRequestContext : ULONG {
  HALVEX_CONTEXT_EXTENSION = 0,
  HALVEX_CONTEXT_STREAM = 1,
  HALVEX_CONTEXT_SCATTER_GATHER = 2,
};

struct HalvexStream {
  ULONG Index;                // 0-5
  UCHAR DeviceToHost;         // 1 for streams 0-3
  UCHAR volatile Running;     // accepts requests; written under QueueLock
  ULONG BlockBytes;           // field 0 of the start request (DDC1 and wide-band)
  ERESOURCE ShareLock;        // shared: request dispatch; exclusive: StopStream
  LIST_ENTRY Queue;           // requests waiting for a slot, through Tail.Overlay.ListEntry
  KSPIN_LOCK QueueLock;       // guards Queue and the stream's HalvexDmaChannel
};

struct HalvexDmaSlot {
  PIRP Request;                   // being transferred, or NULL
  PHYSICAL_ADDRESS BusAddress;    // of the descriptor buffer
  PVOID Buffer;                   // its virtual address (NULL: not allocated)
};

struct HalvexDmaChannel {
  UCHAR DeviceToHost;
  ULONG Channel;          // within its direction
  HalvexDmaSlot Slot[2];
  ULONG NextSlot;         // the slot whose completion is expected first
};

// Part of AddDevice and removal: index, direction, empty queue, locks.
VOID HalvexInitializeStream(HalvexStream* stream, ULONG index);
VOID HalvexDeleteStream(HalvexStream* stream);
// Direction and channel number of stream `index`'s DMA channel.
VOID HalvexInitializeDmaChannel(HalvexDmaChannel* channel, ULONG index);

// Stream start and stop, for the unit operations. Both at passive level
// under the device mutex.
NTSTATUS StartStream(HalvexDeviceExtension* ext, ULONG stream);
VOID StopStream(HalvexDeviceExtension* ext, ULONG stream);
// Returns the request's scatter/gather list, then completes it.
VOID CompleteStreamRequest(HalvexDeviceExtension* ext, PIRP irp, NTSTATUS status, ULONG_PTR information);

// Table operations (entries 14 and 15 of HalvexHardwareOps).
VOID HwReleaseTransfer(HalvexDeviceExtension* ext, PIRP irp);
NTSTATUS HwStartTransfer(HalvexDeviceExtension* ext, HalvexStream* stream, PIRP irp);

// Channel interrupt masks, under the interrupt spin lock.
VOID EnableChannelInterrupt(HalvexDeviceExtension* ext, ULONG stream);
VOID DisableChannelInterrupt(HalvexDeviceExtension* ext, ULONG stream);

// The interrupt service routine (context: the extension) and the DPC.
KSERVICE_ROUTINE HalvexInterruptService;
KDEFERRED_ROUTINE HalvexDpc;
