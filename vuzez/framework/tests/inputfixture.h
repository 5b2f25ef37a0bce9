// The input seam as the widget tests drive it: a tick count, local time, key state and
// cursor position that the test sets, and control timers that never tick by
// themselves (each start is recorded with its period; the test ticks the
// control through DoOnTimer with the id). One fixture at a time; the
// destructor gives the system's functions back.
#pragma once

#include <windows.h>

#include <map>

#include "mycontrol.h"
#include "myinput.h"

class TInputFixture {
public:
  struct Timer {
    TmyControl* control;
    int milliseconds;
  };

  TInputFixture() {
    current = this;
    TmyInputSeam seam = {};
    seam.tickCount = [] { return current->ticks; };
    seam.asyncKeyState = [](int key) -> SHORT { return current->keys.count(key) ? static_cast<SHORT>(0x8000) : 0; };
    seam.cursorPos = [](POINT* p) {
      *p = current->cursor;
      return TRUE;
    };
    seam.setCursorPos = [](int x, int y) {
      current->cursor = {x, y};
      ++current->cursorSets;
      return TRUE;
    };
    seam.startTimer = [](TmyControl* control, int ms) {
      const int id = current->nextTimer++;
      current->running[id] = {control, ms};
      ++current->timerStarts;
      return id;
    };
    seam.stopTimer = [](TmyControl*, int id) { current->running.erase(id); };
    seam.localTime = [](SYSTEMTIME* out) {
      if (current->today.wYear) *out = current->today;
      else GetLocalTime(out);
    };
    SetInputSeam(&seam);
  }
  ~TInputFixture() {
    SetInputSeam(nullptr);
    current = nullptr;
  }
  TInputFixture(const TInputFixture&) = delete;
  TInputFixture& operator=(const TInputFixture&) = delete;

  void PressKey(int key) { keys[key] = 1; }
  void ReleaseKey(int key) { keys.erase(key); }
  bool IsRunning(int id) const { return running.count(id) != 0; }
  // The period of a running timer, 0 for one that does not run.
  int PeriodOf(int id) const {
    auto it = running.find(id);
    return it == running.end() ? 0 : it->second.milliseconds;
  }
  int RunningCount() const { return static_cast<int>(running.size()); }
  // One tick of a running timer, as the system would deliver it.
  void Tick(int id) {
    auto it = running.find(id);
    if (it != running.end()) it->second.control->DoOnTimer(id);
  }

  DWORD ticks = 1000;
  // The local time the seam gives; a year of 0 gives the system's.
  SYSTEMTIME today = {};
  POINT cursor = {-10000, -10000};
  int cursorSets = 0;
  int timerStarts = 0;
  std::map<int, int> keys;
  std::map<int, Timer> running;

private:
  static inline TInputFixture* current = nullptr;
  int nextTimer = 7001;
};
