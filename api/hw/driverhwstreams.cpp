// TDriverHw and TDriverPci, stream side: the DDC engine configuration sent
// at each start and the overlapped request loops of the IF, DDC1, wide-band
// and output streams on the device-I/O boundary.
#include <string.h>

#include "apicore.h"
#include "ddcengine.h"
#include "deviceio.h"
#include "devicekernels.h"
#include "driverhw.h"

namespace halvex {

namespace {

// Gives each slot its buffer (none when bytes is 0) and its manual-reset
// event: 0, 14 or the event's error, with everything made so far released.
DWORD MakeStreamIo(TStreamIo* io, uint32_t count, size_t bytes) {
  for (uint32_t k = 0; k < count; ++k) {
    io[k] = TStreamIo{};
    io[k].Request.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!io[k].Request.hEvent) return GetLastError();
    if (bytes && !(io[k].Buffer = PageAlloc(bytes))) return ERROR_OUTOFMEMORY;
  }
  return 0;
}

// Queues a stream request on a slot: true when it is pending or done.
bool Queue(HANDLE device, uint32_t code, TStreamIo& io, void* data, uint32_t bytes) {
  DWORD err = DeviceIo().Control(device, code, nullptr, 0, data, bytes, &io.Request, nullptr);
  io.Pending = err == 0 || err == ERROR_IO_PENDING;
  return io.Pending;
}

// The completion of a slot's request: 0 or its error.
DWORD Complete(HANDLE device, TStreamIo& io) {
  io.Pending = false;
  return DeviceIo().Result(device, &io.Request, false, nullptr);
}

// End of every stream loop: the thread's own requests are cancelled and
// waited for, so no buffer is written after the loop returns.
void Drain(HANDLE device, TStreamIo* io, uint32_t count) {
  IDeviceIo& dio = DeviceIo();
  dio.CancelThreadIo(device);
  for (uint32_t k = 0; k < count; ++k)
    if (io[k].Pending) {
      dio.Result(device, &io[k].Request, true, nullptr);
      io[k].Pending = false;
    }
}

// Waits for the stop event or the slot's request: true when the request finished.
bool WaitFor(HANDLE stop, const TStreamIo& io) {
  HANDLE waits[2] = {stop, io.Request.hEvent};
  return WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

}  // namespace

void TDriverHw::ReleaseStreamIo(TStreamIo* io, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    if (io[k].Request.hEvent) CloseHandle(io[k].Request.hEvent);
    PageFree(io[k].Buffer);
    io[k] = TStreamIo{};
  }
}

// --- IF stream --------------------------------------------------------------------------

DWORD TDriverHw::StartIFStream(uint16_t period) {
  DWORD err = MakeStreamIo(IFIo, 2, GetIFBlockSize());
  if (!err) err = DeviceControl(IOCTL_HALVEX_START_IF, &period, 2, nullptr, 0);
  if (!err && (err = TDriver::StartIFStream(period)) != 0) DeviceControl(IOCTL_HALVEX_STOP_IF, nullptr, 0, nullptr, 0);
  if (err) ReleaseStreamIo(IFIo, 2);
  return err;
}

void TDriverHw::StopIFStream() {
  DeviceControl(IOCTL_HALVEX_STOP_IF, nullptr, 0, nullptr, 0);
  TDriver::StopIFStream();
  ReleaseStreamIo(IFIo, 2);
}

DWORD TDriverPci::RunIFStream() {
  IDeviceIo& io = DeviceIo();
  const uint32_t bytes = GetIFBlockSize();
  const HANDLE stop = IFThread.StopEvent();
  bool live = Queue(Device, IOCTL_HALVEX_READ_IF_STREAM, IFIo[0], IFIo[0].Buffer, bytes) &&
              Queue(Device, IOCTL_HALVEX_READ_IF_STREAM, IFIo[1], IFIo[1].Buffer, bytes);
  for (uint32_t i = 0; live; i ^= 1) {
    TStreamIo& slot = IFIo[i];
    if (!WaitFor(stop, slot) || Complete(Device, slot)) break;
    uint16_t peak = 0;
    DWORD err = io.Control(Device, IOCTL_HALVEX_GET_ADC_PEAK, nullptr, 0, &peak, 2, &slot.Request, nullptr);
    if (err == ERROR_IO_PENDING) err = io.Result(Device, &slot.Request, true, nullptr);
    if (err) peak = 0;
    DeliverIFBlock(static_cast<int16_t*>(slot.Buffer), peak);
    live = Queue(Device, IOCTL_HALVEX_READ_IF_STREAM, slot, slot.Buffer, bytes);
  }
  Drain(Device, IFIo, 2);
  return 0;
}

void TDriverHw::DeliverIFBlock(int16_t* block, uint16_t peak) {
  const uint32_t count = GetIFBlockSize() / 2;
  if (Inverted)
    for (uint32_t k = 1; k < count; k += 2) block[k] = static_cast<int16_t>(-static_cast<uint16_t>(block[k]));
  Owner->DeliverIFBlock(block, count, peak, ADCRate);
}

// --- DDC1 streams ------------------------------------------------------------------------

DWORD TDriverHw::StartDDC1Stream(TDriverStream* s) {
  const uint32_t index = static_cast<uint32_t>(s->Index);
  const uint32_t bits = GetDDC1BlockSize(s);
  const uint64_t bytes = DDC1RequestBytes(bits, s->SamplesPerBlock);
  // A request's length is 32 bits (and so is the 32-bit build's address space).
  if (bytes > UINT32_MAX) return ERROR_OUTOFMEMORY;
  // About half a second of data stays queued.
  uint32_t n = s->SamplesPerBlock ? (s->SampleRate / 2) / s->SamplesPerBlock : 0;
  n = n < 2 ? 2 : (n > kMaxDDC1Requests ? kMaxDDC1Requests : n);
  DWORD err = MakeStreamIo(DDC1Io[index], n, static_cast<size_t>(bytes));
  DDC1IoCount[index] = n;
  HalvexDDCStreamConfig config;
  const uint32_t byteRate = static_cast<uint32_t>(uint64_t(bits) * s->SampleRate * 2 / 8);
  if (!err && !BuildStreamConfig(index, static_cast<uint32_t>(s->DDCType), ControlMode ? HALVEX_DDC_CONTROL_MODE : 0,
                                 byteRate, DDC1FrequencyWord(s->Frequency, Reference(), Inverted != 0),
                                 DDC1PhaseWord(s->Phase), &config))
    err = ERROR_INVALID_PARAMETER;  // a type this stream's engine does not serve
  const uint32_t offset = index * HALVEX_DDC1_STREAM2_OFFSET;
  if (!err) err = DeviceControl(IOCTL_HALVEX_START_DDC1 + offset, &config, sizeof config, nullptr, 0);
  // A stream whose thread does not start is stopped again, so that the next
  // start does not find it running.
  if (!err && (err = TDriver::StartDDC1Stream(s)) != 0)
    DeviceControl(IOCTL_HALVEX_STOP_DDC1 + offset, nullptr, 0, nullptr, 0);
  if (err) {
    ReleaseStreamIo(DDC1Io[index], n);
    DDC1IoCount[index] = 0;
  }
  return err;
}

DWORD TDriverHw::ArmDDC1Stream(TDriverStream* s) {
  return DeviceControl(IOCTL_HALVEX_ARM_DDC1 + s->Index * HALVEX_DDC1_STREAM2_OFFSET, nullptr, 0, nullptr, 0);
}

void TDriverHw::StopDDC1Stream(TDriverStream* s) {
  const uint32_t index = static_cast<uint32_t>(s->Index);
  DeviceControl(IOCTL_HALVEX_STOP_DDC1 + index * HALVEX_DDC1_STREAM2_OFFSET, nullptr, 0, nullptr, 0);
  TDriver::StopDDC1Stream(s);
  ReleaseStreamIo(DDC1Io[index], DDC1IoCount[index]);
  DDC1IoCount[index] = 0;
}

DWORD TDriverHw::RunDDC1Stream(TDriverStream* s) {
  const uint32_t index = static_cast<uint32_t>(s->Index);
  const uint32_t code = IOCTL_HALVEX_READ_DDC1_STREAM + index * HALVEX_DDC1_STREAM2_OFFSET;
  const uint32_t n = DDC1IoCount[index];
  // The start made sure this fits in 32 bits.
  const uint32_t bytes = static_cast<uint32_t>(DDC1RequestBytes(GetDDC1BlockSize(s), s->SamplesPerBlock));
  TStreamIo* io = DDC1Io[index];
  bool live = true;
  for (uint32_t k = 0; live && k < n; ++k) live = Queue(Device, code, io[k], io[k].Buffer, bytes);
  SetEvent(s->StartedEvent);
  CloseHandle(s->StartedEvent);
  s->StartedEvent = nullptr;
  const HANDLE stop = s->Thread.StopEvent();
  for (uint32_t k = 0; live; k = (k + 1) % n) {
    if (!WaitFor(stop, io[k]) || Complete(Device, io[k])) break;
    DeliverDDC1Block(s, io[k].Buffer);
    live = Queue(Device, code, io[k], io[k].Buffer, bytes);
  }
  Drain(Device, io, n);
  return 0;
}

// --- wide-band offload -------------------------------------------------------------------

DWORD TDriverHw::StartWidebandStream() {
  TDriverWideband& w = Wideband;
  DWORD err = MakeStreamIo(WidebandReads, 2, size_t(w.OutputSamples) * 8);
  if (!err) err = MakeStreamIo(WidebandWrites, 2, 0);
  HalvexDDCStreamConfig config;
  if (!err) {
    BuildStreamConfig(1, kWidebandEngineType, HALVEX_DDC_CONTROL_WIDEBAND | HALVEX_DDC_CONTROL_32BIT, 0,
                      WidebandFrequencyWord(w.Frequency), 0, &config);
    err = DeviceControl(IOCTL_HALVEX_START_WIDEBAND, &config, sizeof config, nullptr, 0);
    if (!err && (err = TDriver::StartWidebandStream()) != 0)
      DeviceControl(IOCTL_HALVEX_STOP_WIDEBAND, nullptr, 0, nullptr, 0);
  }
  if (err) {
    ReleaseStreamIo(WidebandReads, 2);
    ReleaseStreamIo(WidebandWrites, 2);
  }
  return err;
}

void TDriverHw::StopWidebandStream() {
  DeviceControl(IOCTL_HALVEX_STOP_WIDEBAND, nullptr, 0, nullptr, 0);
  TDriver::StopWidebandStream();
  ReleaseStreamIo(WidebandReads, 2);
  ReleaseStreamIo(WidebandWrites, 2);
}

DWORD TDriverHw::RunWidebandStream() {
  TDriverWideband& w = Wideband;
  const uint32_t readBytes = w.OutputSamples * 8, writeBytes = w.InputSamples * 4;
  const HANDLE stop = w.Thread.StopEvent();
  bool live = Queue(Device, IOCTL_HALVEX_READ_WIDEBAND_STREAM, WidebandReads[0], WidebandReads[0].Buffer, readBytes) &&
              Queue(Device, IOCTL_HALVEX_READ_WIDEBAND_STREAM, WidebandReads[1], WidebandReads[1].Buffer, readBytes);
  // Two read slots and two write slots, each pair used alternately.
  uint32_t readDue = 0, writeNext = 0, writeDue = 0, writesPending = 0;
  while (live) {
    HANDLE waits[4];
    DWORD count = 0;
    waits[count++] = stop;
    const DWORD filled = writesPending < 2 ? count : MAXDWORD;
    if (filled != MAXDWORD) waits[count++] = w.FilledRing.Event();
    const DWORD written = writesPending > 0 ? count : MAXDWORD;
    if (written != MAXDWORD) waits[count++] = WidebandWrites[writeDue].Request.hEvent;
    const DWORD read = count;
    waits[count++] = WidebandReads[readDue].Request.hEvent;
    const DWORD which = WaitForMultipleObjects(count, waits, FALSE, INFINITE) - WAIT_OBJECT_0;
    if (which == 0 || which >= count) break;
    if (which == filled) {
      void* block = w.FilledRing.Pop();
      if (!block) continue;
      TStreamIo& slot = WidebandWrites[writeNext];
      WidebandWriteBlock[writeNext] = block;
      if (!Queue(Device, IOCTL_HALVEX_WRITE_WIDEBAND_STREAM, slot, block, writeBytes)) {
        w.FreeRing.Push(block);
        break;
      }
      writeNext ^= 1;
      ++writesPending;
    } else if (which == written) {
      TStreamIo& slot = WidebandWrites[writeDue];
      const DWORD err = Complete(Device, slot);
      w.FreeRing.Push(WidebandWriteBlock[writeDue]);
      WidebandWriteBlock[writeDue] = nullptr;
      ResetEvent(slot.Request.hEvent);
      writeDue ^= 1;
      --writesPending;
      if (err) break;
    } else if (which == read) {
      TStreamIo& slot = WidebandReads[readDue];
      if (Complete(Device, slot)) break;
      auto* samples = static_cast<float*>(slot.Buffer);
      DeviceKernels.ConvertInt32ToFloat(samples, static_cast<const int32_t*>(slot.Buffer),
                                        static_cast<int32_t>(w.OutputSamples));
      DeliverWidebandOutput(samples, w.OutputSamples);
      live = Queue(Device, IOCTL_HALVEX_READ_WIDEBAND_STREAM, slot, slot.Buffer, readBytes);
      readDue ^= 1;
    }
  }
  Drain(Device, WidebandReads, 2);
  Drain(Device, WidebandWrites, 2);
  for (void*& block : WidebandWriteBlock)
    if (block) {
      w.FreeRing.Push(block);
      block = nullptr;
    }
  return 0;
}

// --- output stream -------------------------------------------------------------------------

DWORD TDriverHw::StartOutput() {
  if (!(Info.Flags & HALVEX_DEVICE_FLAG_OUTPUT_STREAM)) return ERROR_NOT_SUPPORTED;
  const uint32_t mode = Info.HWVersion < 276 ? 1 : 2;
  return DeviceControl(IOCTL_HALVEX_START_OUTPUT, &mode, 4, nullptr, 0);
}

DWORD TDriverHw::StopOutput() { return DeviceControl(IOCTL_HALVEX_STOP_OUTPUT, nullptr, 0, nullptr, 0); }

DWORD TDriverPci::RunOutputStream(const void* samples, uint32_t count, OVERLAPPED* request) {
  return DeviceIo().Control(Device, IOCTL_HALVEX_WRITE_OUTPUT_STREAM, nullptr, 0, const_cast<void*>(samples), count * 8,
                            request, nullptr);
}

bool TDriverHw::WaitIo(OVERLAPPED* request) { return DeviceIo().Result(Device, request, true, nullptr) == 0; }

void TDriverHw::CancelIo() { DeviceIo().CancelThreadIo(Device); }

}  // namespace halvex
