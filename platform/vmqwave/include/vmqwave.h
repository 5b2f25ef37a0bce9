// vmqwave.h: the public face of the maker's wave library "vmqwave.dll",
// which the program loads by name to write and play its recordings: the
// object ids of CreateInstance, the open flags, the format word, metadata
// items, notification codes, the records passed across, and the five
// interfaces. Both the program and the library include this header and
// nothing else of each other.
//
// Interfaces are tables of virtual operations called by slot number, so the
// order below is the binary contract; the slot number stands in a comment.
// Objects are reference counted (slot 0 adds a reference, slot 1 drops one
// and destroys the object at zero); the creator holds the first one.
// Operations that can fail return non-zero for success and zero for failure,
// with the reason in the thread's last-error code (0 on success).
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#define VMQWAVE_CALL __stdcall

// --- object ids of CreateInstance -------------------------------------------------
enum : uint32_t {
  VMQWAVE_ID_WRITER = 0x7601,     // IVmqWaveFileWriter
  VMQWAVE_ID_FILE_INFO = 0x7602,  // IVmqWaveFileInfo, the probe
  VMQWAVE_ID_PLAYER = 0x7603,     // IVmqWavePlayer
};

// --- open flags (IVmqWaveFileWriter::Open) ----------------------------------------
// Without either format bit the file is the container of ".rxw" recordings.
enum : uint32_t {
  VMQ_OPEN_WWV = 0x01,        // the container, as used for ".wwv" audio recordings
  VMQ_OPEN_PLAIN = 0x02,      // a plain RIFF wave file (".wav", ".ddc")
  VMQ_OPEN_OVERWRITE = 0x04,  // an existing file is replaced
  VMQ_OPEN_ASK = 0x08,        // an existing file: notification 11 asks
  VMQ_OPEN_INCREMENT = 0x10,  // an existing file: the first free "<name>_<n>" instead
  VMQ_OPEN_SPLIT = 0x20,      // parts of at most the split size
  VMQ_OPEN_STORE_FDT = 0x80,  // store the frequency (item 1) and the time stamps
};

// --- the format word (IVmqWaveFileWriter::SetFormat, VmqWaveInfo) --------------------
// bits 2-5 kind, bits 6-11 sample width, bits 12-41 sample rate in Hz.
enum : uint32_t { VMQ_KIND_AUDIO = 1, VMQ_KIND_DDC = 2 };
inline uint64_t VmqFormatWord(uint32_t kind, uint32_t bits, uint32_t rate) {
  return (uint64_t(kind & 0xF) << 2) | (uint64_t(bits & 0x3F) << 6) | (uint64_t(rate & 0x3FFFFFFF) << 12);
}
inline uint32_t VmqFormatKind(uint64_t word) { return uint32_t(word >> 2) & 0xF; }
inline uint32_t VmqFormatBits(uint64_t word) { return uint32_t(word >> 6) & 0x3F; }
inline uint32_t VmqFormatRate(uint64_t word) { return uint32_t(word >> 12) & 0x3FFFFFFF; }

// SetFormat's first argument, the stream class, is stored with the
// recording and read back in VmqWaveInfo::Class; the format code says how
// many values make one point.
enum : uint8_t { VMQ_CLASS_AUDIO = 0, VMQ_CLASS_DDC = 2 };
enum : uint32_t {
  VMQ_CODE_MONO = 75,  // one value per point (audio)
  VMQ_CODE_IQ = 55,    // an I/Q pair per point (DDC)
};

// --- metadata items (SetMetadata, GetMetadata) ------------------------------------
// Any item number below VMQ_MAX_ITEMS of up to VMQ_MAX_ITEM_SIZE bytes is
// kept; these are the ones with a meaning.
enum : int32_t {
  VMQ_ITEM_TIME = 0,        // 8 bytes: file time (UTC) of the current sample; from the time stamps
  VMQ_ITEM_FREQUENCY = 1,   // 8 bytes: frequency, Hz
  VMQ_ITEM_CORRECTION = 2,  // 128 bytes: level-correction curve
};
enum : uint32_t { VMQ_MAX_ITEMS = 16, VMQ_MAX_ITEM_SIZE = 256 };

// --- notification codes ------------------------------------------------------------
enum : int32_t {
  VMQ_NOTIFY_ERROR = 1,            // writer: p1 the error code, p2 the part number
  VMQ_NOTIFY_END = 3,              // player: playback ended (end of material or Stop)
  VMQ_NOTIFY_FILE_NAME = 8,        // p1: the wide name of the file that now starts
  VMQ_NOTIFY_SIZES = 10,           // writer: p1 uint64* data bytes, p2 uint64* time in 100 ns
  VMQ_NOTIFY_FILE_EXISTS = 11,     // writer: p1 the wide name; answer in its first 4 bytes, 1 overwrite
  VMQ_NOTIFY_BUFFER_STATE = 15,    // writer: GetBufferState changed
  VMQ_NOTIFY_FORMAT = 16,          // player: p1 VmqWaveInfo*, p2 VmqSampleType* to fill in
  VMQ_NOTIFY_METADATA = 17,        // player: p1 flags (VMQ_META_*)
};

// IVmqWavePlayer::Read flags and notification 17 flags.
enum : uint32_t {
  VMQ_READ_TIME_CHANGED = 0x01,       // item 0 differs from the last Read's
  VMQ_READ_FREQUENCY_CHANGED = 0x02,  // item 1 differs from the last Read's
  VMQ_META_CORRECTION_CHANGED = 0x04,  // item 2 changed (notification 17)
};

// IVmqWaveFileWriter::SetOption bits.
enum : uint32_t { VMQ_OPTION_SIZE_REPORTS = 0x01 };  // notification 10 after every block, not only at Close

#pragma pack(push, 1)
// The sample type of one value: SetFormat's description and what the
// player shall deliver (notification 16).
struct VmqSampleType {
  uint8_t FloatSamples;    // 1: IEEE float
  uint16_t BitsPerSample;  // 16 or 32 (floats: 32)
};
static_assert(sizeof(VmqSampleType) == 3);

// What the probe tells of one recording (one file of a set).
struct VmqWaveInfo {
  uint8_t Class;           // stream class given to SetFormat
  uint64_t FormatWord;     // as given to SetFormat
  uint8_t FormatCode;      // 75 or 55
  uint8_t Channels;        // values per point: 1 or 2
  VmqSampleType Sample;    // the stored sample type
  uint32_t SampleRate;     // points per second
  uint8_t Plain;           // 1: plain RIFF file, 0: container
  uint16_t Reserved;
  uint64_t Points;         // points stored
  uint64_t Length;         // 100-ns units
  uint64_t StartTime;      // file time of the first point, 0 when not stored
  uint32_t Part;           // 1 for the file named, 2, 3, ... for its split parts
  wchar_t Path[MAX_PATH];
};
static_assert(offsetof(VmqWaveInfo, FormatWord) == 1);
static_assert(offsetof(VmqWaveInfo, Points) == 21);
static_assert(offsetof(VmqWaveInfo, Length) == 29);
static_assert(offsetof(VmqWaveInfo, Path) == 49);
static_assert(sizeof(VmqWaveInfo) == 49 + 2 * MAX_PATH);
#pragma pack(pop)

class IVmqWaveFileWriter;
class IVmqWavePlayer;

// Implemented by the writer's owner. Called on the writer's own thread.
class IVmqWaveFileWriterCallback {
 protected:
  ~IVmqWaveFileWriterCallback() = default;

 public:
  /* 0 */ virtual void Notify(IVmqWaveFileWriter* writer, int32_t code, void* p1, void* p2) = 0;
};

// Implemented by the player's owner. Called on the player's own thread;
// p1 is a value or (codes 8 and 16) a pointer.
class IVmqWavePlayerCallback {
 protected:
  ~IVmqWavePlayerCallback() = default;

 public:
  /* 0 */ virtual void Notify(IVmqWavePlayer* player, int32_t code, uintptr_t p1, void* p2) = 0;
};

// Writes a stream to files. Write queues the block; the writer's thread
// writes it and sends the notifications. While no file is open, blocks are
// dropped, or kept as the pre-buffer that the next file starts with.
class IVmqWaveFileWriter {
 protected:
  ~IVmqWaveFileWriter() = default;

 public:
  /*  0 */ virtual uint32_t AddRef() = 0;
  /*  1 */ virtual uint32_t Release() = 0;
  /*  2 */ virtual BOOL SetCallback(IVmqWaveFileWriterCallback* callback) = 0;
  // A change while a file is open continues the recording in its next part.
  /*  3 */ virtual BOOL SetFormat(uint8_t streamClass, uint32_t reserved, uint32_t formatCode,
                                  const uint64_t* formatWord, const VmqSampleType* sample) = 0;
  /*  4 */ virtual BOOL SetOption(uint32_t options) = 0;  // VMQ_OPTION_*
  /*  5 */ virtual BOOL SetPreBuffer(uint32_t tenths) = 0;  // tenths of a second
  /*  6 */ virtual BOOL Open(const wchar_t* path, uint32_t flags) = 0;
  /*  7 */ virtual BOOL Close() = 0;
  /*  8 */ virtual BOOL IsOpen() = 0;
  /*  9 */ virtual uint32_t GetBufferState() = 0;  // pre-buffered tenths of a second
  // The error that stopped the writing of the open recording, 0 when none;
  // it stays until Close.
  /* 10 */ virtual uint32_t GetError() = 0;
  /* 11 */ virtual BOOL SetSplitSize(int32_t megabytes) = 0;  // sample data per part, MiB; default 2000
  /* 12 */ virtual BOOL Write(const void* samples, uint32_t points, uint32_t reserved) = 0;
  /* 13 */ virtual BOOL Pause() = 0;   // blocks written while paused are dropped
  /* 14 */ virtual BOOL Resume() = 0;
  /* 15 */ virtual BOOL SetMetadata(int32_t item, const void* data, uint32_t size) = 0;  // goes with the next block
};

// The probe: the recordings of a file or of a set of split parts.
class IVmqWaveFileInfo {
 protected:
  ~IVmqWaveFileInfo() = default;

 public:
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  // mode 1: the file and the split parts that follow it; mode 0: the file alone.
  /* 2 */ virtual BOOL Open(const wchar_t* path, uint32_t mode) = 0;
  /* 3 */ virtual BOOL GetCount(uint32_t* count) = 0;
  /* 4 */ virtual BOOL GetInfo(uint32_t index, VmqWaveInfo* info) = 0;
};

// Plays the selected recordings of a probe one after another. Read is the
// pull of the caller's playback thread; notifications come from the player's
// own thread: 16 (and 17 when the recording carries item 2) before the
// first samples, 8 and 16 when the next recording starts, 3 once at the end.
class IVmqWavePlayer {
 protected:
  ~IVmqWavePlayer() = default;

 public:
  /*  0 */ virtual uint32_t AddRef() = 0;
  /*  1 */ virtual uint32_t Release() = 0;
  /*  2 */ virtual BOOL SetCallback(IVmqWavePlayerCallback* callback) = 0;
  /*  3 */ virtual BOOL SetSource(IVmqWaveFileInfo* source) = 0;  // holds a reference to it
  /*  4 */ virtual BOOL Select(const uint32_t* indexes, uint32_t count) = 0;
  /*  5 */ virtual BOOL Start(uint32_t reserved1, uint32_t reserved2) = 0;  // both 0
  // Ends the playback; returns once notification 3 has been delivered.
  /*  6 */ virtual BOOL Stop() = 0;
  /*  7 */ virtual BOOL SetOption(int32_t loop) = 0;  // 1: start again after the last recording
  /*  8 */ virtual int32_t GetOption() = 0;
  /*  9 */ virtual uint64_t GetLength() = 0;  // of the selection, 100-ns units
  /* 10 */ virtual BOOL SetPosition(uint64_t position) = 0;
  /* 11 */ virtual uint64_t GetPosition() = 0;
  // Fills count points in the sample type of notification 16 (zeros past the
  // end); *read gets the points that came from the recordings. Fails with
  // ERROR_HANDLE_EOF once the end was reached.
  /* 12 */ virtual BOOL Read(void* buffer, uint32_t count, uint32_t reserved, uint32_t* read, uint32_t* flags) = 0;
  // Item of the first point of the last Read; non-zero when it exists.
  /* 13 */ virtual BOOL GetMetadata(int32_t item, void* buffer, uint32_t size) = 0;
};

// --- library entry ---------------------------------------------------------------
// "CreateInstance" (undecorated name, __stdcall): CreateInstance(id, &object)
// returns non-zero with *object holding the new object (reference count 1),
// or zero with *object null and the last-error code 87 (unknown id or null
// object pointer) or 14 (no memory). Hosts find it with GetProcAddress.
extern "C" {
typedef BOOL(VMQWAVE_CALL* PVMQWAVE_CREATE_INSTANCE)(uint32_t id, void** object);
#ifdef VMQWAVE_BUILDING
__declspec(dllexport) BOOL VMQWAVE_CALL CreateInstance(uint32_t id, void** object);
#endif
}
