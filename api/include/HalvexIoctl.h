// Control codes and request records between HalvexAPI's driver access layer
// and the Halvexx64 kernel-mode driver. Both sides include this one header,
// so it depends on nothing but <stdint.h> and builds in user and kernel code.
#pragma once

#include <stdint.h>

// Every code is device type 0x22, function 0xA00..0xAA0, any access, with the
// transfer method in the two low bits.
#define HALVEX_CTL_CODE(function, method) \
  ((uint32_t)((0x22u << 16) | (0u << 14) | ((uint32_t)(function) << 2) | (uint32_t)(method)))

enum HalvexTransferMethod : uint32_t {
  HALVEX_METHOD_BUFFERED = 0,
  HALVEX_METHOD_IN_DIRECT = 1,   // data buffer read by the driver (toward the device)
  HALVEX_METHOD_OUT_DIRECT = 2,  // data buffer written by the driver (from the device)
};

// --- device, power, FPGA, EEPROM -----------------------------------------
// u32 out (exactly 4) = HALVEX_INTERFACE_VERSION.
constexpr uint32_t IOCTL_HALVEX_GET_INTERFACE_VERSION = 0x222800;
// u8 out (exactly 1) = interface type (0 = PCI Express).
constexpr uint32_t IOCTL_HALVEX_GET_INTERFACE_TYPE = 0x222804;
// HalvexDriverDeviceInfo out (exactly 8202).
constexpr uint32_t IOCTL_HALVEX_GET_DEVICE_INFO = 0x222808;
// u32 out (exactly 4), all bits set while the device exists; the library's
// connection test.
constexpr uint32_t IOCTL_HALVEX_GET_POWER = 0x22280C;
// u32 in (exactly 4), non-zero = on; off stops every stream.
constexpr uint32_t IOCTL_HALVEX_SET_POWER = 0x222810;
// Direct input: the FPGA configuration image as the data buffer.
constexpr uint32_t IOCTL_HALVEX_LOAD_FPGA = 0x222815;
// u16 in (exactly 2), threshold; 32767 = off.
constexpr uint32_t IOCTL_HALVEX_SET_ADC_NOISE_BLANKER = 0x222818;
// u32 in (exactly 4), front-end control register, hardware versions below 266.
constexpr uint32_t IOCTL_HALVEX_WRITE_CONTROL = 0x22281C;
// Direct output: HalvexEEPROMRequest in, Length bytes into the data buffer.
constexpr uint32_t IOCTL_HALVEX_READ_EEPROM = 0x222822;
// Direct input: HalvexEEPROMRequest in, Length bytes from the data buffer.
constexpr uint32_t IOCTL_HALVEX_WRITE_EEPROM = 0x222825;
// char[8] in (exactly 8): writes a new serial number (two digits, one letter
// "A"-"L", five digits) into the EEPROM and the driver's cached image.
constexpr uint32_t IOCTL_HALVEX_WRITE_SERIAL_NUMBER = 0x222828;
// u16 out (exactly 2), ADC peak value.
constexpr uint32_t IOCTL_HALVEX_GET_ADC_PEAK = 0x22282C;
// u32 out (exactly 4), degrees Celsius.
constexpr uint32_t IOCTL_HALVEX_GET_TEMPERATURE = 0x222830;
// u32 out (exactly 4), bit 0 = HALVEX_DEVICE_STATE_OVERHEAT.
constexpr uint32_t IOCTL_HALVEX_GET_DEVICE_STATE = 0x222834;
// No buffers; pends until the driver has an event (overheat shutdown).
constexpr uint32_t IOCTL_HALVEX_WAIT_NOTIFICATION = 0x222838;
// As IOCTL_HALVEX_WRITE_CONTROL, hardware versions 266 and above.
constexpr uint32_t IOCTL_HALVEX_WRITE_CONTROL2 = 0x22283C;

// --- IF stream (stream request 0) ----------------------------------------
// u16 in (exactly 2), period in milliseconds, not 0.
constexpr uint32_t IOCTL_HALVEX_START_IF = 0x222840;
constexpr uint32_t IOCTL_HALVEX_STOP_IF = 0x222844;
// Direct output: one HALVEX_IF_BLOCK_BYTES block of signed 16-bit samples.
constexpr uint32_t IOCTL_HALVEX_READ_IF_STREAM = 0x22284A;

// --- DDC1 streams: first stream, then its twins for the second -------------
// HalvexDDCStreamConfig in (exactly 1050).
constexpr uint32_t IOCTL_HALVEX_START_DDC1 = 0x22287C;
// No buffers; enables the configured engine.
constexpr uint32_t IOCTL_HALVEX_ARM_DDC1 = 0x222880;
constexpr uint32_t IOCTL_HALVEX_STOP_DDC1 = 0x222884;
// u32 in (exactly 4), frequency word.
constexpr uint32_t IOCTL_HALVEX_SET_DDC1_FREQUENCY = 0x222888;
// Direct output: one block of BitsPerSample x SamplesPerBlock x 2 / 8 bytes.
constexpr uint32_t IOCTL_HALVEX_READ_DDC1_STREAM = 0x22288E;
// u32 in (exactly 4), phase word.
constexpr uint32_t IOCTL_HALVEX_SET_DDC1_PHASE = 0x222890;
// u64 out (exactly 8), timestamp counter in ADC clock periods (10 ns).
constexpr uint32_t IOCTL_HALVEX_GET_DDC1_TIMESTAMP = 0x222894;

constexpr uint32_t IOCTL_HALVEX_START_DDC1_2 = 0x2228BC;
constexpr uint32_t IOCTL_HALVEX_ARM_DDC1_2 = 0x2228C0;
constexpr uint32_t IOCTL_HALVEX_STOP_DDC1_2 = 0x2228C4;
constexpr uint32_t IOCTL_HALVEX_SET_DDC1_FREQUENCY_2 = 0x2228C8;
constexpr uint32_t IOCTL_HALVEX_READ_DDC1_STREAM_2 = 0x2228CE;
constexpr uint32_t IOCTL_HALVEX_SET_DDC1_PHASE_2 = 0x2228D0;
constexpr uint32_t IOCTL_HALVEX_GET_DDC1_TIMESTAMP_2 = 0x2228D4;

// Offset from a first-stream DDC1 code to its second-stream twin.
constexpr uint32_t HALVEX_DDC1_STREAM2_OFFSET = 0x40;

// --- wide-band offload path ----------------------------------------------
// HalvexDDCStreamConfig in (exactly 1050); the driver sets bit 15 of ControlWord0.
constexpr uint32_t IOCTL_HALVEX_START_WIDEBAND = 0x222900;
constexpr uint32_t IOCTL_HALVEX_STOP_WIDEBAND = 0x222904;
// u32 in (exactly 4), frequency word.
constexpr uint32_t IOCTL_HALVEX_SET_WIDEBAND_FREQUENCY = 0x222908;
// Direct output: OutputSamples x 8 bytes (32-bit I/Q pairs).
constexpr uint32_t IOCTL_HALVEX_READ_WIDEBAND_STREAM = 0x22290E;
// Direct input: InputSamples 16-bit I/Q pairs.
constexpr uint32_t IOCTL_HALVEX_WRITE_WIDEBAND_STREAM = 0x222911;

// --- output stream (host to device) ----------------------------------------
// u32 in (4 bytes, mode 1 or 2; without input mode 1).
constexpr uint32_t IOCTL_HALVEX_START_OUTPUT = 0x222940;
constexpr uint32_t IOCTL_HALVEX_STOP_OUTPUT = 0x222944;
// Direct input: count x 8 bytes.
constexpr uint32_t IOCTL_HALVEX_WRITE_OUTPUT_STREAM = 0x222949;

// --- synchronisation link between receivers --------------------------------
// u32 in (exactly 4), non-zero drives the outgoing link line.
constexpr uint32_t IOCTL_HALVEX_SET_CHAIN_PROBE = 0x222980;
// u32 out (exactly 4), non-zero when the incoming line is driven.
constexpr uint32_t IOCTL_HALVEX_GET_CHAIN_PROBE = 0x222984;
// HalvexSyncConfig in (exactly 5).
constexpr uint32_t IOCTL_HALVEX_SET_SYNC_CONFIG = 0x222988;
// u8 in (exactly 1), the receiver's position in its chain.
constexpr uint32_t IOCTL_HALVEX_TRIGGER = 0x22298C;
// u32 out (exactly 4).
constexpr uint32_t IOCTL_HALVEX_GET_SYNC_STATUS = 0x222990;

// --- configuration flash ---------------------------------------------------
// u8 in (exactly 1), 0 asserts chip select, other values release it.
constexpr uint32_t IOCTL_HALVEX_SPI_SELECT = 0x2229C0;
// Bytes in, shifted out to the flash (length = count).
constexpr uint32_t IOCTL_HALVEX_SPI_WRITE = 0x2229C4;
// Bytes out, shifted in from the flash (length = count).
constexpr uint32_t IOCTL_HALVEX_SPI_READ = 0x2229C8;
// Two u32 out (exactly 8), FPGA identification words.
constexpr uint32_t IOCTL_HALVEX_GET_FPGA_IDS = 0x2229CC;

// No buffers; restarts the FPGA logic without a new upload.
constexpr uint32_t IOCTL_HALVEX_RESET_HARDWARE = 0x222A80;

static_assert(IOCTL_HALVEX_GET_INTERFACE_VERSION == HALVEX_CTL_CODE(0xA00, HALVEX_METHOD_BUFFERED));
static_assert(IOCTL_HALVEX_LOAD_FPGA == HALVEX_CTL_CODE(0xA05, HALVEX_METHOD_IN_DIRECT));
static_assert(IOCTL_HALVEX_READ_EEPROM == HALVEX_CTL_CODE(0xA08, HALVEX_METHOD_OUT_DIRECT));
static_assert(IOCTL_HALVEX_RESET_HARDWARE == HALVEX_CTL_CODE(0xAA0, HALVEX_METHOD_BUFFERED));
static_assert(IOCTL_HALVEX_READ_DDC1_STREAM_2 == IOCTL_HALVEX_READ_DDC1_STREAM + HALVEX_DDC1_STREAM2_OFFSET);
static_assert(IOCTL_HALVEX_GET_DDC1_TIMESTAMP_2 == IOCTL_HALVEX_GET_DDC1_TIMESTAMP + HALVEX_DDC1_STREAM2_OFFSET);

// --- constants of the contract ---------------------------------------------
constexpr uint32_t HALVEX_INTERFACE_VERSION = 7;   // the version this library requires
constexpr uint8_t HALVEX_INTERFACE_TYPE_PCIE = 0;
constexpr uint32_t HALVEX_EEPROM_SIZE = 8192;
constexpr uint32_t HALVEX_IF_BLOCK_SAMPLES = 65536;          // signed 16-bit
constexpr uint32_t HALVEX_IF_BLOCK_BYTES = 0x20000;
constexpr uint32_t HALVEX_FPGA_IMAGE_SIZE = 718569;
constexpr uint32_t HALVEX_DEVICE_STATE_OVERHEAT = 0x1;       // GET_DEVICE_STATE bit 0
constexpr uint16_t HALVEX_ADC_NOISE_BLANKER_OFF = 32767;
constexpr uint32_t HALVEX_DDC_MAX_COEFFICIENTS = 256;
constexpr uint32_t HALVEX_DDC_COEFFICIENT_MASK = 0x3FFFF;    // signed 18-bit in the low bits
constexpr uint16_t HALVEX_DDC_CONTROL_RUN = 0x0001;          // ControlWord0 bit 0
constexpr uint16_t HALVEX_DDC_CONTROL_32BIT = 0x0010;        // ControlWord0 bit 4
constexpr uint16_t HALVEX_DDC_CONTROL_MODE = 0x4000;         // added when ControlMode != 0
constexpr uint16_t HALVEX_DDC_CONTROL_WIDEBAND = 0x8000;     // ControlWord0 bit 15
constexpr uint16_t HALVEX_DDC_STAGE_INTERPOLATE = 0x2000;    // ControlWord3 bit 13

// Device interface class of the driver, laid out as a Windows GUID:
// {190A458A-ADB8-4767-9604-99C4469B4028}.
struct HalvexInterfaceClassId {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
constexpr HalvexInterfaceClassId HALVEX_INTERFACE_CLASS = {
    0x190A458A, 0xADB8, 0x4767, {0x96, 0x04, 0x99, 0xC4, 0x46, 0x9B, 0x40, 0x28}};

// --- request records (packed, little-endian) -------------------------------
#pragma pack(push, 1)

// Input of IOCTL_HALVEX_READ_EEPROM / IOCTL_HALVEX_WRITE_EEPROM; Length >= 1
// and Offset + Length <= HALVEX_EEPROM_SIZE.
struct HalvexEEPROMRequest {
  uint16_t Offset;
  uint16_t Length;
};

// Output of IOCTL_HALVEX_GET_DEVICE_INFO.
struct HalvexDriverDeviceInfo {
  uint8_t InterfaceType;           // 0
  char SerialNumber[8];            // not terminated here ...
  uint8_t Terminator;              // ... this byte is 0
  uint8_t EEPROM[HALVEX_EEPROM_SIZE];  // the driver's cached image
};

// Input of IOCTL_HALVEX_START_DDC1 (both streams) and IOCTL_HALVEX_START_WIDEBAND.
// ControlWord1..3 are the engine's three decimating stages: bits 3-7 the
// factor, bits 8-12 the scaling shift, 0x0001 a pass-through stage.
struct HalvexDDCStreamConfig {
  uint32_t ByteRate;        // bytes per second of the stream; 0 for the wide-band path
  uint16_t ControlWord0;    // bit 0 run (held clear by the driver until ARM), bit 4 32-bit
  uint16_t ControlWord1;
  uint16_t ControlWord2;
  uint16_t ControlWord3;    // bit 13: final stage also interpolates by 2
  uint16_t ControlWord4;    // tap count of the final filter
  uint32_t FrequencyWord;
  uint32_t PhaseWord;
  uint32_t CoefficientCount;  // 1 .. 256
  uint32_t Coefficients[HALVEX_DDC_MAX_COEFFICIENTS];
};

// Input of IOCTL_HALVEX_SET_SYNC_CONFIG.
struct HalvexSyncConfig {
  uint32_t Mode;      // 0 or not 0
  uint8_t Position;   // position in the chain
};

#pragma pack(pop)

static_assert(sizeof(HalvexEEPROMRequest) == 4);
static_assert(sizeof(HalvexDriverDeviceInfo) == 8202);
static_assert(__builtin_offsetof(HalvexDriverDeviceInfo, SerialNumber) == 1);
static_assert(__builtin_offsetof(HalvexDriverDeviceInfo, Terminator) == 9);
static_assert(__builtin_offsetof(HalvexDriverDeviceInfo, EEPROM) == 10);
static_assert(sizeof(HalvexDDCStreamConfig) == 1050);
static_assert(__builtin_offsetof(HalvexDDCStreamConfig, ControlWord0) == 4);
static_assert(__builtin_offsetof(HalvexDDCStreamConfig, ControlWord4) == 12);
static_assert(__builtin_offsetof(HalvexDDCStreamConfig, FrequencyWord) == 14);
static_assert(__builtin_offsetof(HalvexDDCStreamConfig, PhaseWord) == 18);
static_assert(__builtin_offsetof(HalvexDDCStreamConfig, CoefficientCount) == 22);
static_assert(__builtin_offsetof(HalvexDDCStreamConfig, Coefficients) == 26);
static_assert(sizeof(HalvexSyncConfig) == 5);
