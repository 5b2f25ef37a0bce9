// Files the program could not read completely: set aside and reported (see
// keptfiles.h).
#include "keptfiles.h"

#include <windows.h>

#include "texttable.h"

namespace {

constexpr unsigned kKeptText = 607;
// Names tried before giving up; each one is a file a user has not removed.
constexpr int kMaxAsideNames = 100;

}  // namespace

TmyString SetFileAside(const TmyString& path) {
  const int slash = path.FindLastChar('\\', ~0u);
  const int dot = path.FindLastChar('.', ~0u);
  const unsigned stem = dot > slash ? static_cast<unsigned>(dot) : path.GetLength();
  const TmyString base = path.SubString(0, stem), extension = path.SubString(stem, path.GetLength() - stem);
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    TmyString number;
    if (n > 1) number.Format(" %d", n);
    const TmyString aside = base + " (damaged" + number + ")" + extension;
    // Without MOVEFILE_REPLACE_EXISTING: a name in use is never replaced.
    if (MoveFileExA(path.GetText(), aside.GetText(), 0)) return aside;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  return TmyString();
}

TmyString FileKeptText(const TmyString& path, const TmyString& keptAs) {
  return path + "\r\n\r\n" + TableText(kKeptText) + "\r\n" + keptAs;
}
