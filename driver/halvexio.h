// Register access of Halvexx64: 32-bit reads and writes in the FPGA and
// bridge windows of the device extension, with a full memory barrier after
// every write; the Flush forms read the register back to push the write out.
#pragma once

#include "halvexdevice.h"

inline volatile ULONG* HalvexRegister(PVOID base, ULONG offset) {
  return reinterpret_cast<volatile ULONG*>(reinterpret_cast<ULONG_PTR>(base) + offset);
}
inline ULONG HalvexRead(PVOID base, ULONG offset) { return READ_REGISTER_ULONG(HalvexRegister(base, offset)); }
inline VOID HalvexWrite(PVOID base, ULONG offset, ULONG value) {
  WRITE_REGISTER_ULONG(HalvexRegister(base, offset), value);
  KeMemoryBarrier();
}

inline ULONG BridgeRead(HalvexDeviceExtension* x, ULONG offset) { return HalvexRead(x->Bridge, offset); }
inline VOID BridgeWrite(HalvexDeviceExtension* x, ULONG offset, ULONG value) { HalvexWrite(x->Bridge, offset, value); }
inline VOID BridgeWriteFlush(HalvexDeviceExtension* x, ULONG offset, ULONG value) {
  HalvexWrite(x->Bridge, offset, value);
  (void)HalvexRead(x->Bridge, offset);
}
inline ULONG FpgaRead(HalvexDeviceExtension* x, ULONG offset) { return HalvexRead(x->Bar0, offset); }
inline VOID FpgaWrite(HalvexDeviceExtension* x, ULONG offset, ULONG value) { HalvexWrite(x->Bar0, offset, value); }
inline VOID FpgaWriteFlush(HalvexDeviceExtension* x, ULONG offset, ULONG value) {
  HalvexWrite(x->Bar0, offset, value);
  (void)HalvexRead(x->Bar0, offset);
}
