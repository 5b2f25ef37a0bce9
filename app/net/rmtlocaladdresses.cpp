// This host's addresses looked up off the GUI thread: gethostname and the
// forward look-up of its name on a pool thread, the answer handed back to
// the owner's window as a posted message.
#include "rmtlocaladdresses.h"

#include <winsock2.h>

#include <mutex>
#include <new>
#include <vector>

#include "myformat.h"
#include "mysocket.h"

struct TK418RMT_LocalAddresses::TShared {
  std::mutex lock;  // guards window, done and addresses
  HWND window;      // null once the owner has gone
  UINT message;
  TmyForwardLookupFunction lookup;  // read on the owner's thread, where tests set it
  bool done = false;
  std::vector<uint32_t> addresses;
};

TK418RMT_LocalAddresses::TK418RMT_LocalAddresses(HWND w, UINT m) : window(w), message(m) {}

TK418RMT_LocalAddresses::~TK418RMT_LocalAddresses() {
  if (!pending) return;
  std::lock_guard<std::mutex> hold(pending->lock);
  pending->window = nullptr;
}

void TK418RMT_LocalAddresses::Start() {
  if (pending) return;
  auto shared = std::make_shared<TShared>();
  shared->window = window;
  shared->message = message;
  shared->lookup = GetForwardLookupFunction();
  auto* context = new (std::nothrow) std::shared_ptr<TShared>(shared);
  if (!context) return;
  if (!QueueUserWorkItem(&TK418RMT_LocalAddresses::Worker, context, WT_EXECUTELONGFUNCTION)) {
    delete context;
    return;
  }
  pending = shared;
}

DWORD WINAPI TK418RMT_LocalAddresses::Worker(void* context) {
  auto* held = static_cast<std::shared_ptr<TShared>*>(context);
  TShared& shared = **held;
  std::vector<uint32_t> addresses;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) == 0) {
    char name[256] = {};
    if (gethostname(name, sizeof name) == 0) addresses = TmySocket::LookUpHostAddresses(name, shared.lookup);
    WSACleanup();
  }
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.addresses = std::move(addresses);
    shared.done = true;
    if (shared.window) PostMessageA(shared.window, shared.message, 0, 0);
  }
  delete held;
  return 0;
}

bool TK418RMT_LocalAddresses::Take() {
  if (!pending) return false;
  std::vector<uint32_t> addresses;
  {
    std::lock_guard<std::mutex> hold(pending->lock);
    if (!pending->done) return false;
    addresses = std::move(pending->addresses);
  }
  pending.reset();
  text = TmyString();
  for (uint32_t address : addresses) {
    if (text.GetLength()) text += ", ";
    text += IPAddressToStr(address, false);
  }
  known = true;
  return true;
}
