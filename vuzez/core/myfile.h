// Files (TmyFile: one Windows file handle with 64-bit size and position),
// file-system functions (tests, folder trees, listings, version resources)
// and the folder, open and save dialogs of the program.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <cstdint>
#include <string>

#include "myobject.h"
#include "mystring.h"
#include "mywstring.h"

class TmyList;
class TmyStringList;

class TmyFile : public TmyObject {
public:
  // The four numbers are CreateFileA's. A request without GENERIC_WRITE and
  // with OPEN_ALWAYS opens an existing file only. On failure the handle is
  // null (not INVALID_HANDLE_VALUE) and the trace says "File not opened".
  TmyFile(TmyString name, unsigned access, unsigned creation, unsigned share, unsigned flagsAndAttributes);
  ~TmyFile() override;

  virtual uint64_t GetSize();
  virtual uint64_t GetPosition();
  virtual bool Seek(uint64_t position);
  // Bytes moved, 0 on failure (a read at the end of the file also gives 0).
  virtual int Write(const void* data, int bytes);
  virtual int Read(void* data, int bytes);

  HANDLE GetHandle() const { return handle; }
  const TmyString& GetName() const { return name; }

protected:
  HANDLE handle;  // null when opening failed
  TmyString name;
};

// A whole file written beside its target (under a name of its own: the
// target's name + ".~", eight hex digits and ".tmp") and moved into the
// target's place only when every byte was written: a failed or cut save
// leaves the old file as it was and no partial or empty new file, and a
// read-only target is not replaced. Every writer of a whole file goes
// through this one class.
// Replacements of one target take turns, across threads and instances of
// the program (two instances share one data folder and save its files as
// they end): each holds the target's turn from its start to its commit or
// its end, so they never meet in the file beside the target or in the move,
// and the later one's bytes stand.
class TmyFileReplacement {
public:
  // Creates the file beside the target. With keepOld, the target's present
  // bytes are copied in first, so that what is written appends to them.
  explicit TmyFileReplacement(const TmyString& target, bool keepOld = false);
  explicit TmyFileReplacement(const TmyWString& target, bool keepOld = false);
  // The same, waiting at most turnWaitMs for the target's turn (0: only a
  // turn that is free now); TurnRefused tells a turn not given from the
  // other failures.
  TmyFileReplacement(const TmyWString& target, bool keepOld, unsigned turnWaitMs);
  // An uncommitted file is removed; the target stays as it was.
  ~TmyFileReplacement();
  TmyFileReplacement(const TmyFileReplacement&) = delete;
  TmyFileReplacement& operator=(const TmyFileReplacement&) = delete;

  // False once any write has failed (nothing more is written then).
  bool Write(const void* data, unsigned bytes);
  // For a writer that writes the file by its name: the handle is closed and
  // the writer fills the file itself before Commit.
  std::wstring ReleaseForWriter();
  // Flushes (also what a writer filled by its name), closes and moves the
  // file into the target's place. False when anything failed or the target
  // is read-only: the target is then untouched and the new file gone.
  bool Commit();

  bool TurnRefused() const { return turnRefused; }

private:
  void Open(bool keepOld, unsigned turnWaitMs);
  void EndTurn();
  std::wstring target, temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE turn = nullptr;  // the target's named mutex, owned while not null
  bool ok = false, released = false, turnRefused = false;
};

// The whole file at once through a TmyFileReplacement.
bool ReplaceFileContents(const TmyString& target, const void* data, size_t bytes);

// The whole file at once, without keeping the calling thread (the window's)
// waiting for the target's turn. With the turn free and no earlier save of
// the target still waiting, the file is replaced at once: Saved or Failed.
// While another save (another instance of the program) holds the turn, the
// bytes wait for it on a worker thread: Queued. A later save of the target
// that comes while they wait takes their place, its bytes being the newer
// ones; a queued save that in the end fails (its turn not given in time, a
// write or the move failed) posts message to notify, when notify is given.
enum class TmySaveResult { Saved, Failed, Queued };
TmySaveResult ReplaceFileContentsInTurn(const TmyString& target, const void* data, size_t bytes, HWND notify,
                                        UINT message);
// Returns once every queued save has ended: the program's end waits here,
// so that the last change reaches its file.
void FinishQueuedSaves();

// Appends the bytes at the end of an open file in one piece. A write that
// fails or falls short (a full disk) is taken back: the file then ends
// where it ended before, and the result is false.
bool AppendWhole(HANDLE file, const void* data, DWORD bytes);

// Every write of a TmyFileReplacement and of AppendWhole passes here, so a
// test can make a disk fill up or a write fall short; null restores
// WriteFile.
using TmyFileWriteSeam = BOOL (*)(HANDLE file, const void* data, DWORD bytes, DWORD* written);
void SetFileWriteSeam(TmyFileWriteSeam seam);
// Every flush of a TmyFileReplacement before its move passes here; null
// restores FlushFileBuffers.
using TmyFileFlushSeam = BOOL (*)(HANDLE file);
void SetFileFlushSeam(TmyFileFlushSeam seam);

bool FileExists(TmyString path, WIN32_FIND_DATAA* data = nullptr);
// True for the empty path; one trailing backslash is ignored.
bool FolderExists(TmyString path, WIN32_FIND_DATAA* data = nullptr);
// Creates every missing level; returns FolderExists of the path.
bool CreateFolderTree(TmyString path);
uint64_t GetFileLength(TmyString path);
// Appends the folder's entries (names beginning with "." skipped) to the two
// lists; false when the folder cannot be searched.
bool ListFolder(TmyString folder, TmyStringList* folders, TmyStringList* files, bool withPath, bool sorted);
// Appends a heap copy (new WIN32_FIND_DATAA) of every entry not beginning
// with "."; the copies belong to the list's owner.
bool ListFolderEntries(TmyString folder, TmyList* entries);
// Full paths of every file below the folder, depth first in listing order.
// Junctions and symbolic links to folders are listed as nothing and never
// followed, so the walk stays inside the tree.
void ListFilesInTree(TmyString folder, TmyStringList* files, bool sorted);
// Deletes the folder with its contents; true when it no longer exists. A
// junction or symbolic link inside is removed as a link, its target kept.
bool DeleteFolderTree(TmyString folder);
TmyString GetCurrentFolder();
// (most significant file-version word << 32) | least significant; 0 without
// a version resource.
uint64_t GetFileVersion(TmyString fileName);
// "major.minor.release.build"; short form "major.minorrelease"; "" without
// a version.
TmyString GetFileVersionString(TmyString fileName, bool shortForm);

// --- dialogs -------------------------------------------------------------------
// The filter is the system's list of NUL-terminated description/pattern pairs
// ended by an empty string. All dialogs return "" on cancel or failure.
TmyString BrowseForFolder(HWND owner, TmyString initialFolder, unsigned flags, TmyString title);
TmyString OpenFileDialog(HWND owner, const char* filter, TmyString initialFile, TmyString title,
                         TmyString defaultExt, unsigned flags);
TmyString SaveFileDialog(HWND owner, const char* filter, TmyString initialFile, TmyString title,
                         TmyString defaultExt, unsigned flags);

// The pieces of the open and save dialogs, apart from the modal system call.
// Appends the lower-case extension of every pattern of the filter, in order
// ("*.csc" gives csc, "*.a;*.b" gives b, "*.*" gives *).
void GetFilterExtensions(const char* filter, TmyStringList* extensions);
// The 1-based filter index whose extension is the initial file's (the last
// such pair wins), else 1.
int GetFilterIndexFor(TmyStringList* extensions, TmyString initialFile);
// The name the dialog returns for what the user chose: a name without an
// extension under a filter with a concrete extension gets "." and that
// extension; under the all-files filter, or a filter without an extension,
// it stays as chosen (never "name.*" or "name.").
TmyString CompleteDialogFileName(TmyString chosen, TmyString filterExtension);

// The modal system calls go through these hooks, so a test answers them
// instead of a person. Null restores the system dialogs.
using TmyFileDialogHook = BOOL (*)(OPENFILENAMEA* record, bool saving);
using TmyBrowseFolderHook = TmyString (*)(HWND owner, TmyString initialFolder, unsigned flags, TmyString title);
void SetFileDialogHook(TmyFileDialogHook hook);
void SetBrowseFolderHook(TmyBrowseFolderHook hook);
