// The program entry: start-up over the system itself (startup.h).
#include <windows.h>

#include "startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TStartupSystem system;
  return RunStartup(&system);
}
