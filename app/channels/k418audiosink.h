// The channel's wave outputs (sound card and virtual sound card) behind one
// small interface, so tests put a fake in place of the system's device and
// hold its blocks until they release them; and the seam that reaches the
// virtual sound card's driver.
#pragma once

#include <windows.h>

#include <cstdint>

// One wave output: PCM pushed in any chunks through a ring of fixed blocks.
class TK418AudioSink {
public:
  virtual ~TK418AudioSink() = default;
  // False when no block is free; the bytes not taken are lost.
  virtual bool Write(const void* data, unsigned bytes) = 0;
  // Blocks in the device.
  virtual int GetQueued() = 0;
  virtual unsigned GetBufferCount() = 0;
  // Drops the partly filled block and every queued one.
  virtual bool Reset() = 0;
  virtual void ResetRateMeter() = 0;
  // Bytes a second returned by the device.
  virtual double GetMeasuredRate() = 0;
};

// Makes an output as TmyWaveOut takes it (device -1: the system's default).
using TK418AudioSinkFactory = TK418AudioSink* (*)(int device, int samplesPerSecond, int channels, int bits,
                                                   unsigned bufferCount, int bufferBytes);
// Null restores the system's wave output.
void SetAudioSinkFactory(TK418AudioSinkFactory factory);
TK418AudioSink* CreateAudioSink(int device, int samplesPerSecond, int channels, int bits, unsigned bufferCount,
                                int bufferBytes);

// The virtual sound card's driver: open finds its two sub-devices (false
// when no such device interface exists; a failed open leaves an invalid
// handle), query asks one of them for the value the traces show (0 when it
// does not answer). Null members restore the system's calls.
struct TK418VscDriver {
  bool (*open)(HANDLE* first, HANDLE* second) = nullptr;
  int (*query)(HANDLE device) = nullptr;
};
void SetVscDriver(const TK418VscDriver* driver);
