// System information: processor, memory, Windows version, drives, special
// folders, exception names, modules, threads, code addresses, monitor work
// areas, system error texts, and a few numeric helpers of the class library.
#pragma once

#include <windows.h>
#include <cstdint>

#include "mystring.h"

class TmyList;
class TmyDwordList;
class TmyStringList;

// Windows version codes of GetWindowsVersionCode / GetWindowsVersionName.
enum : int {
  kWinVer95 = 0, kWinVer98 = 1, kWinVerMe = 2, kWinVerNT4 = 3, kWinVer2000 = 4,
  kWinVerXP = 5, kWinVerVista = 6, kWinVer2003 = 7, kWinVer7 = 8,
  kWinVer2008 = 9, kWinVer2008R2 = 10, kWinVer8 = 11, kWinVer2012 = 12,
  kWinVer81 = 13, kWinVer2012R2 = 14, kWinVer10 = 15, kWinVerServerTP = 16,
};

// --- used by the program --------------------------------------------------
HMODULE GetKernel32Handle();
// With null the running system's version is asked (GetVersionExA).
int GetWindowsVersionCode(OSVERSIONINFOEXA* info = nullptr);
int GetFullScreenWidth();
int GetFullScreenHeight();
uint64_t GetDriveFreeSpace(char drive);
// A CSIDL folder id; the folder is created when it is missing. Empty on failure.
TmyString GetSpecialFolderPath(int folder);
int GetWorkAreaBottom(int x, int y);
int GetWorkAreaTop(int x, int y);
int GetWorkAreaLeft(int x, int y);
int GetWorkAreaRight(int x, int y);
// Rounds half away from zero to `digits` significant decimal digits.
int64_t RoundToSignificantDigits(int64_t value, int digits);
// Smallest up factor below upLimit with down = floor(in*up/out) (at least 1)
// whose ratio error is below the tolerance, doubling the tolerance after
// each pass that finds none. Returns the relative error.
double FindResampleRatio(double inRate, double outRate, unsigned* up,
                         unsigned* down, unsigned upLimit, double tolerance);
// The system's message text for an error code (-1: GetLastError), trimmed.
TmyString GetErrorText(int code);
// "module\t0xBASE+0xOFFSET[\texport[+0xREST]]"; empty outside every module.
TmyString DescribeAddress(const void* address, bool fullPath);
// Follows a chain of saved EBP frame pointers.
void WalkStack(const void* framePointer, TmyList* frames, TmyList* returnAddresses);
int ListProcessThreads(TmyDwordList* ids);

// --- without a caller in the program ---------------------------------------
TmyString GetCpuVendor();
TmyString GetCpuBrand();
uint64_t MeasureCpuClock(uint64_t unit, int milliseconds);
TmyString GetCpuName(TmyString vendor, int family, int revision);
uint64_t GetAvailablePhysicalMemory();
uint64_t GetTotalPhysicalMemory();
uint64_t GetUsedPageFile();
uint64_t GetTotalVirtualMemory();
TmyString GetWindowsVersionName(OSVERSIONINFOEXA* info = nullptr);
BOOL IsWow64();
DWORD GetNativePageSize();
BOOL SetWow64FsRedirection(bool enable);
TmyString GetDriveLetters();
uint64_t GetDriveTotalSize(char drive);
UINT GetDriveTypeName(char drive, TmyString* name);
TmyString GetExceptionName(DWORD code);
TmyString GetWindowsDirectoryPath();
TmyString GetSystemDirectoryPath();
TmyString GetEnvironmentString(TmyString name);
TmyString GetModulePath(HMODULE module);
// Region size of the memory holding the address; 0 when it belongs to no
// allocation. base, offset and path may be null.
SIZE_T GetModuleOfAddress(const void* address, void** base, DWORD* offset, TmyString* path);
// Name of the export at or below *offset (a module-relative address); the
// offset is reduced by the export's address when one is found.
TmyString FindExportByAddress(const IMAGE_NT_HEADERS* header, const void* moduleBase,
                              DWORD* offset, bool loaded);
bool ListExports(const void* moduleBase, TmyStringList* names, TmyList* addresses);
const IMAGE_NT_HEADERS* MapImageFile(TmyString fileName, HANDLE* file, HANDLE* mapping, void** view);
void UnmapImageFile(HANDLE file, HANDLE mapping, void* view);
void ListModules(TmyStringList* list);
HANDLE StartThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD creationFlags);
// count: a multiple of 8, at least 8.
void ConvertInt32ToInt16(short* out, const int* in, unsigned count);
// bytes: a multiple of 32, at least 32.
void CopyBlocks32(void* out, const void* in, unsigned bytes);
void ScaleFloatToInt32(int* out, const float* in, int count, float scale);
void ScaleFloatToInt16(short* out, const float* in, int count, float scale);
void ScaleInt32ToFloat(float* out, const int* in, int count, float scale);
void ScaleInt16ToFloat(float* out, const short* in, int count, float scale);
