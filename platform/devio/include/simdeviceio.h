// Receivers on the device-I/O boundary for tests: simulated cards under the
// real Halvexx64 driver on the kernel-services stand-in, served to HalvexAPI
// as its IDeviceIo, with chain lines between cards and a bench pump that
// moves the virtual clock and services the cards' DMA channels.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deviceio.h"
#include "halvexcard.h"

struct _DRIVER_OBJECT;

namespace halvex::sim {

// An EEPROM image as the library reads it: model code, versions, serial,
// calibration word, flags; the rest 0xFF.
struct TEepromSpec {
  uint8_t Model = 6;
  uint8_t Version = 1;
  uint16_t HardwareVersion = 0x0200;
  uint16_t FirmwareVersion = 0x0305;  // the driver puts the controller's version here
  const char* Serial = "13E01001";
  uint32_t Calibration = 1000000000;
  uint8_t Flags = 0x17;
};
std::vector<uint8_t> MakeEeprom(const TEepromSpec& spec);

struct TCardSpec {
  card::CardConfig Config;
  std::vector<uint8_t> Eeprom = MakeEeprom({});
};

// One request as it reached the boundary.
struct TIssued {
  size_t Card;
  uint32_t Code;
  uint32_t InputBytes, OutputBytes;
  std::vector<uint8_t> Input;
  DWORD Thread;
};

class TSimReceivers final : public IDeviceIo {
 public:
  TSimReceivers();   // a fresh machine with the driver loaded and no card
  ~TSimReceivers() override;
  TSimReceivers(const TSimReceivers&) = delete;
  TSimReceivers& operator=(const TSimReceivers&) = delete;

  // Plugs in a card and starts its device; returns its index.
  size_t AddCard(const TCardSpec& spec);
  card::HalvexCard& Card(size_t index);
  const std::string& Path(size_t index) const;
  // Wires `from`'s outgoing chain line to `to`'s incoming one.
  void Link(size_t from, size_t to);
  // The order ListDevices reports the cards in (indices); default: added order.
  void SetListingOrder(const std::vector<size_t>& order);
  void SurpriseRemove(size_t index);

  std::vector<TIssued> Issued() const;
  void ClearIssued();
  // Requests with this code not completed yet.
  size_t Outstanding(uint32_t code) const;
  // Faults of the driver the kernel stand-in reported.
  std::vector<std::string> Violations() const;

  // --- the bench pump ---------------------------------------------------------
  // Services a DMA channel at `blocksPerSecond` of virtual time (0 stops it).
  void Service(size_t card, bool up, unsigned channel, double blocksPerSecond);
  // Runs the pump; `idleStep` is how far the clock moves per round while no
  // block is due (100-ns units).
  void StartPump(uint64_t idleStep = 1000000);
  void StopPump();

  // --- IDeviceIo -----------------------------------------------------------------
  DWORD ListDevices(std::vector<std::string>* paths) override;
  HANDLE Open(const char* path, bool overlapped) override;
  DWORD Control(HANDLE device, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                OVERLAPPED* request, uint32_t* returned) override;
  DWORD Result(HANDLE device, OVERLAPPED* request, bool wait, uint32_t* returned) override;
  void CancelThreadIo(HANDLE device) override;
  void Close(HANDLE device) override;

  struct TSlot;
  struct THandle;
  struct TRequest;

 private:
  THandle* Find(HANDLE device) const;
  void RefreshChainLines();
  void PumpLoop();

  mutable std::mutex m_;  // guards everything below but the cards' own state
  std::vector<std::unique_ptr<TSlot>> cards_;
  std::vector<std::pair<size_t, size_t>> links_;
  std::vector<size_t> order_;
  std::vector<std::unique_ptr<THandle>> handles_;
  std::map<const OVERLAPPED*, std::unique_ptr<TRequest>> requests_;
  std::vector<TIssued> issued_;
  std::vector<std::string> violations_;
  _DRIVER_OBJECT* driver_ = nullptr;

  struct TPumped {
    size_t Card;
    bool Up;
    unsigned Channel;
    uint64_t Period;   // virtual time per block
    uint64_t NextDue;  // virtual time of the next block
  };
  std::mutex pumpMutex_;  // guards pumped_
  std::vector<TPumped> pumped_;
  std::thread pump_;
  std::atomic<bool> pumpStop_{false};
  uint64_t idleStep_ = 1000000;
};

}  // namespace halvex::sim
