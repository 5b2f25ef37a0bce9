// Resolving and starting a scheduler task's program (see k418taskprogram.h).
#include "k418taskprogram.h"

#include <vector>

namespace {

// Null until SetTaskProcessHook sets it; StartTaskProgram calls it just for a process that did
// start.
TK418TaskProcessHook gProcessHook = nullptr;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// A colon counts too, so "C:tool" is tested as written and never looked up along the search list.
bool HasFolder(const std::wstring& name) { return name.find_first_of(L"\\/:") != std::wstring::npos; }

// A dot counts only behind the last separator: in "C:\v1.2\tool" the dot is at 5 and the separator
// at 7, so the name has no extension and ".exe" may be added.
bool HasExtension(const std::wstring& name) {
  const size_t slash = name.find_last_of(L"\\/:");
  const size_t dot = name.find_last_of(L'.');
  return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

// A folder of the same name must not pass as a program.
bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system folder, the Windows folder and PATH's entries, as one list for
// SearchPathW: the current folder is never part of it.
std::wstring SearchList() {
  std::wstring list;
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, with no path in the buffer, so that folder is
  // left out.
  if (n > 0 && n < MAX_PATH) list.append(folder, n);
  n = GetWindowsDirectoryW(folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH) list.append(L";").append(folder, n);
  const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  // The size counts the closing null: 0 is a missing variable, 1 an empty one.
  if (size > 1) {
    std::vector<wchar_t> path(size);
    const DWORD got = GetEnvironmentVariableW(L"PATH", path.data(), size);
    if (got > 0 && got < size) list.append(L";").append(path.data(), got);
  }
  return list;
}

// The full path of an existing program named by name, or "".
std::wstring FindProgram(const std::wstring& name) {
  if (name.empty()) return std::wstring();
  if (HasFolder(name)) {
    if (IsFile(name)) return name;
    if (!HasExtension(name) && IsFile(name + L".exe")) return name + L".exe";
    return std::wstring();
  }
  const std::wstring list = SearchList();
  wchar_t found[MAX_PATH];
  // With the list given, SearchPathW does not use its default order. It can also return a folder,
  // hence the IsFile test after it.
  const DWORD n = SearchPathW(list.c_str(), name.c_str(), HasExtension(name) ? nullptr : L".exe", MAX_PATH, found,
                              nullptr);
  if (n == 0 || n >= MAX_PATH || !IsFile(found)) return std::wstring();
  return std::wstring(found, n);
}

std::wstring TrimLeft(const std::wstring& text, size_t from) {
  while (from < text.size() && IsBlank(text[from])) ++from;
  return from < text.size() ? text.substr(from) : std::wstring();
}

}  // namespace

void SetTaskProcessHook(TK418TaskProcessHook hook) { gProcessHook = hook; }

// On false, a quoted line leaves *program empty; the other failures leave both results untouched.
bool ResolveTaskProgram(const std::wstring& commandLine, std::wstring* program, std::wstring* arguments) {
  const std::wstring text = TrimLeft(commandLine, 0);
  if (text.empty()) return false;
  if (text[0] == L'"') {
    const size_t close = text.find(L'"', 1);
    // For "C:\My Tools\a.exe" -x in its quotes, close is 18, so 17 characters from 1 are the name.
    // Without a closing quote the whole rest is.
    const std::wstring name = text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    *program = FindProgram(name);
    *arguments = close == std::wstring::npos ? std::wstring() : TrimLeft(text, close + 1);
    return !program->empty();
  }
  // The longest candidate first: every end at a blank, and the whole text.
  for (size_t end = text.size(); end > 0; --end) {
    // In C:\My Tools\a.exe -x the ends tried are 20, 17 and 5; at 17 the file is found and "-x" is
    // left.
    if (end < text.size() && !IsBlank(text[end])) continue;
    if (IsBlank(text[end - 1])) continue;
    const std::wstring found = FindProgram(text.substr(0, end));
    if (found.empty()) continue;
    *program = found;
    *arguments = TrimLeft(text, end);
    return true;
  }
  return false;
}

bool StartTaskProgram(const char* commandLine) {
  if (!commandLine) return false;
  // The count includes the closing null: 1 is an empty line, 0 a failed conversion.
  const int units = MultiByteToWideChar(CP_ACP, 0, commandLine, -1, nullptr, 0);
  if (units <= 1) return false;
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  MultiByteToWideChar(CP_ACP, 0, commandLine, -1, wide.data(), units);
  std::wstring program, arguments;
  if (!ResolveTaskProgram(std::wstring(wide.data()), &program, &arguments)) return false;
  // Quoted, so the started program reads a path with blanks as one first argument.
  std::wstring line = L"\"" + program + L"\"";
  if (!arguments.empty()) line += L" " + arguments;
  // CreateProcessW may write into its command line, so it gets a writable copy that ends in a
  // null.
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  if (gProcessHook) gProcessHook(process, program);
  // Closing the handles does not end the program; it runs on by itself.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}
