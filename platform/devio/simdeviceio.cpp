// The simulated machine behind the device-I/O boundary: cards on the kernel
// stand-in's bus under the real driver, handles and overlapped requests on
// its front end, Windows error numbers, chain lines and the bench pump.
#include "simdeviceio.h"

#include <windows.h>
#include <winternl.h>
#include <string.h>

#include <algorithm>
#include <chrono>

#include "HalvexIoctl.h"
#include "halvexcardbus.h"
#include "kdeviceio.h"
#include "khost.h"

extern "C" long DriverEntry(_DRIVER_OBJECT* driver, _UNICODE_STRING* registryPath);

namespace halvex::sim {

namespace {

constexpr uint8_t kPnpStart = 0x00, kPnpRemove = 0x02, kPnpSurpriseRemoval = 0x17;
constexpr long kStatusPending = 0x103;

DWORD ErrorOf(long status) {
  if (status == 0) return 0;
  return RtlNtStatusToDosError(static_cast<NTSTATUS>(status));
}

}  // namespace

// Fields of several bytes go in low byte first: firmware 0x0305 becomes 05 at offset 4 and 03 at
// offset 5. Exactly eight bytes of the serial are copied, without a terminator, so the string must
// hold at least eight characters.
std::vector<uint8_t> MakeEeprom(const TEepromSpec& s) {
  std::vector<uint8_t> e(HALVEX_EEPROM_SIZE, 0xFF);
  e[0] = s.Version;
  e[1] = s.Model;
  e[2] = uint8_t(s.HardwareVersion);
  e[3] = uint8_t(s.HardwareVersion >> 8);
  e[4] = uint8_t(s.FirmwareVersion);
  e[5] = uint8_t(s.FirmwareVersion >> 8);
  e[6] = e[7] = 0;
  memcpy(e.data() + 8, s.Serial, 8);
  for (int i = 0; i < 4; ++i) e[16 + i] = uint8_t(s.Calibration >> (8 * i));
  e[20] = s.Flags;
  for (int i = 0; i < 4; ++i) e[256 + i] = 0;  // no level tables
  return e;
}

// Held by pointer in cards_, so the card and the references to it stay put when another card is
// added. Bus is built on Card and declared after it, so it is destroyed first.
struct TSimReceivers::TSlot {
  explicit TSlot(const card::CardConfig& config) : Card(config) {}
  card::HalvexCard Card;
  std::unique_ptr<card::CardOnBus> Bus;
  _DEVICE_OBJECT* Pdo = nullptr;
  std::string Path;
  bool Removed = false;
};

struct TSimReceivers::THandle {
  ks::File* File;
  size_t Card;
  bool Overlapped;
};

struct TSimReceivers::TRequest {
  ks::Request Request;
  THandle* Handle = nullptr;
  uint32_t Code = 0;
  DWORD Thread = 0;
};

TSimReceivers::TSimReceivers() {
  ks::ResetMachine();
  ks::SetViolationHandler([this](const std::string& what) {
    std::lock_guard<std::mutex> g(m_);
    violations_.push_back(what);
  });
  long status = -1;
  driver_ = ks::LoadDriver(DriverEntry, L"Halvexx64", &status);
}

TSimReceivers::~TSimReceivers() {
  // The pump goes first because it uses the cards, then the handles, then the devices. Requests
  // are freed after the devices are gone, since a completion may still write to them until then,
  // and the violation handler, which holds this object, is taken off last.
  StopPump();
  for (auto& h : handles_) ks::CloseDevice(h->File);
  handles_.clear();
  ks::WaitInterruptsAndDpcsIdle();
  for (auto& c : cards_) {
    ks::SendPnp(c->Pdo, kPnpRemove);
    ks::DeletePhysicalDevice(c->Pdo);
    c->Bus.reset();
  }
  requests_.clear();
  if (driver_) ks::UnloadDriver(driver_);
  ks::SetViolationHandler(nullptr);
}

size_t TSimReceivers::AddCard(const TCardSpec& spec) {
  auto slot = std::make_unique<TSlot>(spec.Config);
  slot->Card.LoadEeprom(spec.Eeprom);
  const size_t index = cards_.size();
  slot->Bus = std::make_unique<card::CardOnBus>(slot->Card, 0x61 + static_cast<uint32_t>(index));
  const auto before = ks::EnumerateInterfaces(&HALVEX_INTERFACE_CLASS);
  // Each card's windows at their own bus addresses.
  ks::PciFunction function = slot->Bus->Function();
  // Sixteen megabytes apart: card 1 is moved up by 0x1000000 and card 2 by 0x2000000, so their
  // windows stay apart as long as those of one card fit in that space.
  for (ks::MemoryBar& bar : function.bars) bar.physical += uint64_t(index) << 24;
  slot->Pdo = ks::CreatePhysicalDevice(function);
  ks::AddDevice(driver_, slot->Pdo);
  ks::SendPnp(slot->Pdo, kPnpStart);
  // The new card's path is found as the one missing from the list taken before the start. If the
  // start brings up no new interface, Path stays empty.
  for (const std::wstring& link : ks::EnumerateInterfaces(&HALVEX_INTERFACE_CLASS))
    if (std::find(before.begin(), before.end(), link) == before.end()) slot->Path.assign(link.begin(), link.end());
  std::lock_guard<std::mutex> g(m_);
  cards_.push_back(std::move(slot));
  order_.push_back(index);
  return index;
}

card::HalvexCard& TSimReceivers::Card(size_t index) { return cards_[index]->Card; }
const std::string& TSimReceivers::Path(size_t index) const { return cards_[index]->Path; }

void TSimReceivers::Link(size_t from, size_t to) {
  {
    std::lock_guard<std::mutex> g(m_);
    links_.emplace_back(from, to);
  }
  RefreshChainLines();
}

void TSimReceivers::SetListingOrder(const std::vector<size_t>& order) {
  std::lock_guard<std::mutex> g(m_);
  order_ = order;
}

void TSimReceivers::SurpriseRemove(size_t index) {
  ks::SendPnp(cards_[index]->Pdo, kPnpSurpriseRemoval);
  cards_[index]->Removed = true;
}

// Carries the line levels over as they are at this moment; nothing here follows a later change by
// itself. Control therefore calls this after each request it has passed to the driver.
void TSimReceivers::RefreshChainLines() {
  std::vector<std::pair<size_t, size_t>> links;
  {
    std::lock_guard<std::mutex> g(m_);
    links = links_;
  }
  for (auto [from, to] : links) cards_[to]->Card.SetChainIn(cards_[from]->Card.ChainOut());
}

std::vector<TIssued> TSimReceivers::Issued() const {
  std::lock_guard<std::mutex> g(m_);
  return issued_;
}

void TSimReceivers::ClearIssued() {
  std::lock_guard<std::mutex> g(m_);
  issued_.clear();
}

size_t TSimReceivers::Outstanding(uint32_t code) const {
  std::lock_guard<std::mutex> g(m_);
  size_t n = 0;
  // Finished requests stay in the map until their OVERLAPPED is used again or the handle is
  // closed, so an entry here need not be an open request.
  for (auto& [ov, r] : requests_)
    if (r->Code == code && !r->Request.Done()) ++n;
  return n;
}

std::vector<std::string> TSimReceivers::Violations() const {
  std::lock_guard<std::mutex> g(m_);
  return violations_;
}

// --- IDeviceIo ------------------------------------------------------------------------

DWORD TSimReceivers::ListDevices(std::vector<std::string>* paths) {
  paths->clear();
  const auto live = ks::EnumerateInterfaces(&HALVEX_INTERFACE_CLASS);
  std::lock_guard<std::mutex> g(m_);
  // The sequence comes from order_, while the live interfaces decide who appears. A card left out
  // of SetListingOrder is not reported.
  for (size_t i : order_) {
    const std::wstring wide(cards_[i]->Path.begin(), cards_[i]->Path.end());
    if (std::find(live.begin(), live.end(), wide) != live.end()) paths->push_back(cards_[i]->Path);
  }
  return 0;
}

HANDLE TSimReceivers::Open(const char* path, bool overlapped) {
  size_t card = SIZE_MAX;
  for (size_t i = 0; i < cards_.size(); ++i)
    if (cards_[i]->Path == path) card = i;
  const std::string narrow(path);
  ks::File* file = nullptr;
  const long status =
      ks::OpenDevice(std::wstring(narrow.begin(), narrow.end()), ks::kAccessRead | ks::kAccessWrite, &file);
  if (status != 0) {
    SetLastError(ErrorOf(status));
    return INVALID_HANDLE_VALUE;
  }
  auto h = std::make_unique<THandle>(THandle{file, card, overlapped});
  HANDLE result = reinterpret_cast<HANDLE>(h.get());
  std::lock_guard<std::mutex> g(m_);
  handles_.push_back(std::move(h));
  return result;
}

// The caller must hold m_. The handle is compared and not dereferenced, so a value that matches no
// open handle yields null.
TSimReceivers::THandle* TSimReceivers::Find(HANDLE device) const {
  for (auto& h : handles_)
    if (reinterpret_cast<HANDLE>(h.get()) == device) return h.get();
  return nullptr;
}

DWORD TSimReceivers::Control(HANDLE device, uint32_t code, const void* in, uint32_t inSize, void* out,
                             uint32_t outSize, OVERLAPPED* ov, uint32_t* returned) {
  THandle* h;
  TRequest* r = nullptr;
  {
    std::lock_guard<std::mutex> g(m_);
    h = Find(device);
    if (!h) return ERROR_INVALID_HANDLE;
    TIssued issued{h->Card, code, inSize, outSize, {}, GetCurrentThreadId()};
    if (in && inSize) issued.Input.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
    issued_.push_back(std::move(issued));
    if (ov) {
      auto& slot = requests_[ov];
      if (slot && !slot->Request.Done()) return ERROR_INVALID_PARAMETER;  // an OVERLAPPED still in use
      if (!slot) slot = std::make_unique<TRequest>();
      r = slot.get();
      r->Handle = h;
      r->Code = code;
      r->Thread = GetCurrentThreadId();
    }
  }
  uint32_t got = 0;
  if (!ov) {
    const long status = ks::DeviceIoControl(h->File, code, in, inSize, out, outSize, nullptr, &got);
    RefreshChainLines();
    if (returned) *returned = got;
    return ErrorOf(status);
  }
  // The event and the status are prepared before the request is handed on, because it may complete
  // before DeviceIoControl returns; resetting the event afterwards could wipe out that
  // completion's signal.
  ResetEvent(ov->hEvent);
  ov->Internal = static_cast<ULONG_PTR>(kStatusPending);
  HANDLE event = ov->hEvent;
  r->Request.OnComplete([ov, event](long status, uint64_t information) {
    ov->Internal = static_cast<ULONG_PTR>(status);
    ov->InternalHigh = static_cast<ULONG_PTR>(information);
    SetEvent(event);  // the last touch: the owner may free the OVERLAPPED now
  });
  const long status = ks::DeviceIoControl(h->File, code, in, inSize, out, outSize, &r->Request, &got);
  RefreshChainLines();
  // The OVERLAPPED belongs to the completion from here on and may already be gone, so it is not
  // touched; the byte count comes from Result.
  if (status == kStatusPending) return ERROR_IO_PENDING;
  if (returned) *returned = got;
  return ErrorOf(status);
}

DWORD TSimReceivers::Result(HANDLE device, OVERLAPPED* ov, bool wait, uint32_t* returned) {
  TRequest* r;
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = requests_.find(ov);
    if (!Find(device) || it == requests_.end()) return ERROR_INVALID_PARAMETER;
    r = it->second.get();
  }
  if (!r->Request.Done()) {
    if (!wait) return ERROR_IO_INCOMPLETE;
    r->Request.Wait(UINT32_MAX);
  }
  if (returned) *returned = static_cast<uint32_t>(r->Request.Information());
  return ErrorOf(r->Request.Status());
}

void TSimReceivers::CancelThreadIo(HANDLE device) {
  std::vector<ks::Request*> mine;
  THandle* h;
  {
    std::lock_guard<std::mutex> g(m_);
    h = Find(device);
    if (!h) return;
    const DWORD thread = GetCurrentThreadId();
    for (auto& [ov, r] : requests_)
      if (r->Handle == h && r->Thread == thread && !r->Request.Done()) mine.push_back(&r->Request);
  }
  // Cancelled after m_ is released, from a list collected under it. As with the Windows CancelIo,
  // requests of other threads on the same handle go on.
  for (ks::Request* request : mine) ks::CancelIo(h->File, request);
}

void TSimReceivers::Close(HANDLE device) {
  std::unique_ptr<THandle> gone;
  {
    std::lock_guard<std::mutex> g(m_);
    for (auto it = handles_.begin(); it != handles_.end(); ++it)
      if (reinterpret_cast<HANDLE>(it->get()) == device) {
        gone = std::move(*it);
        handles_.erase(it);
        break;
      }
  }
  if (!gone) return;
  ks::CloseDevice(gone->File);
  std::lock_guard<std::mutex> g(m_);
  // Requests still running keep their entry, since their completion will write into it. The
  // comparison needs the address of the closed handle, which gone keeps alive until the end.
  for (auto it = requests_.begin(); it != requests_.end();)
    if (it->second->Handle == gone.get() && it->second->Request.Done()) it = requests_.erase(it);
    else ++it;
}

// --- the bench pump -------------------------------------------------------------------

void TSimReceivers::Service(size_t card, bool up, unsigned channel, double blocksPerSecond) {
  std::lock_guard<std::mutex> g(pumpMutex_);
  pumped_.erase(std::remove_if(pumped_.begin(), pumped_.end(),
                               [&](const TPumped& p) { return p.Card == card && p.Up == up && p.Channel == channel; }),
                pumped_.end());
  // A rate of zero just leaves the entry removed. The period is kept at 1 or more, since with 0
  // NextDue would stand still and the channel would be due in every round.
  if (blocksPerSecond > 0)
    pumped_.push_back({card, up, channel, std::max<uint64_t>(1, uint64_t(ks::kSecond / blocksPerSecond)), ks::Now()});
}

void TSimReceivers::StartPump(uint64_t idleStep) {
  if (pump_.joinable()) return;
  idleStep_ = idleStep;
  pumpStop_ = false;
  pump_ = std::thread([this] { PumpLoop(); });
}

void TSimReceivers::StopPump() {
  pumpStop_ = true;
  if (pump_.joinable()) pump_.join();
}

void TSimReceivers::PumpLoop() {
  while (!pumpStop_) {
    const uint64_t now = ks::Now();
    uint64_t due = now + idleStep_;  // nothing due: the clock moves one step
    bool serviced = false, waiting = false;
    {
      std::lock_guard<std::mutex> g(pumpMutex_);
      for (TPumped& p : pumped_) {
        card::HalvexCard& c = cards_[p.Card]->Card;
        if (c.Channel(p.Up, p.Channel).armedSlots == 0) {
          // No slot programmed: the host is behind; the block waits for it.
          if (p.NextDue < now) p.NextDue = now;
          waiting = true;
          continue;
        }
        // At most one block per channel and round. NextDue moves on from its old value, not from
        // now, so a late block does not lower the rate: with a period of 100, a block due at 1000
        // and served at 1030 is followed by one due at 1100.
        if (p.NextDue <= now) {
          if (c.ServiceChannel(p.Up, p.Channel, 1)) {
            p.NextDue += p.Period;
            serviced = true;
          }
        }
        // The clock goes no further than the nearest block. For a channel already behind this
        // gives now, so the clock stands and the next round serves it.
        due = std::min(due, std::max(p.NextDue, now));
      }
    }
    if (due > now) ks::RunClockFor(due - now);
    // Rounds without a block give way to the host's threads in real time: a yield when a channel
    // waits for a slot, a millisecond's sleep otherwise.
    if (!serviced) {
      if (waiting) std::this_thread::yield();
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace halvex::sim
