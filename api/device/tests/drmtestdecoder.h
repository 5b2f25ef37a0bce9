// The stand-in DRM decoder installed for one test: a private temporary
// folder (TMP and TEMP point into it, so the library writes its decoding
// program there), a decoder folder with a copy of the stand-in, its script
// and its log, and the registry value that names the folder, written in
// both registry views and removed afterwards.
#pragma once

#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace halvex::drmtest {

inline std::string ExeFolder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (char* slash = strrchr(path, '\\')) slash[1] = 0;
  return path;
}

// Runs a program of the system folder and waits for it (30 s at most);
// true when it ends with exit code 0.
inline bool RunCommand(const std::string& commandLine, HANDLE* process = nullptr) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  CloseHandle(pi.hThread);
  if (process) {
    *process = pi.hProcess;
    return true;
  }
  DWORD code = 1;
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return code == 0;
}

inline void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = f.cFileName;
      if (name == "." || name == "..") continue;
      if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(folder + name + "\\");
      else DeleteFileA((folder + name).c_str());
    } while (FindNextFileA(h, &f));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

inline bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fwrite(text.data(), 1, text.size(), f);
  return fclose(f) == 0;
}

inline std::string ReadText(const std::string& path) {
  std::string text;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return text;
  char chunk[4096];
  DWORD got;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got) text.append(chunk, got);
  CloseHandle(h);
  return text;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What the stand-in logged for one DrmCdLibProcess call.
struct TCall {
  int Number = 0;
  unsigned Reset = 0, Audio = 0, Data = 0;
  int Count = 0;
  long long Sum = 0;
};

// The HalvexDRM processes this process started that still run.
inline std::vector<DWORD> DecodingProcesses() {
  std::vector<DWORD> found;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 e = {};
  e.dwSize = sizeof e;
  for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e))
    if (e.th32ParentProcessID == GetCurrentProcessId() && _stricmp(e.szExeFile, "HalvexDRM.exe") == 0)
      found.push_back(e.th32ProcessID);
  CloseHandle(snap);
  return found;
}

class TDecoderInstall {
 public:
  // Folders below the machine's temporary folder, named after the test.
  explicit TDecoderInstall(const std::string& name) {
    char temp[MAX_PATH];
    savedTmp_ = Variable("TMP");
    savedTemp_ = Variable("TEMP");
    GetTempPathA(MAX_PATH, temp);
    Root = std::string(temp) + "halvexdrm-" + std::to_string(GetCurrentProcessId()) + "-" + name + "\\";
    RemoveTree(Root);
    Temp = Root + "temp\\";
    Decoder = Root + "decoder\\";
    CreateDirectoryA(Root.c_str(), nullptr);
    CreateDirectoryA(Temp.c_str(), nullptr);
    CreateDirectoryA(Decoder.c_str(), nullptr);
    SetEnvironmentVariableA("TMP", Temp.c_str());
    SetEnvironmentVariableA("TEMP", Temp.c_str());
  }
  ~TDecoderInstall() {
    Unregister();
    SetEnvironmentVariableA("TMP", savedTmp_.empty() ? nullptr : savedTmp_.c_str());
    SetEnvironmentVariableA("TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
    RemoveTree(Root);
  }
  TDecoderInstall(const TDecoderInstall&) = delete;
  TDecoderInstall& operator=(const TDecoderInstall&) = delete;

  // The stand-in (or its build without DrmCdLibStrError) with its script;
  // `viewers` installs the three viewer programs data services need.
  bool Install(const std::string& script, bool withoutExport = false, bool viewers = false) const {
    const std::string from = ExeFolder() + (withoutExport ? "drmcdlib-noexport" : "drmcdlib") + "\\drmcdlib.dll";
    if (!CopyFileA(from.c_str(), (Decoder + "drmcdlib.dll").c_str(), FALSE)) return false;
    if (viewers) {
      CreateDirectoryA((Decoder + "Viewers").c_str(), nullptr);
      for (const char* v : {"mdvslide.exe", "mdvtext.exe", "mdvweb.exe"})
        if (!WriteText(Decoder + "Viewers\\" + v, "viewer")) return false;
    }
    return WriteText(Decoder + "drmcdlib.script", script);
  }

  // Written in-process: a "reg add" program per view made each test wait
  // on two process starts, which a loaded machine can stretch past the
  // limit of the wait, and the registration then failed.
  bool Register() {
    const std::string folder = Decoder.substr(0, Decoder.size() - 1);
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      HKEY key;
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quellant\\Mondeck", 0, nullptr, 0, KEY_SET_VALUE | view,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
      registered_ = true;  // what was made goes again, even if the value fails
      const LSTATUS r = RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                       static_cast<DWORD>(folder.size() + 1));
      RegCloseKey(key);
      if (r != ERROR_SUCCESS) return false;
    }
    return true;
  }

  void Unregister() {
    if (!registered_) return;
    // The maker's key goes too when nothing else is below it.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quellant\\Mondeck", view, 0);
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quellant", view, 0);
    }
    registered_ = false;
  }

  std::string ProgramFolder() const { return Temp + "HalvexAPI\\"; }
  std::string ProgramFile() const { return ProgramFolder() + "HalvexDRM.exe"; }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    const std::string text = ReadText(Decoder + "drmcdlib.log");
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return lines;
  }

  std::vector<TCall> Calls() const {
    std::vector<TCall> calls;
    for (const std::string& line : Log()) {
      TCall c;
      if (sscanf(line.c_str(), "call %d reset %u audio %u data %u count %d sum %lld", &c.Number, &c.Reset, &c.Audio,
                 &c.Data, &c.Count, &c.Sum) == 6)
        calls.push_back(c);
    }
    return calls;
  }

  std::string Root, Temp, Decoder;

 private:
  static std::string Variable(const char* name) {
    char value[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA(name, value, MAX_PATH);
    return n && n < MAX_PATH ? std::string(value) : std::string();
  }
  std::string savedTmp_, savedTemp_;
  bool registered_ = false;
};

}  // namespace halvex::drmtest
