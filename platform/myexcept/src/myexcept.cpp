// "myExcept.dll": an empty library. The program only loads and frees it, so
// it exports nothing and its entry does nothing.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
