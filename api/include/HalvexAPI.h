// HalvexAPI public interface: the one header a host program includes.
// Interfaces are tables of virtual operations called by slot number, so the
// order below (reserved slots included) is the binary contract; records are
// packed and have fixed sizes in the 32- and 64-bit builds. Records, ids,
// codes, callback tables and the exported functions also compile as C; the
// interfaces are C++ only.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

// In a 32-bit build the called function removes the arguments from the stack under this
// convention, so a caller and a callee that disagree about it leave the stack unbalanced. The
// exported functions, the callback pointers and the CreateInstance pointer type all carry it. The
// interface operations do not, so they use the compiler's default for member functions. In a
// 64-bit build the keyword has no effect.
#define HALVEXAPI_CALL __stdcall

#ifdef __cplusplus
// In C++ this fixes the underlying type of the enums at 32 bits. The C branch expands to nothing
// and leaves the type to the compiler, which is why records and functions take codes and modes as
// uint32_t and not by enum type: their layout and signatures then stay the same in both languages.
#define HALVEX_ENUM_U32 : uint32_t
// The condition doubles as the message: #e turns the expression into text, so a failing check
// prints the size or offset that was expected.
#define HALVEX_STATIC_ASSERT(e) static_assert(e, #e)
// Turns off C++ name mangling, so that C and C++ hosts refer to the same symbols. It also rules
// out overloading: two exported functions cannot share a name and differ only in their parameters.
#define HALVEXAPI_EXTERN_C extern "C"
#else
#define HALVEX_ENUM_U32
// C11 spelling of the same check, so a C host needs a compiler that knows _Static_assert. With
// both spellings in place, the record layout is verified in every program that includes the
// header, not just when the library is built.
#define HALVEX_STATIC_ASSERT(e) _Static_assert(e, #e)
#define HALVEXAPI_EXTERN_C
// In C a struct tag is not a type name by itself, while C++ accepts it as one. These typedefs let
// the declarations below use the bare names in both languages, and they come first because records
// and functions refer to each other by those names. A new record that is used by its bare name
// needs a line here too, or only the C build breaks.
typedef struct HalvexDeviceInfo HalvexDeviceInfo;
typedef struct HalvexDDCInfo HalvexDDCInfo;
typedef struct HalvexDRMService HalvexDRMService;
typedef struct HalvexDRMEntry HalvexDRMEntry;
typedef struct HalvexDRMStatus HalvexDRMStatus;
typedef struct HalvexCallbacks HalvexCallbacks;
typedef struct HalvexCohCallbacks HalvexCohCallbacks;
typedef struct HalvexDeviceSetInfo HalvexDeviceSetInfo;
typedef struct HalvexDeviceSetList HalvexDeviceSetList;
#endif
#ifdef HALVEXAPI_BUILDING
// Used when the library itself is compiled with HALVEXAPI_BUILDING defined; dllexport puts each
// function declared with it into the export table of the DLL. A host must leave that macro
// undefined, or it would declare the functions as its own exports.
#define HALVEXAPI_EXPORT HALVEXAPI_EXTERN_C __declspec(dllexport)
#else
// A host gets a plain declaration without dllimport. That is enough for functions, because the
// import library supplies a small stub that jumps to the DLL; exported data would need dllimport,
// and this header declares none.
#define HALVEXAPI_EXPORT HALVEXAPI_EXTERN_C
#endif

// --- interface ids of CreateInstance ----------------------------------------
enum HALVEX_ENUM_U32 {
  // The id alone decides which interface CreateInstance puts behind its untyped pointer, so the
  // host must cast the result to the interface that belongs to the id it passed. The compiler
  // cannot check that pairing. The two callback interfaces have no id, because the host supplies
  // those objects itself.
  IID_IHalvexDeviceEnumerator = 0x35001,
  IID_ICohHalvexDeviceSetEnumerator = 0x35003,
  IID_IHalvexDevice = 0x35102,
  IID_ICohHalvexDeviceSet = 0x35104,
  IID_IHalvexEEPROM = 0x35201,
  IID_IHalvexDebug = 0x35202,
  IID_IHalvexSpectrumCompensation = 0x35203,
  // This id lies outside the 0x35xxx range of the others, so a test for a valid id cannot be a
  // plain range check.
  IID_ITarselDiag = 0x9876,
};

// --- fixed counts -----------------------------------------------------------
enum HALVEX_ENUM_U32 {
  // Valid channel arguments are therefore 0, 1 and 2. The same number is reported at run time in
  // HalvexDeviceInfo::ChannelCount.
  HALVEX_CHANNEL_COUNT = 3,      // DDC2 channels per receiver
  // Applies to each channel separately, so a receiver has 3 * 2 = 6 notch filters, each addressed
  // by a channel and a notch argument.
  HALVEX_NOTCH_COUNT = 2,        // notch filters per channel
  // Equals HalvexDeviceInfo::DDCTypeCount. A host that sizes an array with this constant can hold
  // the HalvexDDCInfo of each type that GetDDCInfo describes, 33 * 12 = 396 bytes in all.
  HALVEX_DDC_TYPE_COUNT = 33,    // rows of the DDC type table
  // Samples per second. The IF callbacks also receive a rate as ADCSamplingRate, which turns a
  // sample count into time: at this rate, 65536 samples span 65536 / 100000000 s, or 655.36
  // microseconds.
  HALVEX_ADC_SAMPLING_RATE = 100000000,
  // Exactly half of HALVEX_ADC_SAMPLING_RATE, the highest frequency that real samples at that rate
  // can represent without aliasing. The two constants have to be changed together.
  HALVEX_MAX_FREQUENCY = 50000000,  // top of the range with its 50 MHz extension, Hz
};

// --- demodulator modes (shared with the host's table of mode names) ----------
enum HalvexDemodulatorMode HALVEX_ENUM_U32 {
  // These numbers are the mode argument of SetDemodulatorMode and the value GetDemodulatorMode
  // returns. Since the host keeps a table of names in the same order, inserting or renumbering a
  // mode would shift the names of those after it; a new mode can only go after the last one.
  DEMODULATOR_MODE_CW = 0,
  DEMODULATOR_MODE_AM = 1,
  DEMODULATOR_MODE_FM = 2,
  DEMODULATOR_MODE_FMW = 3,
  DEMODULATOR_MODE_LSB = 4,
  DEMODULATOR_MODE_USB = 5,
  DEMODULATOR_MODE_FMM = 6,
  DEMODULATOR_MODE_FSK = 7,
  // The AMS sideband is not part of the mode number: it is chosen separately with
  // DEMODULATOR_PARAM_AMS_SIDEBAND. AMSU and AMSL further down are modes with numbers of their
  // own.
  DEMODULATOR_MODE_AMS = 8,
  DEMODULATOR_MODE_DAB = 9,
  DEMODULATOR_MODE_FM3 = 10,
  DEMODULATOR_MODE_FM6 = 11,
  DEMODULATOR_MODE_AMN = 12,
  // The sideband of this mode is set through DEMODULATOR_PARAM_DSB_SIDEBAND, which has its own
  // code, so changing it does not go through the AMS parameter.
  DEMODULATOR_MODE_DSB = 13,
  // Takes its sideband from DEMODULATOR_PARAM_ISB_SIDEBAND. Unlike AMS and DSB, it has no lock or
  // carrier offset code among the states.
  DEMODULATOR_MODE_ISB = 14,
  DEMODULATOR_MODE_PM = 15,
  DEMODULATOR_MODE_AMSU = 16,
  DEMODULATOR_MODE_AMSL = 17,
  // The services are picked with parameter codes 4 and 5, and the decoded status is read with
  // DEMODULATOR_STATE_DRM_STATUS.
  DEMODULATOR_MODE_DRM = 18,
  DEMODULATOR_MODE_APCO = 19,
  DEMODULATOR_MODE_UDM = 20,
};

// --- demodulator parameter and state codes (IHalvexDevice slots 76 to 78) ---
// Parameter codes of SetDemodulatorParam / GetDemodulatorParam, with the
// value each takes in its buffer.
enum HalvexDemodulatorParamCode HALVEX_ENUM_U32 {
  // Parameter and state codes are numbered independently and both travel as a plain uint32_t, so
  // the compiler does not notice a mix-up: 1 is the AMS sideband for GetDemodulatorParam but the
  // AMS lock for GetDemodulatorState. The value passes through an untyped buffer with its size in
  // bytes, 4 for a u32.
  DEMODULATOR_PARAM_AMS_SIDEBAND = 1,        // u32 DemodulatorSideband
  // The only parameter with two values: the buffer is 8 bytes, with the capture range in the first
  // four and the lock range in the next four. Swapping them still gives a buffer of the right
  // size, so the order has to be kept by hand.
  DEMODULATOR_PARAM_AMS_RANGES = 2,          // two u32: capture range, lock range (Hz)
  // Signed, unlike the other parameters. Read through a uint32_t, a tone of -800 Hz would come out
  // as 4294966496.
  DEMODULATOR_PARAM_TONE_FREQUENCY = 3,      // i32 Hz
  // The range has five values while HalvexDRMStatus::Services has four elements, so this number
  // must not be used directly as an index into that array: 4 would point past its end.
  DEMODULATOR_PARAM_DRM_AUDIO_SERVICE = 4,   // u32 0..4
  // Set independently of the audio service, with the same range of five values.
  DEMODULATOR_PARAM_DRM_DATA_SERVICE = 5,    // u32 0..4
  // Takes the same SIDEBAND_* values as codes 1 and 7. The three parameters differ only in the
  // mode they belong to, so the code has to match the mode being adjusted.
  DEMODULATOR_PARAM_DSB_SIDEBAND = 6,        // u32 DemodulatorSideband
  DEMODULATOR_PARAM_ISB_SIDEBAND = 7,        // u32 DemodulatorSideband
};

// State codes of GetDemodulatorState.
enum HalvexDemodulatorStateCode HALVEX_ENUM_U32 {
  // State codes are read-only: there is a GetDemodulatorState and no matching setter. The type of
  // the result changes from code to code, so the buffer has to be chosen together with the code: 4
  // bytes here, 8 for the next one.
  DEMODULATOR_STATE_AMS_LOCK = 1,            // u32
  // A double of 8 bytes, where the lock flag next to it is a 4-byte integer. Reading the bytes as
  // the wrong type gives a meaningless number and no compile error.
  DEMODULATOR_STATE_AMS_CARRIER_OFFSET = 2,  // double Hz
  DEMODULATOR_STATE_AM_DEPTH = 3,            // double per cent
  // A signed 32-bit integer, although the carrier offsets are doubles; the sign gives the
  // direction of the error.
  DEMODULATOR_STATE_TUNING_ERROR = 4,        // i32 Hz
  // By far the largest state. The buffer must hold a whole HalvexDRMStatus, so pass
  // sizeof(HalvexDRMStatus) as the size and not the size of a pointer to it.
  DEMODULATOR_STATE_DRM_STATUS = 5,          // HalvexDRMStatus, 8740 bytes
  DEMODULATOR_STATE_FM_DEVIATION = 6,        // u32 Hz
  // The DSB lock and offset repeat the forms of codes 1 and 2 under separate numbers. A host that
  // shows the lock for both modes must choose the code from the current mode.
  DEMODULATOR_STATE_DSB_LOCK = 7,            // u32
  DEMODULATOR_STATE_DSB_CARRIER_OFFSET = 8,  // double Hz
};

// Sideband selector of the AMS, DSB and ISB modes (the sideband parameters).
enum DemodulatorSideband HALVEX_ENUM_U32 {
  // The values combine as bits: SIDEBAND_LOWER | SIDEBAND_UPPER is 1 | 2 = 3, which is
  // SIDEBAND_BOTH. Zero is not a selector, so a zeroed buffer does not hold a valid choice.
  SIDEBAND_LOWER = 1,
  SIDEBAND_UPPER = 2,
  SIDEBAND_BOTH = 3,
};

// --- records crossing the boundary ------------------------------------------
#pragma pack(push, 1)

// One receiver.
struct HalvexDeviceInfo {
  // The text is stored inside the record and not behind a pointer, so a record can be copied byte
  // for byte, kept after the list it came from is gone, and later handed to Open. A test for an
  // empty string here tells the simulated receiver from a real one.
  char DevicePath[260];    // device interface path; empty for the simulated receiver
  uint8_t InterfaceType;   // 0 = PCI Express ("PCIe"), 1 = USB ("USB")
  // The serial number is also the text OpenDevice takes to open this particular receiver. The
  // array has exactly one byte beyond the 8 characters, so a longer text would lose its
  // terminating zero or run into HWVersion.
  char SerialNumber[9];    // 8 characters and a zero; the simulation has "DEMO  "
  // Follows 260 + 1 + 9 = 270 bytes of single-byte fields. From here on, the position of a field
  // depends on packing and not on natural alignment.
  uint16_t HWVersion;
  uint16_t FWVersion;
  uint8_t EEPROMVersion;
  // A set of bits, to be tested with & and not compared as a whole, since several can be on at
  // once. The field sits at offset 275, which is not a multiple of four: access through the record
  // lets the compiler allow for that, while a plain uint32_t pointer to it would promise an
  // alignment it lacks.
  uint32_t Flags;          // HALVEX_DEVICE_FLAG_*
  // Filled in per receiver and equal to HALVEX_CHANNEL_COUNT. A loop over channels can use this
  // value as its upper bound, so the last channel is ChannelCount - 1 = 2.
  uint32_t ChannelCount;   // 3
  uint32_t DDCTypeCount;   // 33
};

// One DDC type (one row of the DDC type table).
struct HalvexDDCInfo {
  uint32_t SampleRate;     // I/Q pairs per second
  uint32_t Bandwidth;      // Hz
  // The DDC1 callbacks hand over an untyped buffer together with this width, so the receiving code
  // has to choose the element type from it. Code that assumes 16 bits would misread a 32-bit
  // stream.
  uint32_t BitsPerSample;  // 16 or 32
};

// The decoded DRM status (GetDemodulatorState code 5). All zero while the
// channel's decoder holds no valid status; texts are UTF-16.
struct HalvexDRMService {
  // Bit 1 lies between the two documented bits, so test with the masks 1 and 4. A service that
  // carries both audio and data has both bits set, which gives 5 when no other bit is on;
  // comparing the whole byte with 1 would miss its audio.
  uint8_t Flags;            // bit 0: carries audio, bit 2: carries data
  // Takes 4 * 256 * 2 = 2048 bytes and starts at offset 1, an odd address for 16-bit characters
  // whenever the record itself starts at an even one. Copying a text into an ordinary wchar_t
  // array first avoids passing an unaligned pointer to string functions.
  wchar_t Texts[4][256];
  uint8_t Values[32];
};

// Entries have a fixed place in the status whether they are in use or not, so Present has to be
// looked at before the rest. An absent entry also has Kind 0, and 0 is a valid kind, so Kind alone
// cannot show that an entry is missing.
struct HalvexDRMEntry {
  uint32_t Present;  // 1 or 0; an absent entry is all zero
  uint8_t Kind;
  uint32_t Flag;     // 0 or 1
  // For kinds above 2 the zero stands for no value, while for kinds 0, 1 and 2 a zero can be the
  // value itself. Look at Kind before using or showing it.
  uint32_t Value;    // 0 unless Kind is 0, 1 or 2
};

// One self-contained block without pointers, filled in a single GetDemodulatorState call into
// memory the caller provides. Its size is 364 bytes up to the services, then 4 * 2081 = 8324 for
// the services and 4 * 13 = 52 for the entries, 8740 in all.
struct HalvexDRMStatus {
  // Check this first: when it is 0 the whole record is zero, and the other fields describe
  // nothing. A successful call is therefore not enough to show that a status was decoded.
  uint32_t Valid;  // 1
  uint32_t A1, A2, A3, A4;
  uint16_t B1, B2;
  uint32_t C1;
  uint64_t D1;
  uint8_t E1;
  uint16_t F1, F2;
  uint8_t G1;
  uint64_t H1, H2, H3, H4;
  // 145 UTF-16 units, or 290 bytes, from offset 74 to 364. The length counts units and not
  // characters: a character outside the basic plane takes two.
  wchar_t Label[145];
  // A fixed array with a stride of 2081 bytes, so the second service starts at 364 + 2081 = 2445.
  // There is no separate count; the Flags byte of each element says whether it carries audio or
  // data.
  HalvexDRMService Services[4];
  // Always four slots, with absent ones zeroed in place and not left out. Walk the full array and
  // skip elements whose Present is 0, because a present entry may follow an absent one.
  HalvexDRMEntry Entries[4];
};

#pragma pack(pop)

// Bit values for HalvexDeviceInfo::Flags. They combine by addition: 0x15 is 0x10 + 0x04 + 0x01, so
// built-in test, coherent and external reference are on and the output stream bit is off. The
// value 0x08 has no name here, so host code should ignore it and not treat it as an error.
enum HALVEX_ENUM_U32 {
  HALVEX_DEVICE_FLAG_EXTERNAL_REFERENCE = 0x01,
  HALVEX_DEVICE_FLAG_OUTPUT_STREAM = 0x02,
  HALVEX_DEVICE_FLAG_COHERENT = 0x04,
  HALVEX_DEVICE_FLAG_BUILT_IN_TEST = 0x10,
};

// The value of Open's argument that asks for the first receiver that opens.
#define HALVEX_FIRST_AVAILABLE_DEVICE ((const HalvexDeviceInfo*)(intptr_t)-1)

// These checks stop the build when a field is added, resized or moved, or when packing is lost.
// The sum is 260 + 1 + 9 + 2 + 2 + 1 + 4 + 4 + 4 = 287. Without packing, the compiler would insert
// padding before Flags and at the end, and GetDeviceList, which copies whole records, would no
// longer agree with its callers on the stride.
HALVEX_STATIC_ASSERT(sizeof(HalvexDeviceInfo) == 287);
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceInfo, InterfaceType) == 260);
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceInfo, SerialNumber) == 261);
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceInfo, HWVersion) == 270);
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceInfo, FWVersion) == 272);
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceInfo, EEPROMVersion) == 274);
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceInfo, Flags) == 275);
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceInfo, ChannelCount) == 279);
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceInfo, DDCTypeCount) == 283);
// Three 32-bit fields with no gap. This record would have the same layout without packing; the
// check guards against a change of field type or an extra field.
HALVEX_STATIC_ASSERT(sizeof(HalvexDDCInfo) == 12);
HALVEX_STATIC_ASSERT(offsetof(HalvexDDCInfo, Bandwidth) == 4);
HALVEX_STATIC_ASSERT(offsetof(HalvexDDCInfo, BitsPerSample) == 8);
// The DRM records count on 16-bit characters. With a 4-byte wchar_t, as some compilers use on
// other platforms, Texts alone would grow from 2048 to 4096 bytes, so this check names the cause
// before the size checks below fail.
HALVEX_STATIC_ASSERT(sizeof(wchar_t) == 2);
// 1 + 2048 + 32 = 2081. The odd size means that services at even and odd indexes in the array have
// different alignment.
HALVEX_STATIC_ASSERT(sizeof(HalvexDRMService) == 2081);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMService, Texts) == 1);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMService, Values) == 2049);
// 4 + 1 + 4 + 4 = 13. Kind is a single byte, so Flag and Value start at 5 and 9 instead of 8 and
// 12.
HALVEX_STATIC_ASSERT(sizeof(HalvexDRMEntry) == 13);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMEntry, Kind) == 4);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMEntry, Flag) == 5);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMEntry, Value) == 9);
// The number a host passes as the size for state code 5. The offsets that follow pin each region
// of the record, so a mistake in one field shows up at the first offset after it and not only in
// the total.
HALVEX_STATIC_ASSERT(sizeof(HalvexDRMStatus) == 8740);
// Five 32-bit fields come before it: 5 * 4 = 20.
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, B1) == 20);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, C1) == 24);
// A 64-bit field at an offset that is not a multiple of eight. With natural alignment it would
// move to 32 and shift everything after it.
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, D1) == 28);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, E1) == 36);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, F1) == 37);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, F2) == 39);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, G1) == 41);
// Four 64-bit fields start here, which puts the last at 42 + 3 * 8 = 66 and the end at 74, where
// Label begins.
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, H1) == 42);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, H4) == 66);
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, Label) == 74);
// 74 + 145 * 2 = 364. Changing the length of Label moves both arrays after it, so this offset, the
// next one and the total all have to change with it.
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, Services) == 364);
// 364 + 4 * 2081 = 8688, and four entries of 13 bytes then bring the record to its full 8740.
HALVEX_STATIC_ASSERT(offsetof(HalvexDRMStatus, Entries) == 8688);

// Plain-function callbacks of the exported device functions; each gets the
// callback's arguments without the device and the user value last.
struct HalvexCallbacks {
  // The table holds the same seven events, in the same order, as the slots of
  // IHalvexDeviceCallback. Functions put here must be compiled with HALVEXAPI_CALL. The user value
  // is a uintptr_t, wide enough to carry an object pointer through an integer and back, which is
  // how a plain function finds its state.
  void(HALVEXAPI_CALL* IFCallback)(const int16_t* buffer, uint32_t count, uint16_t maxADCAmplitude,
                                   uint32_t ADCSamplingRate, uintptr_t user);
  // The buffer is untyped because the width of a DDC1 sample depends on the chosen DDC type. Use
  // bitsPerSample to pick the element type on each call instead of remembering an earlier value.
  void(HALVEXAPI_CALL* DDC1StreamCallback)(const void* buffer, uint32_t count, uint32_t bitsPerSample,
                                           uintptr_t user);
  // Runs in the opposite direction: the buffer is not const, because the host writes the samples
  // to be played into it. The result is a BOOL, so the function must return a value on every path,
  // which the stream callbacks need not do.
  BOOL(HALVEXAPI_CALL* DDC1PlaybackStreamCallback)(void* buffer, uint32_t count, uint32_t bitsPerSample,
                                                   uintptr_t user);
  // All three channels arrive through this one function, so state such as a file or a filter has
  // to be kept per channel and selected with the channel argument. Samples are float here, which
  // is why no bitsPerSample is passed.
  void(HALVEXAPI_CALL* DDC2StreamCallback)(uint32_t channel, const float* buffer, uint32_t count, uintptr_t user);
  // Has the arguments of the plain DDC2 callback plus a peak and an rms level that come with the
  // buffer, so the host need not ask for levels in a separate call that could refer to other
  // samples.
  void(HALVEXAPI_CALL* DDC2PreprocessedStreamCallback)(uint32_t channel, const float* buffer, uint32_t count,
                                                       float peak, float rms, uintptr_t user);
  // The type argument comes in addition to the channel, so state kept for audio must be told apart
  // by both numbers and not by channel alone.
  void(HALVEXAPI_CALL* AudioStreamCallback)(uint32_t channel, uint32_t type, const float* buffer,
                                            uint32_t count, uintptr_t user);
  // The host fills a float buffer for one channel. The channel argument matters because playback
  // is started, paused and resumed per channel, and each channel can be asked for samples of its
  // own.
  BOOL(HALVEXAPI_CALL* AudioPlaybackStreamCallback)(uint32_t channel, float* buffer, uint32_t count,
                                                    uintptr_t user);
};
// 28 bytes in a 32-bit build and 56 in a 64-bit one. The table holds nothing but pointers, so it
// has no padding although it is declared outside the packed region.
HALVEX_STATIC_ASSERT(sizeof(HalvexCallbacks) == 7 * sizeof(void*));

// Counterpart of HalvexCallbacks for a coherent set, with deviceIndex in place of the channel.
// There are no playback entries, in line with ICohHalvexDeviceSet, which has no playback
// operations.
struct HalvexCohCallbacks {
  // Delivers one block of the whole set in a single call: buffers is an array of deviceCount
  // pointers, and count and bitsPerSample hold for all of them. Samples at the same position in
  // each buffer can thus be compared across receivers without matching up separate calls.
  void(HALVEXAPI_CALL* CohDDC1StreamCallback)(uint32_t deviceCount, const void* const* buffers, uint32_t count,
                                              uint32_t bitsPerSample, uintptr_t user);
  // Unlike the DDC1 callback, this one is called for one receiver at a time, named by deviceIndex;
  // CohStartIF likewise starts a single member.
  void(HALVEXAPI_CALL* CohIFCallback)(uint32_t deviceIndex, const int16_t* buffer, uint32_t count,
                                      uint16_t maxADCAmplitude, uint32_t ADCSamplingRate, uintptr_t user);
  // No channel is passed, since member operations act on channel 0 of the receiver. deviceIndex
  // alone identifies the stream.
  void(HALVEXAPI_CALL* CohDDC2StreamCallback)(uint32_t deviceIndex, const float* buffer, uint32_t count,
                                              uintptr_t user);
  void(HALVEXAPI_CALL* CohDDC2PreprocessedStreamCallback)(uint32_t deviceIndex, const float* buffer,
                                                          uint32_t count, float peak, float rms, uintptr_t user);
  void(HALVEXAPI_CALL* CohAudioStreamCallback)(uint32_t deviceIndex, uint32_t type, const float* buffer,
                                               uint32_t count, uintptr_t user);
};
// 20 bytes in a 32-bit build and 40 in a 64-bit one. A new callback changes the size, so library
// and host have to be rebuilt together.
HALVEX_STATIC_ASSERT(sizeof(HalvexCohCallbacks) == 5 * sizeof(void*));

// The block returned by the coherent-set list export: the set records follow
// this header, the member records follow the set records.
#pragma pack(push, 1)
struct HalvexDeviceSetInfo {
  // The number of records that DeviceInfos points to. Sets can differ in size, so use the count of
  // the set at hand and not that of the first one.
  uint32_t DeviceCount;
  // Points into the same heap block as the list, so it must not be freed on its own, and it goes
  // stale when the list is freed. To keep a set, copy the HalvexDeviceInfo records themselves;
  // copying this record copies only the pointer.
  HalvexDeviceInfo* DeviceInfos;
};
// The receivers are reached as DeviceSets[i].DeviceInfos[j]. For two sets of 2 and 3 receivers in
// a 64-bit build, the parts add up to 12 + 2 * 12 + 5 * 287 = 1471 bytes; in a 32-bit build the
// header and set records shrink to 8 bytes each, which gives 1459.
struct HalvexDeviceSetList {
  uint32_t DeviceSetCount;
  // An array of DeviceSetCount records, not of pointers to records. Its stride depends on the
  // build, so code that reads the block from another language has to use 8 or 12 bytes to match.
  HalvexDeviceSetInfo* DeviceSets;
};
#pragma pack(pop)
// 12 bytes each in the 64-bit build, 8 in the 32-bit build.
HALVEX_STATIC_ASSERT(sizeof(HalvexDeviceSetInfo) == 4 + sizeof(void*));
// The pointer follows the 4-byte count directly. In a 64-bit build natural alignment would move it
// to offset 8 and the record to 16 bytes, which is why these two records need the packed region as
// well.
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceSetInfo, DeviceInfos) == 4);
HALVEX_STATIC_ASSERT(sizeof(HalvexDeviceSetList) == 4 + sizeof(void*));
HALVEX_STATIC_ASSERT(offsetof(HalvexDeviceSetList, DeviceSets) == 4);

#ifdef __cplusplus
// Interfaces have no virtual destructor (it would take a slot); objects are
// destroyed by their last Release.
#define HALVEX_INTERFACE_BASE(name) \
 protected:                         \
  ~name() = default;                \
                                    \
 public:

// Declared ahead because the callback interfaces take pointers to these classes before the classes
// are defined. The two refer to each other, so reordering the definitions would not remove the
// need.
class IHalvexDevice;
class ICohHalvexDeviceSet;

// --- IHalvexDeviceCallback, 7 slots, implemented by the host ----------------
class IHalvexDeviceCallback {
  // Implemented in the host as a derived class that is passed to IHalvexDevice::SetCallback. There
  // is no AddRef or Release here, so the library has no means of keeping the object alive through
  // it: the host must keep it valid for as long as it is registered. The device argument lets one
  // object serve several receivers. The macro also ends with public access, without which the
  // slots would be private in a class.
  HALVEX_INTERFACE_BASE(IHalvexDeviceCallback)
  /* 0 */ virtual void Halvex_IFCallback(IHalvexDevice* device, const int16_t* buffer, uint32_t count,
                                         uint16_t maxADCAmplitude, uint32_t ADCSamplingRate) = 0;
  /* 1 */ virtual void Halvex_DDC1StreamCallback(IHalvexDevice* device, const void* buffer, uint32_t count,
                                                 uint32_t bitsPerSample) = 0;
  /* 2 */ virtual BOOL Halvex_DDC1PlaybackStreamCallback(IHalvexDevice* device, void* buffer, uint32_t count,
                                                         uint32_t bitsPerSample) = 0;
  /* 3 */ virtual void Halvex_DDC2StreamCallback(IHalvexDevice* device, uint32_t channel, const float* buffer,
                                                 uint32_t count) = 0;
  /* 4 */ virtual void Halvex_DDC2PreprocessedStreamCallback(IHalvexDevice* device, uint32_t channel,
                                                             const float* buffer, uint32_t count, float peak,
                                                             float rms) = 0;
  /* 5 */ virtual void Halvex_AudioStreamCallback(IHalvexDevice* device, uint32_t channel, uint32_t type,
                                                  const float* buffer, uint32_t count) = 0;
  /* 6 */ virtual BOOL Halvex_AudioPlaybackStreamCallback(IHalvexDevice* device, uint32_t channel, float* buffer,
                                                          uint32_t count) = 0;
};

// --- IHalvexDevice, 107 slots -------------------------------------------------
class IHalvexDevice {
  // Slot numbers turn into fixed table offsets: slot 98 lies 784 bytes into the table in a 64-bit
  // build and 392 in a 32-bit one. Removing the reserved slots 96 and 97, or inserting an
  // operation, would make existing hosts call the wrong function. Most operations return a BOOL
  // and deliver values through pointers. DDC1 frequencies are unsigned, while the DDC2, notch and
  // demodulator frequencies are signed and so can be negative. GetDeviceInfo also takes the buffer
  // size, 287 for a full record.
  HALVEX_INTERFACE_BASE(IHalvexDevice)
  /*   0 */ virtual uint32_t AddRef() = 0;
  /*   1 */ virtual uint32_t Release() = 0;
  /*   2 */ virtual BOOL Open(const HalvexDeviceInfo* device) = 0;
  /*   3 */ virtual void Close() = 0;
  /*   4 */ virtual BOOL IsOpen() = 0;
  /*   5 */ virtual BOOL IsDeviceConnected() = 0;
  /*   6 */ virtual void SetCallback(IHalvexDeviceCallback* callback) = 0;
  /*   7 */ virtual IHalvexDeviceCallback* GetCallback() = 0;
  /*   8 */ virtual BOOL GetDeviceInfo(HalvexDeviceInfo* info, uint32_t size) = 0;
  /*   9 */ virtual BOOL SetPower(uint32_t power) = 0;
  /*  10 */ virtual BOOL GetPower(uint32_t* power) = 0;
  /*  11 */ virtual BOOL SetExternalReference(uint32_t enabled) = 0;
  /*  12 */ virtual BOOL GetExternalReference(uint32_t* enabled) = 0;
  /*  13 */ virtual BOOL SetAttenuator(uint32_t attenuation) = 0;
  /*  14 */ virtual BOOL GetAttenuator(uint32_t* attenuation) = 0;
  /*  15 */ virtual BOOL SetPreselectors(uint32_t low, uint32_t high) = 0;
  /*  16 */ virtual BOOL GetPreselectors(uint32_t* low, uint32_t* high) = 0;
  /*  17 */ virtual BOOL SetPreamp(uint32_t enabled) = 0;
  /*  18 */ virtual BOOL GetPreamp(uint32_t* enabled) = 0;
  /*  19 */ virtual BOOL SetInverted(uint32_t inverted) = 0;
  /*  20 */ virtual BOOL GetInverted(uint32_t* inverted) = 0;
  /*  21 */ virtual BOOL SetADCNoiseBlanker(uint32_t enabled) = 0;
  /*  22 */ virtual BOOL GetADCNoiseBlanker(uint32_t* enabled) = 0;
  /*  23 */ virtual BOOL SetADCNoiseBlankerThreshold(uint16_t threshold) = 0;
  /*  24 */ virtual BOOL GetADCNoiseBlankerThreshold(uint16_t* threshold) = 0;
  /*  25 */ virtual BOOL StartIF(uint16_t period) = 0;
  /*  26 */ virtual BOOL StopIF() = 0;
  /*  27 */ virtual BOOL GetDDCInfo(uint32_t ddcType, HalvexDDCInfo* info) = 0;
  /*  28 */ virtual BOOL GetDDC1Count(uint32_t* count) = 0;
  /*  29 */ virtual BOOL SetDDC1(uint32_t ddcType) = 0;
  /*  30 */ virtual BOOL GetDDC1(uint32_t* ddcType, HalvexDDCInfo* info) = 0;
  /*  31 */ virtual BOOL StartDDC1(uint32_t samplesPerBuffer) = 0;
  /*  32 */ virtual BOOL StopDDC1() = 0;
  /*  33 */ virtual BOOL StartDDC1Playback(uint32_t samplesPerBuffer, uint32_t bitsPerSample) = 0;
  /*  34 */ virtual BOOL PauseDDC1Playback() = 0;
  /*  35 */ virtual BOOL ResumeDDC1Playback() = 0;
  /*  36 */ virtual BOOL SetDDC1Frequency(uint32_t frequency) = 0;
  /*  37 */ virtual BOOL GetDDC1Frequency(uint32_t* frequency) = 0;
  /*  38 */ virtual BOOL GetDDC2(uint32_t* ddcType, HalvexDDCInfo* info) = 0;
  /*  39 */ virtual BOOL StartDDC2(uint32_t channel, uint32_t samplesPerBuffer) = 0;
  /*  40 */ virtual BOOL StopDDC2(uint32_t channel) = 0;
  /*  41 */ virtual BOOL SetDDC2Frequency(uint32_t channel, int32_t frequency) = 0;
  /*  42 */ virtual BOOL GetDDC2Frequency(uint32_t channel, int32_t* frequency) = 0;
  /*  43 */ virtual BOOL SetDDC2NoiseBlanker(uint32_t channel, uint32_t enabled) = 0;
  /*  44 */ virtual BOOL GetDDC2NoiseBlanker(uint32_t channel, uint32_t* enabled) = 0;
  /*  45 */ virtual BOOL SetDDC2NoiseBlankerThreshold(uint32_t channel, double threshold) = 0;
  /*  46 */ virtual BOOL GetDDC2NoiseBlankerThreshold(uint32_t channel, double* threshold) = 0;
  /*  47 */ virtual BOOL GetDDC2NoiseBlankerExcessValue(uint32_t channel, double* value) = 0;
  /*  48 */ virtual BOOL GetSignalLevel(uint32_t channel, float* peak, float* rms) = 0;
  /*  49 */ virtual BOOL SetAGC(uint32_t channel, uint32_t enabled) = 0;
  /*  50 */ virtual BOOL GetAGC(uint32_t channel, uint32_t* enabled) = 0;
  /*  51 */ virtual BOOL SetAGCParams(uint32_t channel, double attack, double decay, double referenceLevel) = 0;
  /*  52 */ virtual BOOL GetAGCParams(uint32_t channel, double* attack, double* decay, double* referenceLevel) = 0;
  /*  53 */ virtual BOOL SetMaxAGCGain(uint32_t channel, double maxGain) = 0;
  /*  54 */ virtual BOOL GetMaxAGCGain(uint32_t channel, double* maxGain) = 0;
  /*  55 */ virtual BOOL SetGain(uint32_t channel, double gain) = 0;
  /*  56 */ virtual BOOL GetGain(uint32_t channel, double* gain) = 0;
  /*  57 */ virtual BOOL GetCurrentGain(uint32_t channel, double* gain) = 0;
  /*  58 */ virtual BOOL SetNotchFilter(uint32_t channel, uint32_t notch, uint32_t enabled) = 0;
  /*  59 */ virtual BOOL GetNotchFilter(uint32_t channel, uint32_t notch, uint32_t* enabled) = 0;
  /*  60 */ virtual BOOL SetNotchFilterFrequency(uint32_t channel, uint32_t notch, int32_t frequency) = 0;
  /*  61 */ virtual BOOL GetNotchFilterFrequency(uint32_t channel, uint32_t notch, int32_t* frequency) = 0;
  /*  62 */ virtual BOOL SetNotchFilterBandwidth(uint32_t channel, uint32_t notch, uint32_t bandwidth) = 0;
  /*  63 */ virtual BOOL GetNotchFilterBandwidth(uint32_t channel, uint32_t notch, uint32_t* bandwidth) = 0;
  /*  64 */ virtual BOOL SetNotchFilterLength(uint32_t channel, uint32_t notch, uint32_t length) = 0;
  /*  65 */ virtual BOOL GetNotchFilterLength(uint32_t channel, uint32_t notch, uint32_t* length) = 0;
  /*  66 */ virtual BOOL SetDemodulatorMode(uint32_t channel, uint32_t mode) = 0;
  /*  67 */ virtual BOOL GetDemodulatorMode(uint32_t channel, uint32_t* mode) = 0;
  /*  68 */ virtual BOOL SetDemodulatorFrequency(uint32_t channel, int32_t frequency) = 0;
  /*  69 */ virtual BOOL GetDemodulatorFrequency(uint32_t channel, int32_t* frequency) = 0;
  /*  70 */ virtual BOOL SetDemodulatorFilterBandwidth(uint32_t channel, uint32_t bandwidth) = 0;
  /*  71 */ virtual BOOL GetDemodulatorFilterBandwidth(uint32_t channel, uint32_t* bandwidth) = 0;
  /*  72 */ virtual BOOL SetDemodulatorFilterShift(uint32_t channel, int32_t shift) = 0;
  /*  73 */ virtual BOOL GetDemodulatorFilterShift(uint32_t channel, int32_t* shift) = 0;
  /*  74 */ virtual BOOL SetDemodulatorFilterLength(uint32_t channel, uint32_t length) = 0;
  /*  75 */ virtual BOOL GetDemodulatorFilterLength(uint32_t channel, uint32_t* length) = 0;
  /*  76 */ virtual BOOL SetDemodulatorParam(uint32_t channel, uint32_t code, const void* buffer, uint32_t size) = 0;
  /*  77 */ virtual BOOL GetDemodulatorParam(uint32_t channel, uint32_t code, void* buffer, uint32_t size) = 0;
  /*  78 */ virtual BOOL GetDemodulatorState(uint32_t channel, uint32_t code, void* buffer, uint32_t size) = 0;
  /*  79 */ virtual BOOL StartAudio(uint32_t channel, uint32_t samplesPerBuffer) = 0;
  /*  80 */ virtual BOOL StopAudio(uint32_t channel) = 0;
  /*  81 */ virtual BOOL StartAudioPlayback(uint32_t channel, uint32_t samplesPerBuffer) = 0;
  /*  82 */ virtual BOOL PauseAudioPlayback(uint32_t channel) = 0;
  /*  83 */ virtual BOOL ResumeAudioPlayback(uint32_t channel) = 0;
  /*  84 */ virtual BOOL SetAudioFilter(uint32_t channel, uint32_t enabled) = 0;
  /*  85 */ virtual BOOL GetAudioFilter(uint32_t channel, uint32_t* enabled) = 0;
  /*  86 */ virtual BOOL SetAudioFilterParams(uint32_t channel, uint32_t lowCut, uint32_t highCut, double tilt) = 0;
  /*  87 */ virtual BOOL GetAudioFilterParams(uint32_t channel, uint32_t* lowCut, uint32_t* highCut,
                                              double* tilt) = 0;
  /*  88 */ virtual BOOL SetAudioFilterLength(uint32_t channel, uint32_t length) = 0;
  /*  89 */ virtual BOOL GetAudioFilterLength(uint32_t channel, uint32_t* length) = 0;
  /*  90 */ virtual BOOL SetAudioGain(uint32_t channel, double gain) = 0;
  /*  91 */ virtual BOOL GetAudioGain(uint32_t channel, double* gain) = 0;
  /*  92 */ virtual BOOL SetVolume(uint32_t channel, uint8_t volume) = 0;
  /*  93 */ virtual BOOL GetVolume(uint32_t channel, uint8_t* volume) = 0;
  /*  94 */ virtual BOOL SetMute(uint32_t channel, uint32_t mute) = 0;
  /*  95 */ virtual BOOL GetMute(uint32_t channel, uint32_t* mute) = 0;
  /*  96 */ virtual BOOL Reserved96() = 0;
  /*  97 */ virtual BOOL Reserved97() = 0;
  /*  98 */ virtual BOOL GetSpectrumCompensation(uint32_t frequency, uint32_t span, float* buffer,
                                                 uint32_t count) = 0;
  /*  99 */ virtual BOOL SetFrequency(uint32_t channel, uint32_t frequency) = 0;
  /* 100 */ virtual BOOL GetFrequency(uint32_t channel, uint32_t* frequency) = 0;
  /* 101 */ virtual BOOL GetTemperature(uint32_t* temperature) = 0;
  /* 102 */ virtual BOOL GetDeviceState(uint32_t* state) = 0;
  /* 103 */ virtual BOOL SetDAC(uint32_t routing) = 0;
  /* 104 */ virtual BOOL GetDAC(uint32_t* routing) = 0;
  /* 105 */ virtual BOOL SetBuiltInTest(uint32_t enabled) = 0;
  /* 106 */ virtual BOOL GetBuiltInTest(uint32_t* enabled) = 0;
};

// --- IHalvexDeviceEnumerator, 5 slots -----------------------------------------
class IHalvexDeviceEnumerator {
  // Used in order: Enumerate first, then GetCount, then GetDeviceInfo for each index below that
  // count with sizeof(HalvexDeviceInfo) as the size. The record can be passed to
  // IHalvexDevice::Open, so the enumerator and the device object do not need to know each other.
  HALVEX_INTERFACE_BASE(IHalvexDeviceEnumerator)
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual BOOL Enumerate() = 0;
  /* 3 */ virtual uint32_t GetCount() = 0;
  /* 4 */ virtual BOOL GetDeviceInfo(uint32_t index, HalvexDeviceInfo* info, uint32_t size) = 0;
};

// --- ICohHalvexDeviceSetEnumerator, 5 slots -----------------------------------
class ICohHalvexDeviceSetEnumerator {
  // Follows the pattern of the device enumerator, but one index stands for a whole set.
  // GetDeviceSetInfo therefore takes an array of records, and its count goes by pointer, so the
  // call can write a number back. The array and count fit the two arguments of
  // ICohHalvexDeviceSet::Open.
  HALVEX_INTERFACE_BASE(ICohHalvexDeviceSetEnumerator)
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual BOOL Enumerate() = 0;
  /* 3 */ virtual uint32_t GetCount() = 0;
  /* 4 */ virtual BOOL GetDeviceSetInfo(uint32_t setIndex, HalvexDeviceInfo* buffer, uint32_t* count) = 0;
};

// --- ICohHalvexDeviceSetCallback, 5 slots ---------------------------------------
class ICohHalvexDeviceSetCallback {
  // The object form of HalvexCohCallbacks, with the same five events in the same order and the set
  // as first argument in place of a user value at the end. As with the device callback, there is
  // no reference counting, so the host must keep the object valid while it is registered.
  HALVEX_INTERFACE_BASE(ICohHalvexDeviceSetCallback)
  /* 0 */ virtual void Halvex_CohDDC1StreamCallback(ICohHalvexDeviceSet* set, uint32_t deviceCount,
                                                    const void* const* buffers, uint32_t count,
                                                    uint32_t bitsPerSample) = 0;
  /* 1 */ virtual void Halvex_CohIFCallback(ICohHalvexDeviceSet* set, uint32_t deviceIndex, const int16_t* buffer,
                                            uint32_t count, uint16_t maxADCAmplitude, uint32_t ADCSamplingRate) = 0;
  /* 2 */ virtual void Halvex_CohDDC2StreamCallback(ICohHalvexDeviceSet* set, uint32_t deviceIndex,
                                                    const float* buffer, uint32_t count) = 0;
  /* 3 */ virtual void Halvex_CohDDC2PreprocessedStreamCallback(ICohHalvexDeviceSet* set, uint32_t deviceIndex,
                                                                const float* buffer, uint32_t count, float peak,
                                                                float rms) = 0;
  /* 4 */ virtual void Halvex_CohAudioStreamCallback(ICohHalvexDeviceSet* set, uint32_t deviceIndex,
                                                     uint32_t type, const float* buffer, uint32_t count) = 0;
};

// --- ICohHalvexDeviceSet, 107 slots ---------------------------------------------
// A member is the index of a receiver within the set; member operations act
// on that receiver's channel 0.
class ICohHalvexDeviceSet {
  // Operations with a member argument address one receiver; those without it, such as power,
  // attenuator, DDC1 type and DDC1 frequency, address the set as a whole. Although this table also
  // has 107 slots, its numbers do not line up with IHalvexDevice: starting audio is slot 78 here
  // and 79 there. A pointer to one interface must never be cast to the other. Slots 92 and 93 hold
  // their places so that the later numbers stay fixed.
  HALVEX_INTERFACE_BASE(ICohHalvexDeviceSet)
  /*   0 */ virtual uint32_t AddRef() = 0;
  /*   1 */ virtual uint32_t Release() = 0;
  /*   2 */ virtual BOOL Open(const HalvexDeviceInfo* devices, uint32_t count) = 0;
  /*   3 */ virtual void Close() = 0;
  /*   4 */ virtual BOOL IsOpen() = 0;
  /*   5 */ virtual BOOL CohGetDeviceCount(uint32_t* count) = 0;
  /*   6 */ virtual BOOL CohIsConnected() = 0;
  /*   7 */ virtual void SetCallback(ICohHalvexDeviceSetCallback* callback) = 0;
  /*   8 */ virtual ICohHalvexDeviceSetCallback* GetCallback() = 0;
  /*   9 */ virtual BOOL CohGetDeviceInfo(uint32_t member, HalvexDeviceInfo* info) = 0;
  /*  10 */ virtual BOOL CohGetDeviceInfos(HalvexDeviceInfo* buffer, uint32_t* count) = 0;
  /*  11 */ virtual BOOL CohSetPower(uint32_t power) = 0;
  /*  12 */ virtual BOOL CohGetPower(uint32_t* power) = 0;
  /*  13 */ virtual BOOL CohSetAttenuator(uint32_t attenuation) = 0;
  /*  14 */ virtual BOOL CohGetAttenuator(uint32_t* attenuation) = 0;
  /*  15 */ virtual BOOL CohSetPreselectors(uint32_t low, uint32_t high) = 0;
  /*  16 */ virtual BOOL CohGetPreselectors(uint32_t* low, uint32_t* high) = 0;
  /*  17 */ virtual BOOL CohSetPreamp(uint32_t enabled) = 0;
  /*  18 */ virtual BOOL CohGetPreamp(uint32_t* enabled) = 0;
  /*  19 */ virtual BOOL CohSetInverted(uint32_t inverted) = 0;
  /*  20 */ virtual BOOL CohGetInverted(uint32_t* inverted) = 0;
  /*  21 */ virtual BOOL CohSetADCNoiseBlanker(uint32_t enabled) = 0;
  /*  22 */ virtual BOOL CohGetADCNoiseBlanker(uint32_t* enabled) = 0;
  /*  23 */ virtual BOOL CohSetADCNoiseBlankerThreshold(uint16_t threshold) = 0;
  /*  24 */ virtual BOOL CohGetADCNoiseBlankerThreshold(uint16_t* threshold) = 0;
  /*  25 */ virtual BOOL CohStartIF(uint32_t member, uint16_t period) = 0;
  /*  26 */ virtual BOOL CohStopIF(uint32_t member) = 0;
  /*  27 */ virtual BOOL CohGetDDCInfo(uint32_t ddcType, HalvexDDCInfo* info) = 0;
  /*  28 */ virtual BOOL CohGetDDC1Count(uint32_t* count) = 0;
  /*  29 */ virtual BOOL CohSetDDC1(uint32_t ddcType) = 0;
  /*  30 */ virtual BOOL CohGetDDC1(uint32_t* ddcType, HalvexDDCInfo* info) = 0;
  /*  31 */ virtual BOOL CohStartDDC1(uint32_t samplesPerBuffer) = 0;
  /*  32 */ virtual BOOL CohStopDDC1() = 0;
  /*  33 */ virtual BOOL CohSetDDC1Frequency(uint32_t frequency) = 0;
  /*  34 */ virtual BOOL CohGetDDC1Frequency(uint32_t* frequency) = 0;
  /*  35 */ virtual BOOL CohSetDDC1PhaseShift(uint32_t member, double phaseShift) = 0;
  /*  36 */ virtual BOOL CohGetDDC1PhaseShift(uint32_t member, double* phaseShift) = 0;
  /*  37 */ virtual BOOL CohGetDDC2(uint32_t* ddcType, HalvexDDCInfo* info) = 0;
  /*  38 */ virtual BOOL CohStartDDC2(uint32_t member, uint32_t samplesPerBuffer) = 0;
  /*  39 */ virtual BOOL CohStopDDC2(uint32_t member) = 0;
  /*  40 */ virtual BOOL CohSetDDC2Frequency(uint32_t member, int32_t frequency) = 0;
  /*  41 */ virtual BOOL CohGetDDC2Frequency(uint32_t member, int32_t* frequency) = 0;
  /*  42 */ virtual BOOL CohSetDDC2NoiseBlanker(uint32_t member, uint32_t enabled) = 0;
  /*  43 */ virtual BOOL CohGetDDC2NoiseBlanker(uint32_t member, uint32_t* enabled) = 0;
  /*  44 */ virtual BOOL CohSetDDC2NoiseBlankerThreshold(uint32_t member, double threshold) = 0;
  /*  45 */ virtual BOOL CohGetDDC2NoiseBlankerThreshold(uint32_t member, double* threshold) = 0;
  /*  46 */ virtual BOOL CohGetDDC2NoiseBlankerExcessValue(uint32_t member, double* value) = 0;
  /*  47 */ virtual BOOL CohGetSignalLevel(uint32_t member, float* peak, float* rms) = 0;
  /*  48 */ virtual BOOL CohSetAGC(uint32_t member, uint32_t enabled) = 0;
  /*  49 */ virtual BOOL CohGetAGC(uint32_t member, uint32_t* enabled) = 0;
  /*  50 */ virtual BOOL CohSetAGCParams(uint32_t member, double attack, double decay, double referenceLevel) = 0;
  /*  51 */ virtual BOOL CohGetAGCParams(uint32_t member, double* attack, double* decay, double* referenceLevel) = 0;
  /*  52 */ virtual BOOL CohSetMaxAGCGain(uint32_t member, double maxGain) = 0;
  /*  53 */ virtual BOOL CohGetMaxAGCGain(uint32_t member, double* maxGain) = 0;
  /*  54 */ virtual BOOL CohSetGain(uint32_t member, double gain) = 0;
  /*  55 */ virtual BOOL CohGetGain(uint32_t member, double* gain) = 0;
  /*  56 */ virtual BOOL CohGetCurrentGain(uint32_t member, double* gain) = 0;
  /*  57 */ virtual BOOL CohSetNotchFilter(uint32_t member, uint32_t notch, uint32_t enabled) = 0;
  /*  58 */ virtual BOOL CohGetNotchFilter(uint32_t member, uint32_t notch, uint32_t* enabled) = 0;
  /*  59 */ virtual BOOL CohSetNotchFilterFrequency(uint32_t member, uint32_t notch, int32_t frequency) = 0;
  /*  60 */ virtual BOOL CohGetNotchFilterFrequency(uint32_t member, uint32_t notch, int32_t* frequency) = 0;
  /*  61 */ virtual BOOL CohSetNotchFilterBandwidth(uint32_t member, uint32_t notch, uint32_t bandwidth) = 0;
  /*  62 */ virtual BOOL CohGetNotchFilterBandwidth(uint32_t member, uint32_t notch, uint32_t* bandwidth) = 0;
  /*  63 */ virtual BOOL CohSetNotchFilterLength(uint32_t member, uint32_t notch, uint32_t length) = 0;
  /*  64 */ virtual BOOL CohGetNotchFilterLength(uint32_t member, uint32_t notch, uint32_t* length) = 0;
  /*  65 */ virtual BOOL CohSetDemodulatorMode(uint32_t member, uint32_t mode) = 0;
  /*  66 */ virtual BOOL CohGetDemodulatorMode(uint32_t member, uint32_t* mode) = 0;
  /*  67 */ virtual BOOL CohSetDemodulatorFrequency(uint32_t member, int32_t frequency) = 0;
  /*  68 */ virtual BOOL CohGetDemodulatorFrequency(uint32_t member, int32_t* frequency) = 0;
  /*  69 */ virtual BOOL CohSetDemodulatorFilterBandwidth(uint32_t member, uint32_t bandwidth) = 0;
  /*  70 */ virtual BOOL CohGetDemodulatorFilterBandwidth(uint32_t member, uint32_t* bandwidth) = 0;
  /*  71 */ virtual BOOL CohSetDemodulatorFilterShift(uint32_t member, int32_t shift) = 0;
  /*  72 */ virtual BOOL CohGetDemodulatorFilterShift(uint32_t member, int32_t* shift) = 0;
  /*  73 */ virtual BOOL CohSetDemodulatorFilterLength(uint32_t member, uint32_t length) = 0;
  /*  74 */ virtual BOOL CohGetDemodulatorFilterLength(uint32_t member, uint32_t* length) = 0;
  /*  75 */ virtual BOOL CohSetDemodulatorParam(uint32_t member, uint32_t code, const void* buffer, uint32_t size) = 0;
  /*  76 */ virtual BOOL CohGetDemodulatorParam(uint32_t member, uint32_t code, void* buffer, uint32_t size) = 0;
  /*  77 */ virtual BOOL CohGetDemodulatorState(uint32_t member, uint32_t code, void* buffer, uint32_t size) = 0;
  /*  78 */ virtual BOOL CohStartAudio(uint32_t member, uint32_t samplesPerBuffer) = 0;
  /*  79 */ virtual BOOL CohStopAudio(uint32_t member) = 0;
  /*  80 */ virtual BOOL CohSetAudioFilter(uint32_t member, uint32_t enabled) = 0;
  /*  81 */ virtual BOOL CohGetAudioFilter(uint32_t member, uint32_t* enabled) = 0;
  /*  82 */ virtual BOOL CohSetAudioFilterParams(uint32_t member, uint32_t lowCut, uint32_t highCut, double tilt) = 0;
  /*  83 */ virtual BOOL CohGetAudioFilterParams(uint32_t member, uint32_t* lowCut, uint32_t* highCut,
                                                 double* tilt) = 0;
  /*  84 */ virtual BOOL CohSetAudioFilterLength(uint32_t member, uint32_t length) = 0;
  /*  85 */ virtual BOOL CohGetAudioFilterLength(uint32_t member, uint32_t* length) = 0;
  /*  86 */ virtual BOOL CohSetAudioGain(uint32_t member, double gain) = 0;
  /*  87 */ virtual BOOL CohGetAudioGain(uint32_t member, double* gain) = 0;
  /*  88 */ virtual BOOL CohSetVolume(uint32_t member, uint8_t volume) = 0;
  /*  89 */ virtual BOOL CohGetVolume(uint32_t member, uint8_t* volume) = 0;
  /*  90 */ virtual BOOL CohSetMute(uint32_t member, uint32_t mute) = 0;
  /*  91 */ virtual BOOL CohGetMute(uint32_t member, uint32_t* mute) = 0;
  /*  92 */ virtual BOOL Reserved92() = 0;
  /*  93 */ virtual BOOL Reserved93() = 0;
  /*  94 */ virtual BOOL CohGetSpectrumCompensation(uint32_t member, uint32_t frequency, uint32_t span, float* buffer,
                                                    uint32_t count) = 0;
  /*  95 */ virtual BOOL CohGetTemperature(uint32_t member, uint32_t* temperature) = 0;
  /*  96 */ virtual BOOL CohGetDeviceState(uint32_t member, uint32_t* state) = 0;
  /*  97 */ virtual BOOL CohSetDAC(uint32_t member, uint32_t routing) = 0;
  /*  98 */ virtual BOOL CohGetDAC(uint32_t member, uint32_t* routing) = 0;
  /*  99 */ virtual BOOL CohGetTimestampCounters(double* scaled, uint64_t* raw) = 0;
  /* 100 */ virtual BOOL CohSetBuiltInTest(uint32_t member, uint32_t enabled) = 0;
  /* 101 */ virtual BOOL CohGetBuiltInTest(uint32_t member, uint32_t* enabled) = 0;
  /* 102 */ virtual BOOL CohSetConfiguration(uint32_t mode) = 0;
  /* 103 */ virtual BOOL CohGetConfiguration(uint32_t* mode) = 0;
  /* 104 */ virtual BOOL CohSetExtendedConfigurationParams(uint32_t first, uint32_t second, uint32_t third) = 0;
  /* 105 */ virtual BOOL CohGetExtendedConfigurationParams(uint32_t* first, uint32_t* second, uint32_t* third) = 0;
  /* 106 */ virtual BOOL CohTrigger() = 0;
};

// --- auxiliary objects: shared first four slots ---------------------------------
// Every slot from 4 on fails with error 6 while no device is attached.
class IHalvexEEPROM {
  // Created without a receiver, so SetDevice has to come before any read, write or calibration;
  // until then those calls fail with 6, the Windows code for an invalid handle. Offsets and
  // lengths are 16-bit, so no single call can cover more than 65535 bytes, and a larger value in a
  // host variable would be cut off on the way in. Calibration is given in parts per million: 1 ppm
  // at 10 MHz is 10 Hz.
  HALVEX_INTERFACE_BASE(IHalvexEEPROM)
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual void SetDevice(IHalvexDevice* device) = 0;
  /* 3 */ virtual IHalvexDevice* GetDevice() = 0;
  /* 4 */ virtual BOOL ReadEEPROM(uint16_t offset, void* buffer, uint16_t length) = 0;
  /* 5 */ virtual BOOL WriteEEPROM(uint16_t offset, const void* data, uint16_t length) = 0;
  /* 6 */ virtual BOOL Reserved6() = 0;
  /* 7 */ virtual BOOL CalibrateFrequency(int32_t frequencyError, uint32_t store) = 0;
  /* 8 */ virtual BOOL SetCalibration(double ppm, uint32_t store) = 0;
  /* 9 */ virtual BOOL GetCalibration(double* ppm) = 0;
};

// Starts with the same four slots as the EEPROM interface and needs a device attached in the same
// way. Addresses and lengths are 32-bit here, against 16-bit there. Flash memory in general has to
// be erased before it can be programmed again, and erasing and writing are separate operations in
// this table, each with its own range.
class IHalvexDebug {
  HALVEX_INTERFACE_BASE(IHalvexDebug)
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual void SetDevice(IHalvexDevice* device) = 0;
  /* 3 */ virtual IHalvexDevice* GetDevice() = 0;
  /* 4 */ virtual BOOL SetControlMode(uint32_t mode) = 0;
  /* 5 */ virtual BOOL GetControlMode(uint32_t* mode) = 0;
  /* 6 */ virtual BOOL ReadConfigFlash(uint32_t address, void* buffer, uint32_t length) = 0;
  /* 7 */ virtual BOOL EraseConfigFlash(uint32_t address, uint32_t length) = 0;
  /* 8 */ virtual BOOL WriteConfigFlash(uint32_t address, const void* data, uint32_t length) = 0;
  /* 9 */ virtual BOOL GetFPGAIds(uint32_t* first, uint32_t* second) = 0;
};

// Shares the attach step of the other auxiliary objects and adds a single operation. The count is
// a number of floats, not of bytes: a table of 100 values is passed with 100, although it occupies
// 400 bytes.
class IHalvexSpectrumCompensation {
  HALVEX_INTERFACE_BASE(IHalvexSpectrumCompensation)
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual void SetDevice(IHalvexDevice* device) = 0;
  /* 3 */ virtual IHalvexDevice* GetDevice() = 0;
  /* 4 */ virtual BOOL SetCompensation(const float* table, uint32_t count) = 0;
};

// --- ITarselDiag, 3 slots: the diagnostic report ----------------------------------
class ITarselDiag {
  // Not one of the auxiliary objects above: it has no SetDevice, and slot 2 is WriteReport. Code
  // that treated it as having the four shared slots would call WriteReport with a device pointer
  // as its buffer. The result is a uint32_t and not a BOOL.
  HALVEX_INTERFACE_BASE(ITarselDiag)
  /* 0 */ virtual uint32_t AddRef() = 0;
  /* 1 */ virtual uint32_t Release() = 0;
  /* 2 */ virtual uint32_t WriteReport(char* buffer, uint32_t size) = 0;
};

#undef HALVEX_INTERFACE_BASE

#endif  // __cplusplus

// --- library entry ------------------------------------------------------------------
// CreateInstance(id, &object): non-zero on success with *object holding the
// new interface pointer (reference count 1); zero with the thread's last-error
// code 87 (null object, unknown id) or 14 (no memory) and *object null.
typedef BOOL(HALVEXAPI_CALL* PHALVEX_CREATE_INSTANCE)(uint32_t id, void** object);
// The PHALVEX_CREATE_INSTANCE type above describes the same function for a host that looks it up
// with GetProcAddress, so the two signatures must change together. The new object starts with one
// reference owned by the caller, and each success needs a matching Release. Read the error code
// with GetLastError right after a zero result, since later Windows calls can overwrite it.
HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL CreateInstance(uint32_t id, void** object);

// --- exported device functions ----------------------------------------------------
// Receivers by integer handle (1024 to 1087) and plain callback functions, for
// host programs that do not use the interfaces. OpenDevice(NULL) opens the
// simulated receiver, OpenDevice(HALVEX_FIRST_AVAILABLE_SERIAL) the first one
// that opens, otherwise the receiver with that 8-character serial number
// (letter case ignored); it returns -1 on failure. GetDeviceList copies whole
// 287-byte records and returns their number (with a null buffer and size 0,
// the number of receivers).
typedef int32_t HalvexDeviceHandle;
// A marker value and not a readable string: all bits are set in both builds, because the cast goes
// through intptr_t. It has a meaning only as an argument of OpenDevice; code that logs or measures
// the serial number must test for it first.
#define HALVEX_FIRST_AVAILABLE_SERIAL ((const char*)(intptr_t)-1)
// Call it once for the number, allocate, then call again. Three receivers need 3 * 287 = 861
// bytes; a buffer of 600 has room for two whole records, 574 bytes. Receivers can be plugged in or
// removed between the two calls, so rely on the result of the second one.
HALVEXAPI_EXPORT uint32_t HALVEXAPI_CALL GetDeviceList(HalvexDeviceInfo* buffer, uint32_t bufferSize);
// Test the result against -1 and not against zero. A null serial number is a valid request here
// that yields the simulated receiver, so a host that fails to look up a serial number and passes
// null gets simulated data and not an error.
HALVEXAPI_EXPORT HalvexDeviceHandle HALVEXAPI_CALL OpenDevice(const char* serialNumber);
// Ends the life of the handle. Later calls of the forwarding functions with it return 0 with last
// error 6, as for a number that was never opened.
HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL CloseDevice(HalvexDeviceHandle handle);
// The user value is given once for the whole table and comes back as the last argument of each
// callback. To tell several receivers apart in shared functions, pass a different value per
// handle, because the callbacks receive no handle.
HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL SetCallbacks(HalvexDeviceHandle handle, const HalvexCallbacks* callbacks,
                                                  uintptr_t user);

// The functions that forward to the IHalvexDevice operation of the same name:
// X(name, (parameters), (arguments passed on after the handle)). A handle that is
// not open gives 0 with last error 6; otherwise the operation's result and
// last-error code come back unchanged.
#define HALVEX_DEVICE_FUNCTIONS(X) \
  X(IsDeviceConnected, (HalvexDeviceHandle handle), ()) \
  X(GetDeviceInfo, (HalvexDeviceHandle handle, HalvexDeviceInfo* info, uint32_t size), (info, size)) \
  X(SetPower, (HalvexDeviceHandle handle, uint32_t power), (power)) \
  X(GetPower, (HalvexDeviceHandle handle, uint32_t* power), (power)) \
  X(SetExternalReference, (HalvexDeviceHandle handle, uint32_t enabled), (enabled)) \
  X(GetExternalReference, (HalvexDeviceHandle handle, uint32_t* enabled), (enabled)) \
  X(SetAttenuator, (HalvexDeviceHandle handle, uint32_t attenuation), (attenuation)) \
  X(GetAttenuator, (HalvexDeviceHandle handle, uint32_t* attenuation), (attenuation)) \
  X(SetPreselectors, (HalvexDeviceHandle handle, uint32_t low, uint32_t high), (low, high)) \
  X(GetPreselectors, (HalvexDeviceHandle handle, uint32_t* low, uint32_t* high), (low, high)) \
  X(SetPreamp, (HalvexDeviceHandle handle, uint32_t enabled), (enabled)) \
  X(GetPreamp, (HalvexDeviceHandle handle, uint32_t* enabled), (enabled)) \
  X(SetInverted, (HalvexDeviceHandle handle, uint32_t inverted), (inverted)) \
  X(GetInverted, (HalvexDeviceHandle handle, uint32_t* inverted), (inverted)) \
  X(SetADCNoiseBlanker, (HalvexDeviceHandle handle, uint32_t enabled), (enabled)) \
  X(GetADCNoiseBlanker, (HalvexDeviceHandle handle, uint32_t* enabled), (enabled)) \
  X(SetADCNoiseBlankerThreshold, (HalvexDeviceHandle handle, uint16_t threshold), (threshold)) \
  X(GetADCNoiseBlankerThreshold, (HalvexDeviceHandle handle, uint16_t* threshold), (threshold)) \
  X(StartIF, (HalvexDeviceHandle handle, uint16_t period), (period)) \
  X(StopIF, (HalvexDeviceHandle handle), ()) \
  X(GetDDCInfo, (HalvexDeviceHandle handle, uint32_t ddcType, HalvexDDCInfo* info), (ddcType, info)) \
  X(GetDDC1Count, (HalvexDeviceHandle handle, uint32_t* count), (count)) \
  X(SetDDC1, (HalvexDeviceHandle handle, uint32_t ddcType), (ddcType)) \
  X(GetDDC1, (HalvexDeviceHandle handle, uint32_t* ddcType, HalvexDDCInfo* info), (ddcType, info)) \
  X(StartDDC1, (HalvexDeviceHandle handle, uint32_t samplesPerBuffer), (samplesPerBuffer)) \
  X(StopDDC1, (HalvexDeviceHandle handle), ()) \
  X(StartDDC1Playback, (HalvexDeviceHandle handle, uint32_t samplesPerBuffer, uint32_t bitsPerSample), (samplesPerBuffer, bitsPerSample)) \
  X(PauseDDC1Playback, (HalvexDeviceHandle handle), ()) \
  X(ResumeDDC1Playback, (HalvexDeviceHandle handle), ()) \
  X(SetDDC1Frequency, (HalvexDeviceHandle handle, uint32_t frequency), (frequency)) \
  X(GetDDC1Frequency, (HalvexDeviceHandle handle, uint32_t* frequency), (frequency)) \
  X(GetDDC2, (HalvexDeviceHandle handle, uint32_t* ddcType, HalvexDDCInfo* info), (ddcType, info)) \
  X(StartDDC2, (HalvexDeviceHandle handle, uint32_t channel, uint32_t samplesPerBuffer), (channel, samplesPerBuffer)) \
  X(StopDDC2, (HalvexDeviceHandle handle, uint32_t channel), (channel)) \
  X(SetDDC2Frequency, (HalvexDeviceHandle handle, uint32_t channel, int32_t frequency), (channel, frequency)) \
  X(GetDDC2Frequency, (HalvexDeviceHandle handle, uint32_t channel, int32_t* frequency), (channel, frequency)) \
  X(SetDDC2NoiseBlanker, (HalvexDeviceHandle handle, uint32_t channel, uint32_t enabled), (channel, enabled)) \
  X(GetDDC2NoiseBlanker, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* enabled), (channel, enabled)) \
  X(SetDDC2NoiseBlankerThreshold, (HalvexDeviceHandle handle, uint32_t channel, double threshold), (channel, threshold)) \
  X(GetDDC2NoiseBlankerThreshold, (HalvexDeviceHandle handle, uint32_t channel, double* threshold), (channel, threshold)) \
  X(GetDDC2NoiseBlankerExcessValue, (HalvexDeviceHandle handle, uint32_t channel, double* value), (channel, value)) \
  X(GetSignalLevel, (HalvexDeviceHandle handle, uint32_t channel, float* peak, float* rms), (channel, peak, rms)) \
  X(SetAGC, (HalvexDeviceHandle handle, uint32_t channel, uint32_t enabled), (channel, enabled)) \
  X(GetAGC, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* enabled), (channel, enabled)) \
  X(SetAGCParams, (HalvexDeviceHandle handle, uint32_t channel, double attack, double decay, double referenceLevel), (channel, attack, decay, referenceLevel)) \
  X(GetAGCParams, (HalvexDeviceHandle handle, uint32_t channel, double* attack, double* decay, double* referenceLevel), (channel, attack, decay, referenceLevel)) \
  X(SetMaxAGCGain, (HalvexDeviceHandle handle, uint32_t channel, double maxGain), (channel, maxGain)) \
  X(GetMaxAGCGain, (HalvexDeviceHandle handle, uint32_t channel, double* maxGain), (channel, maxGain)) \
  X(SetGain, (HalvexDeviceHandle handle, uint32_t channel, double gain), (channel, gain)) \
  X(GetGain, (HalvexDeviceHandle handle, uint32_t channel, double* gain), (channel, gain)) \
  X(GetCurrentGain, (HalvexDeviceHandle handle, uint32_t channel, double* gain), (channel, gain)) \
  X(SetNotchFilter, (HalvexDeviceHandle handle, uint32_t channel, uint32_t notch, uint32_t enabled), (channel, notch, enabled)) \
  X(GetNotchFilter, (HalvexDeviceHandle handle, uint32_t channel, uint32_t notch, uint32_t* enabled), (channel, notch, enabled)) \
  X(SetNotchFilterFrequency, (HalvexDeviceHandle handle, uint32_t channel, uint32_t notch, int32_t frequency), (channel, notch, frequency)) \
  X(GetNotchFilterFrequency, (HalvexDeviceHandle handle, uint32_t channel, uint32_t notch, int32_t* frequency), (channel, notch, frequency)) \
  X(SetNotchFilterBandwidth, (HalvexDeviceHandle handle, uint32_t channel, uint32_t notch, uint32_t bandwidth), (channel, notch, bandwidth)) \
  X(GetNotchFilterBandwidth, (HalvexDeviceHandle handle, uint32_t channel, uint32_t notch, uint32_t* bandwidth), (channel, notch, bandwidth)) \
  X(SetNotchFilterLength, (HalvexDeviceHandle handle, uint32_t channel, uint32_t notch, uint32_t length), (channel, notch, length)) \
  X(GetNotchFilterLength, (HalvexDeviceHandle handle, uint32_t channel, uint32_t notch, uint32_t* length), (channel, notch, length)) \
  X(SetDemodulatorMode, (HalvexDeviceHandle handle, uint32_t channel, uint32_t mode), (channel, mode)) \
  X(GetDemodulatorMode, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* mode), (channel, mode)) \
  X(SetDemodulatorFrequency, (HalvexDeviceHandle handle, uint32_t channel, int32_t frequency), (channel, frequency)) \
  X(GetDemodulatorFrequency, (HalvexDeviceHandle handle, uint32_t channel, int32_t* frequency), (channel, frequency)) \
  X(SetDemodulatorFilterBandwidth, (HalvexDeviceHandle handle, uint32_t channel, uint32_t bandwidth), (channel, bandwidth)) \
  X(GetDemodulatorFilterBandwidth, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* bandwidth), (channel, bandwidth)) \
  X(SetDemodulatorFilterShift, (HalvexDeviceHandle handle, uint32_t channel, int32_t shift), (channel, shift)) \
  X(GetDemodulatorFilterShift, (HalvexDeviceHandle handle, uint32_t channel, int32_t* shift), (channel, shift)) \
  X(SetDemodulatorFilterLength, (HalvexDeviceHandle handle, uint32_t channel, uint32_t length), (channel, length)) \
  X(GetDemodulatorFilterLength, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* length), (channel, length)) \
  X(SetDemodulatorParam, (HalvexDeviceHandle handle, uint32_t channel, uint32_t code, const void* buffer, uint32_t size), (channel, code, buffer, size)) \
  X(GetDemodulatorParam, (HalvexDeviceHandle handle, uint32_t channel, uint32_t code, void* buffer, uint32_t size), (channel, code, buffer, size)) \
  X(GetDemodulatorState, (HalvexDeviceHandle handle, uint32_t channel, uint32_t code, void* buffer, uint32_t size), (channel, code, buffer, size)) \
  X(StartAudio, (HalvexDeviceHandle handle, uint32_t channel, uint32_t samplesPerBuffer), (channel, samplesPerBuffer)) \
  X(StopAudio, (HalvexDeviceHandle handle, uint32_t channel), (channel)) \
  X(StartAudioPlayback, (HalvexDeviceHandle handle, uint32_t channel, uint32_t samplesPerBuffer), (channel, samplesPerBuffer)) \
  X(PauseAudioPlayback, (HalvexDeviceHandle handle, uint32_t channel), (channel)) \
  X(ResumeAudioPlayback, (HalvexDeviceHandle handle, uint32_t channel), (channel)) \
  X(SetAudioFilter, (HalvexDeviceHandle handle, uint32_t channel, uint32_t enabled), (channel, enabled)) \
  X(GetAudioFilter, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* enabled), (channel, enabled)) \
  X(SetAudioFilterParams, (HalvexDeviceHandle handle, uint32_t channel, uint32_t lowCut, uint32_t highCut, double tilt), (channel, lowCut, highCut, tilt)) \
  X(GetAudioFilterParams, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* lowCut, uint32_t* highCut, double* tilt), (channel, lowCut, highCut, tilt)) \
  X(SetAudioFilterLength, (HalvexDeviceHandle handle, uint32_t channel, uint32_t length), (channel, length)) \
  X(GetAudioFilterLength, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* length), (channel, length)) \
  X(SetAudioGain, (HalvexDeviceHandle handle, uint32_t channel, double gain), (channel, gain)) \
  X(GetAudioGain, (HalvexDeviceHandle handle, uint32_t channel, double* gain), (channel, gain)) \
  X(SetVolume, (HalvexDeviceHandle handle, uint32_t channel, uint8_t volume), (channel, volume)) \
  X(GetVolume, (HalvexDeviceHandle handle, uint32_t channel, uint8_t* volume), (channel, volume)) \
  X(SetMute, (HalvexDeviceHandle handle, uint32_t channel, uint32_t mute), (channel, mute)) \
  X(GetMute, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* mute), (channel, mute)) \
  X(GetSpectrumCompensation, (HalvexDeviceHandle handle, uint32_t frequency, uint32_t span, float* buffer, uint32_t count), (frequency, span, buffer, count)) \
  X(SetFrequency, (HalvexDeviceHandle handle, uint32_t channel, uint32_t frequency), (channel, frequency)) \
  X(GetFrequency, (HalvexDeviceHandle handle, uint32_t channel, uint32_t* frequency), (channel, frequency)) \
  X(GetTemperature, (HalvexDeviceHandle handle, uint32_t* temperature), (temperature)) \
  X(GetDeviceState, (HalvexDeviceHandle handle, uint32_t* state), (state)) \
  X(SetDAC, (HalvexDeviceHandle handle, uint32_t routing), (routing)) \
  X(GetDAC, (HalvexDeviceHandle handle, uint32_t* routing), (routing)) \
  X(SetBuiltInTest, (HalvexDeviceHandle handle, uint32_t enabled), (enabled)) \
  X(GetBuiltInTest, (HalvexDeviceHandle handle, uint32_t* enabled), (enabled))

// Turns one row of the list into a prototype: the SetPower row becomes BOOL
// SetPower(HalvexDeviceHandle handle, uint32_t power); with the export and calling convention in
// front. The parentheses around each parameter list keep its commas from splitting it into several
// macro arguments. The args column is not needed for a declaration; it serves an expansion that
// writes the forwarding call.
#define HALVEX_DECLARE_DEVICE_FUNCTION(name, params, args) HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL name params;
// Names and signatures come from one list, so a declaration cannot drift from another use of the
// same list. A new row needs an operation of that name in IHalvexDevice. Reference counting, Open,
// Close, IsOpen, the callback slots and the reserved slots have no row; opening, closing and
// callbacks are covered by the functions declared above. The names are global and unmangled, so a
// host cannot define a C function with one of them.
HALVEX_DEVICE_FUNCTIONS(HALVEX_DECLARE_DEVICE_FUNCTION)
#undef HALVEX_DECLARE_DEVICE_FUNCTION

// --- exported coherent-set functions ---------------------------------------------
// Coherent sets by integer handle (2048 to 2079) and plain callback functions.
// CohOpenDeviceSet passes its arguments to the set's Open (null records: that
// many simulated receivers; HALVEX_FIRST_AVAILABLE_DEVICE: the first chain
// found) and returns -1 on failure. CohGetDeviceSetList returns one heap block
// (the header, the set records, then every set's member records in chain
// order) that CohFreeDeviceSetList frees; null on failure.
typedef int32_t HalvexDeviceSetHandle;
// The caller owns the block and must hand it back to CohFreeDeviceSetList. The void in the
// parameter list matters in C, where empty parentheses would leave the arguments unchecked.
HALVEXAPI_EXPORT HalvexDeviceSetList* HALVEXAPI_CALL CohGetDeviceSetList(void);
// One call releases the header, the set records and the member records together. The host's own
// free is no substitute, because the DLL may use a different heap. Pointers taken from the list,
// including each DeviceInfos, are invalid afterwards.
HALVEXAPI_EXPORT void HALVEXAPI_CALL CohFreeDeviceSetList(HalvexDeviceSetList* list);
// With null records the count still matters: null and 4 open a set of four simulated receivers.
// Both handle types are int32_t, so the compiler accepts a device handle where a set handle is
// expected; the ranges 1024 to 1087 and 2048 to 2079 do not overlap, which keeps such a mix-up
// from matching an open set.
HALVEXAPI_EXPORT HalvexDeviceSetHandle HALVEXAPI_CALL CohOpenDeviceSet(const HalvexDeviceInfo* devices,
                                                                       uint32_t count);
// Takes a set handle only. Receivers opened one by one with OpenDevice have their own handles and
// are closed with CloseDevice.
HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL CohCloseDeviceSet(HalvexDeviceSetHandle handle);
// Works like SetCallbacks but takes the five-entry table. The parameter types differ, so passing a
// HalvexCallbacks table here is at least a compiler diagnostic and not a silent misreading.
HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL CohSetCallbacks(HalvexDeviceSetHandle handle, const HalvexCohCallbacks* callbacks,
                                                     uintptr_t user);

// The functions that forward to the ICohHalvexDeviceSet operation of the same
// name, as the device functions do; CohSetDAC passes on only the routing
// field of channel 0 (the two lowest bits), the only channel a member uses.
#define HALVEX_COH_FUNCTIONS(X) \
  X(CohGetDeviceCount, (HalvexDeviceSetHandle handle, uint32_t* count), (count)) \
  X(CohIsConnected, (HalvexDeviceSetHandle handle), ()) \
  X(CohGetDeviceInfo, (HalvexDeviceSetHandle handle, uint32_t member, HalvexDeviceInfo* info), (member, info)) \
  X(CohGetDeviceInfos, (HalvexDeviceSetHandle handle, HalvexDeviceInfo* buffer, uint32_t* count), (buffer, count)) \
  X(CohSetPower, (HalvexDeviceSetHandle handle, uint32_t power), (power)) \
  X(CohGetPower, (HalvexDeviceSetHandle handle, uint32_t* power), (power)) \
  X(CohSetAttenuator, (HalvexDeviceSetHandle handle, uint32_t attenuation), (attenuation)) \
  X(CohGetAttenuator, (HalvexDeviceSetHandle handle, uint32_t* attenuation), (attenuation)) \
  X(CohSetPreselectors, (HalvexDeviceSetHandle handle, uint32_t low, uint32_t high), (low, high)) \
  X(CohGetPreselectors, (HalvexDeviceSetHandle handle, uint32_t* low, uint32_t* high), (low, high)) \
  X(CohSetPreamp, (HalvexDeviceSetHandle handle, uint32_t enabled), (enabled)) \
  X(CohGetPreamp, (HalvexDeviceSetHandle handle, uint32_t* enabled), (enabled)) \
  X(CohSetInverted, (HalvexDeviceSetHandle handle, uint32_t inverted), (inverted)) \
  X(CohGetInverted, (HalvexDeviceSetHandle handle, uint32_t* inverted), (inverted)) \
  X(CohSetADCNoiseBlanker, (HalvexDeviceSetHandle handle, uint32_t enabled), (enabled)) \
  X(CohGetADCNoiseBlanker, (HalvexDeviceSetHandle handle, uint32_t* enabled), (enabled)) \
  X(CohSetADCNoiseBlankerThreshold, (HalvexDeviceSetHandle handle, uint16_t threshold), (threshold)) \
  X(CohGetADCNoiseBlankerThreshold, (HalvexDeviceSetHandle handle, uint16_t* threshold), (threshold)) \
  X(CohStartIF, (HalvexDeviceSetHandle handle, uint32_t member, uint16_t period), (member, period)) \
  X(CohStopIF, (HalvexDeviceSetHandle handle, uint32_t member), (member)) \
  X(CohGetDDCInfo, (HalvexDeviceSetHandle handle, uint32_t ddcType, HalvexDDCInfo* info), (ddcType, info)) \
  X(CohGetDDC1Count, (HalvexDeviceSetHandle handle, uint32_t* count), (count)) \
  X(CohSetDDC1, (HalvexDeviceSetHandle handle, uint32_t ddcType), (ddcType)) \
  X(CohGetDDC1, (HalvexDeviceSetHandle handle, uint32_t* ddcType, HalvexDDCInfo* info), (ddcType, info)) \
  X(CohStartDDC1, (HalvexDeviceSetHandle handle, uint32_t samplesPerBuffer), (samplesPerBuffer)) \
  X(CohStopDDC1, (HalvexDeviceSetHandle handle), ()) \
  X(CohSetDDC1Frequency, (HalvexDeviceSetHandle handle, uint32_t frequency), (frequency)) \
  X(CohGetDDC1Frequency, (HalvexDeviceSetHandle handle, uint32_t* frequency), (frequency)) \
  X(CohSetDDC1PhaseShift, (HalvexDeviceSetHandle handle, uint32_t member, double phaseShift), (member, phaseShift)) \
  X(CohGetDDC1PhaseShift, (HalvexDeviceSetHandle handle, uint32_t member, double* phaseShift), (member, phaseShift)) \
  X(CohGetDDC2, (HalvexDeviceSetHandle handle, uint32_t* ddcType, HalvexDDCInfo* info), (ddcType, info)) \
  X(CohStartDDC2, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t samplesPerBuffer), (member, samplesPerBuffer)) \
  X(CohStopDDC2, (HalvexDeviceSetHandle handle, uint32_t member), (member)) \
  X(CohSetDDC2Frequency, (HalvexDeviceSetHandle handle, uint32_t member, int32_t frequency), (member, frequency)) \
  X(CohGetDDC2Frequency, (HalvexDeviceSetHandle handle, uint32_t member, int32_t* frequency), (member, frequency)) \
  X(CohSetDDC2NoiseBlanker, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t enabled), (member, enabled)) \
  X(CohGetDDC2NoiseBlanker, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* enabled), (member, enabled)) \
  X(CohSetDDC2NoiseBlankerThreshold, (HalvexDeviceSetHandle handle, uint32_t member, double threshold), (member, threshold)) \
  X(CohGetDDC2NoiseBlankerThreshold, (HalvexDeviceSetHandle handle, uint32_t member, double* threshold), (member, threshold)) \
  X(CohGetDDC2NoiseBlankerExcessValue, (HalvexDeviceSetHandle handle, uint32_t member, double* value), (member, value)) \
  X(CohGetSignalLevel, (HalvexDeviceSetHandle handle, uint32_t member, float* peak, float* rms), (member, peak, rms)) \
  X(CohSetAGC, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t enabled), (member, enabled)) \
  X(CohGetAGC, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* enabled), (member, enabled)) \
  X(CohSetAGCParams, (HalvexDeviceSetHandle handle, uint32_t member, double attack, double decay, double referenceLevel), (member, attack, decay, referenceLevel)) \
  X(CohGetAGCParams, (HalvexDeviceSetHandle handle, uint32_t member, double* attack, double* decay, double* referenceLevel), (member, attack, decay, referenceLevel)) \
  X(CohSetMaxAGCGain, (HalvexDeviceSetHandle handle, uint32_t member, double maxGain), (member, maxGain)) \
  X(CohGetMaxAGCGain, (HalvexDeviceSetHandle handle, uint32_t member, double* maxGain), (member, maxGain)) \
  X(CohSetGain, (HalvexDeviceSetHandle handle, uint32_t member, double gain), (member, gain)) \
  X(CohGetGain, (HalvexDeviceSetHandle handle, uint32_t member, double* gain), (member, gain)) \
  X(CohGetCurrentGain, (HalvexDeviceSetHandle handle, uint32_t member, double* gain), (member, gain)) \
  X(CohSetNotchFilter, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t notch, uint32_t enabled), (member, notch, enabled)) \
  X(CohGetNotchFilter, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t notch, uint32_t* enabled), (member, notch, enabled)) \
  X(CohSetNotchFilterFrequency, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t notch, int32_t frequency), (member, notch, frequency)) \
  X(CohGetNotchFilterFrequency, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t notch, int32_t* frequency), (member, notch, frequency)) \
  X(CohSetNotchFilterBandwidth, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t notch, uint32_t bandwidth), (member, notch, bandwidth)) \
  X(CohGetNotchFilterBandwidth, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t notch, uint32_t* bandwidth), (member, notch, bandwidth)) \
  X(CohSetNotchFilterLength, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t notch, uint32_t length), (member, notch, length)) \
  X(CohGetNotchFilterLength, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t notch, uint32_t* length), (member, notch, length)) \
  X(CohSetDemodulatorMode, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t mode), (member, mode)) \
  X(CohGetDemodulatorMode, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* mode), (member, mode)) \
  X(CohSetDemodulatorFrequency, (HalvexDeviceSetHandle handle, uint32_t member, int32_t frequency), (member, frequency)) \
  X(CohGetDemodulatorFrequency, (HalvexDeviceSetHandle handle, uint32_t member, int32_t* frequency), (member, frequency)) \
  X(CohSetDemodulatorFilterBandwidth, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t bandwidth), (member, bandwidth)) \
  X(CohGetDemodulatorFilterBandwidth, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* bandwidth), (member, bandwidth)) \
  X(CohSetDemodulatorFilterShift, (HalvexDeviceSetHandle handle, uint32_t member, int32_t shift), (member, shift)) \
  X(CohGetDemodulatorFilterShift, (HalvexDeviceSetHandle handle, uint32_t member, int32_t* shift), (member, shift)) \
  X(CohSetDemodulatorFilterLength, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t length), (member, length)) \
  X(CohGetDemodulatorFilterLength, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* length), (member, length)) \
  X(CohSetDemodulatorParam, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t code, const void* buffer, uint32_t size), (member, code, buffer, size)) \
  X(CohGetDemodulatorParam, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t code, void* buffer, uint32_t size), (member, code, buffer, size)) \
  X(CohGetDemodulatorState, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t code, void* buffer, uint32_t size), (member, code, buffer, size)) \
  X(CohStartAudio, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t samplesPerBuffer), (member, samplesPerBuffer)) \
  X(CohStopAudio, (HalvexDeviceSetHandle handle, uint32_t member), (member)) \
  X(CohSetAudioFilter, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t enabled), (member, enabled)) \
  X(CohGetAudioFilter, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* enabled), (member, enabled)) \
  X(CohSetAudioFilterParams, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t lowCut, uint32_t highCut, double tilt), (member, lowCut, highCut, tilt)) \
  X(CohGetAudioFilterParams, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* lowCut, uint32_t* highCut, double* tilt), (member, lowCut, highCut, tilt)) \
  X(CohSetAudioFilterLength, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t length), (member, length)) \
  X(CohGetAudioFilterLength, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* length), (member, length)) \
  X(CohSetAudioGain, (HalvexDeviceSetHandle handle, uint32_t member, double gain), (member, gain)) \
  X(CohGetAudioGain, (HalvexDeviceSetHandle handle, uint32_t member, double* gain), (member, gain)) \
  X(CohSetVolume, (HalvexDeviceSetHandle handle, uint32_t member, uint8_t volume), (member, volume)) \
  X(CohGetVolume, (HalvexDeviceSetHandle handle, uint32_t member, uint8_t* volume), (member, volume)) \
  X(CohSetMute, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t mute), (member, mute)) \
  X(CohGetMute, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* mute), (member, mute)) \
  X(CohGetSpectrumCompensation, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t frequency, uint32_t span, float* buffer, uint32_t count), (member, frequency, span, buffer, count)) \
  X(CohGetTemperature, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* temperature), (member, temperature)) \
  X(CohGetDeviceState, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* state), (member, state)) \
  X(CohSetDAC, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t routing), (member, routing & 3u)) \
  X(CohGetDAC, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* routing), (member, routing)) \
  X(CohGetTimestampCounters, (HalvexDeviceSetHandle handle, double* scaled, uint64_t* raw), (scaled, raw)) \
  X(CohSetBuiltInTest, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t enabled), (member, enabled)) \
  X(CohGetBuiltInTest, (HalvexDeviceSetHandle handle, uint32_t member, uint32_t* enabled), (member, enabled)) \
  X(CohSetConfiguration, (HalvexDeviceSetHandle handle, uint32_t mode), (mode)) \
  X(CohGetConfiguration, (HalvexDeviceSetHandle handle, uint32_t* mode), (mode)) \
  X(CohSetExtendedConfigurationParams, (HalvexDeviceSetHandle handle, uint32_t first, uint32_t second, uint32_t third), (first, second, third)) \
  X(CohGetExtendedConfigurationParams, (HalvexDeviceSetHandle handle, uint32_t* first, uint32_t* second, uint32_t* third), (first, second, third)) \
  X(CohTrigger, (HalvexDeviceSetHandle handle), ())

// Works like the device declaration macro and also drops the args column. That column is where the
// mask of CohSetDAC sits: a routing of 0x2D is passed on as 0x2D & 3 = 1. The prototype does not
// show this, and the interface operation itself takes the full value, so the two entry points can
// behave differently for the same number.
#define HALVEX_DECLARE_COH_FUNCTION(name, params, args) HALVEXAPI_EXPORT BOOL HALVEXAPI_CALL name params;
// Each row needs an operation of the same name in ICohHalvexDeviceSet. The Coh prefix keeps these
// names apart from the device functions, which C linkage requires, since CohSetPower and SetPower
// would otherwise collide. The lifetime, callback and reserved slots have no row here either.
HALVEX_COH_FUNCTIONS(HALVEX_DECLARE_COH_FUNCTION)
#undef HALVEX_DECLARE_COH_FUNCTION
