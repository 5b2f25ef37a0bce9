// Threads of the stand-in that nobody joins (system threads, the DPC and
// interrupt threads, close workers).
#pragma once

#include <functional>

namespace ks::detail {

// Runs `body` on a new thread of its own and lets it go; false (and `body`
// never runs) when no thread can be made.
//
// Not std::thread(...).detach(): with this tool chain's thread library a
// detach that comes before the new thread has read its start record can
// free that record, and the thread then starts on a null or stale argument
// (a read of address 0 in the run-time's thread entry, seen under load).
bool StartDetachedThread(std::function<void()> body);

// The same for threads the machine cannot do without: ends the process with
// a message when none can be made.
void StartDetachedThreadOrDie(std::function<void()> body, const char* what);

}  // namespace ks::detail
