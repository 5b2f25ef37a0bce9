// "HalvexAPI.dll" of prepared test folders: the scripted double, reading its
// script from "apidouble.txt" beside the DLL when the DLL is loaded.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "apidouble.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(instance, path, MAX_PATH);
    std::string file(path);
    file = file.substr(0, file.find_last_of('\\') + 1) + "apidouble.txt";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    SetDoubleScript(TDoubleScript::Parse(text.str()));
  }
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL __stdcall CreateInstance(uint32_t id, void** object) {
  return DoubleCreateInstance(id, object);
}
