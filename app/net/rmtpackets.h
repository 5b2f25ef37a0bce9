// The network protocol's wire tables and records: the 43 packet types with
// their direction, channel byte, minimum total length and coalescing key,
// the close codes, and the packed little-endian records of the header, the
// payloads and the receiver state. Every record is read and written through
// these structs; their sizes are checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr unsigned kRMTHeaderSize = 12;
constexpr unsigned kRMTMaxPacket = 0x20018;  // 131096
constexpr int kRMTPacketTypeCount = 43;
// The most bytes of names a recording list carries.
constexpr unsigned kRMTMaxRecordingList = 131082;

enum TK418RMT_PacketType : uint8_t {
  RMT_PKT_INIT_MASTER = 0,
  RMT_PKT_INIT_LISTENER = 1,
  RMT_PKT_CLIENT_HELLO = 2,
  RMT_PKT_SPECTRUM = 3,
  RMT_PKT_SPECTRUM_RBW = 4,
  RMT_PKT_DEMOD_RESULTS = 5,
  RMT_PKT_PING = 6,
  RMT_PKT_PING_REPLY = 7,
  RMT_PKT_DDC1_INDEX = 8,
  RMT_PKT_TUNING = 9,
  RMT_PKT_ACTIVE_CHANNEL = 10,
  RMT_PKT_DEMOD_MODE = 11,
  RMT_PKT_AUDIO_FILTER = 12,
  RMT_PKT_AGC = 13,
  RMT_PKT_NOISE_BLANKER = 14,
  RMT_PKT_DEMOD_COMMON = 15,
  RMT_PKT_DISPLAY_OFFSET = 16,
  RMT_PKT_DRM_MULTIMEDIA = 17,
  RMT_PKT_AUDIO = 18,
  RMT_PKT_AUDIO_ECHO = 19,
  RMT_PKT_FRONT_END = 20,
  RMT_PKT_RECORDING_LIST_REQUEST = 21,
  RMT_PKT_RECORDING_LIST = 22,
  RMT_PKT_RECORD_START = 23,
  RMT_PKT_PLAYBACK_START = 24,
  RMT_PKT_RECORDER_PAUSE = 25,
  RMT_PKT_RECORDER_STOP = 26,
  RMT_PKT_PLAYBACK_POSITION = 27,
  RMT_PKT_RECORDING_STATUS = 28,
  RMT_PKT_RECORDER_OPTIONS = 29,
  RMT_PKT_PLAYBACK_STATUS = 30,
  RMT_PKT_PAUSE_STATE = 31,
  RMT_PKT_PAUSE_INFO = 32,
  RMT_PKT_CLIENT_RECORDING = 33,
  RMT_PKT_AUDIO_MIX = 34,
  RMT_PKT_SPECTRUM_ENABLE = 35,
  RMT_PKT_AUDIO_FORMAT = 36,
  RMT_PKT_SPECTRUM_RATE = 37,
  RMT_PKT_NOTICE = 38,
  RMT_PKT_SCAN_LIST = 39,
  RMT_PKT_UNUSED_40 = 40,
  RMT_PKT_SCAN_STATE = 41,
  RMT_PKT_SQUELCH = 42,
};

// Who sends a type: the server to clients, a client to the server, both
// (the master and the server's broadcast), or nobody.
enum class TK418RMT_Direction : uint8_t { ToClient, ToServer, Both, Unused };
// The channel byte a type carries: a demodulator channel, the receiver-wide
// value N, either (spectrum lines), or the byte of the packet it answers.
enum class TK418RMT_ChannelKind : uint8_t { Channel, Receiver, ChannelOrReceiver, AsRequest, None };
// What a sender removes from its queue before it queues a packet of the type.
enum class TK418RMT_Coalesce : uint8_t {
  None,         // nothing
  PerLink,      // the spectrum relay's own thinning
  SameSpectrum, // queued packets for the same spectrum
  Channel,      // queued packets of the same channel byte
  Receiver,     // queued packets with the receiver-wide byte N
  AnyChannel,   // queued packets of every channel byte
  QueueLimit,   // not coalesced; dropped past the queue limit
};

struct TK418RMT_TypeInfo {
  uint8_t type;
  const char* name;
  TK418RMT_Direction direction;
  TK418RMT_ChannelKind channel;
  uint32_t minimumLength;  // total length; shorter closes the link with the type as code
  TK418RMT_Coalesce coalesce;
};

inline constexpr TK418RMT_TypeInfo kRMTTypes[kRMTPacketTypeCount] = {
    {0, "RMT_PKT_INIT_MASTER", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::None},
    {1, "RMT_PKT_INIT_LISTENER", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Receiver, 1200, TK418RMT_Coalesce::None},
    {2, "RMT_PKT_CLIENT_HELLO", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 1332, TK418RMT_Coalesce::None},
    {3, "RMT_PKT_SPECTRUM", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::ChannelOrReceiver, 26, TK418RMT_Coalesce::PerLink},
    {4, "RMT_PKT_SPECTRUM_RBW", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::SameSpectrum},
    {5, "RMT_PKT_DEMOD_RESULTS", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Channel, 21, TK418RMT_Coalesce::Channel},
    {6, "RMT_PKT_PING", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 12, TK418RMT_Coalesce::Receiver},
    {7, "RMT_PKT_PING_REPLY", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::AsRequest, 16, TK418RMT_Coalesce::None},
    {8, "RMT_PKT_DDC1_INDEX", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::Receiver},
    {9, "RMT_PKT_TUNING", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Receiver, 76, TK418RMT_Coalesce::Receiver},
    {10, "RMT_PKT_ACTIVE_CHANNEL", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Channel, 12, TK418RMT_Coalesce::AnyChannel},
    {11, "RMT_PKT_DEMOD_MODE", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Channel, 20, TK418RMT_Coalesce::Channel},
    {12, "RMT_PKT_AUDIO_FILTER", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Channel, 36, TK418RMT_Coalesce::Channel},
    {13, "RMT_PKT_AGC", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Channel, 80, TK418RMT_Coalesce::Channel},
    {14, "RMT_PKT_NOISE_BLANKER", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Channel, 28, TK418RMT_Coalesce::Channel},
    {15, "RMT_PKT_DEMOD_COMMON", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Receiver, 24, TK418RMT_Coalesce::Receiver},
    {16, "RMT_PKT_DISPLAY_OFFSET", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Receiver, 24, TK418RMT_Coalesce::Receiver},
    {17, "RMT_PKT_DRM_MULTIMEDIA", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Channel, 20, TK418RMT_Coalesce::Channel},
    {18, "RMT_PKT_AUDIO", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Channel, 24, TK418RMT_Coalesce::QueueLimit},
    {19, "RMT_PKT_AUDIO_ECHO", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::AsRequest, 16, TK418RMT_Coalesce::None},
    {20, "RMT_PKT_FRONT_END", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Receiver, 32, TK418RMT_Coalesce::Receiver},
    {21, "RMT_PKT_RECORDING_LIST_REQUEST", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 17, TK418RMT_Coalesce::Receiver},
    {22, "RMT_PKT_RECORDING_LIST", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Receiver, 12, TK418RMT_Coalesce::None},
    {23, "RMT_PKT_RECORD_START", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 21, TK418RMT_Coalesce::Receiver},
    {24, "RMT_PKT_PLAYBACK_START", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 17, TK418RMT_Coalesce::Receiver},
    {25, "RMT_PKT_RECORDER_PAUSE", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::None},
    {26, "RMT_PKT_RECORDER_STOP", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::None},
    {27, "RMT_PKT_PLAYBACK_POSITION", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::Receiver},
    {28, "RMT_PKT_RECORDING_STATUS", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Receiver, 41, TK418RMT_Coalesce::Receiver},
    {29, "RMT_PKT_RECORDER_OPTIONS", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Receiver, 32, TK418RMT_Coalesce::Receiver},
    {30, "RMT_PKT_PLAYBACK_STATUS", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Receiver, 57, TK418RMT_Coalesce::Receiver},
    {31, "RMT_PKT_PAUSE_STATE", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Channel, 28, TK418RMT_Coalesce::None},
    {32, "RMT_PKT_PAUSE_INFO", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Channel, 32, TK418RMT_Coalesce::Channel},
    {33, "RMT_PKT_CLIENT_RECORDING", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Channel, 20, TK418RMT_Coalesce::Channel},
    {34, "RMT_PKT_AUDIO_MIX", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Channel, 20, TK418RMT_Coalesce::Channel},
    {35, "RMT_PKT_SPECTRUM_ENABLE", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::None},
    {36, "RMT_PKT_AUDIO_FORMAT", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::None},
    {37, "RMT_PKT_SPECTRUM_RATE", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::None},
    {38, "RMT_PKT_NOTICE", TK418RMT_Direction::ToClient, TK418RMT_ChannelKind::Receiver, 13, TK418RMT_Coalesce::None},
    {39, "RMT_PKT_SCAN_LIST", TK418RMT_Direction::ToServer, TK418RMT_ChannelKind::Receiver, 29, TK418RMT_Coalesce::None},
    {40, "", TK418RMT_Direction::Unused, TK418RMT_ChannelKind::None, 12, TK418RMT_Coalesce::None},
    {41, "RMT_PKT_SCAN_STATE", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Receiver, 20, TK418RMT_Coalesce::None},
    {42, "RMT_PKT_SQUELCH", TK418RMT_Direction::Both, TK418RMT_ChannelKind::Channel, 32, TK418RMT_Coalesce::None},
};

// Close codes of a link (TK418RMT_Connection::Disconnect); 1 to 42 are the
// type of a received packet whose payload did not hold.
enum TK418RMT_CloseCode : int {
  kRMTCloseNormal = 0,
  kRMTCloseBadTypeOrShort = -1,  // type 43 or above, or total length below 12
  kRMTCloseTooBig = -2,          // total length above 131096
  kRMTCloseErrorFlag = -3,       // error flag set in a received header
  kRMTCloseBadChannel = -4,      // channel byte above N
  kRMTCloseMismatch = -5,        // the receiver-state record does not fit this receiver
};

// The log texts of the framing and closing (ids of the text table).
enum : unsigned {
  kTextTimeoutConnecting = 234,
  kTextTimeoutInactivity = 235,
  kTextTimeout = 236,
  kTextPacketUnknown = 237,
  kTextPacketTooSmall = 238,
  kTextPacketTooBig = 239,
  kTextProfileFrom = 243,
  kTextRefresh = 244,
  kTextInitMaster = 245,
  kTextInitListener = 246,
  kTextSocketTo = 247,
  kTextClosed = 248,
  kTextSocketClosed = 249,
  kTextDisconnecting = 250,
  kTextDisconnectingServer = 251,
  kTextErrorCode = 252,
  kTextSkippedSpectrum = 253,
  kTextSkippedAudio = 254,
};

#pragma pack(push, 1)

struct TK418RMT_Header {
  uint8_t type;
  uint8_t reserved;
  uint8_t errorFlag;
  uint8_t channel;
  uint32_t totalLength;
  uint32_t sendTime;
};
static_assert(sizeof(TK418RMT_Header) == 12);

// The in-memory packet: one block of exactly totalLength bytes, header first.
struct TK418RMT_Packet {
  TK418RMT_Header header;
  uint8_t* Payload() { return reinterpret_cast<uint8_t*>(this) + kRMTHeaderSize; }
  const uint8_t* Payload() const { return reinterpret_cast<const uint8_t*>(this) + kRMTHeaderSize; }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};
static_assert(sizeof(TK418RMT_Packet) == 12);

struct TK418RMT_ModeBlock {
  uint32_t DemodIndex;
  uint32_t Bandwidth;
  int32_t AudioLow;
  int32_t AudioHigh;
  float DeEmph;
  uint32_t ToneFreq;
  int32_t AudioGain;
  uint32_t EnableAudioFilter;
  uint32_t DRMchannel;
  uint32_t AFC;
};
static_assert(sizeof(TK418RMT_ModeBlock) == 40);

constexpr int kRMTModeCount = 11;

struct TK418RMT_ChannelBlock {
  uint32_t ModeIndex;
  int64_t Freq;
  int32_t IFShift;
  int32_t IFShift2;
  int32_t PBShift;
  uint32_t IsAGC;
  uint32_t SAGCindex;
  uint32_t AGCattack[6];
  uint32_t AGCdecay[6];
  int32_t RefLevel;
  int32_t ManGain;
  int32_t MaxGain;
  uint32_t Notch;
  int32_t NotchFreq;
  uint32_t NotchBW;
  uint32_t Notch2;
  int32_t NotchFreq2;
  uint32_t NotchBW2;
  uint32_t SideBands;
  uint32_t ModeCount;
  uint32_t NBenabled;
  uint32_t NBthreshold;
  uint32_t AudioMix;
  uint32_t SquelchValid;
  uint32_t SquelchFlags;
  int16_t LSquelch;
  uint8_t NSquelch;
  uint8_t VSquelch;
  TK418RMT_ModeBlock Modes[kRMTModeCount];
};
static_assert(sizeof(TK418RMT_ChannelBlock) == 588);
static_assert(offsetof(TK418RMT_ChannelBlock, ModeCount) == 120);
static_assert(offsetof(TK418RMT_ChannelBlock, LSquelch) == 144);
static_assert(offsetof(TK418RMT_ChannelBlock, Modes) == 148);

constexpr int kRMTMaxDDCTypes = 40;

// The receiver part of the state record; n channel blocks follow it.
struct TK418RMT_ReceiverState {
  uint32_t DemodTaps;
  uint8_t Reserved[16];
  int64_t DisplayOffset;
  uint32_t SpectrumInverted;
  uint32_t DDCTypeCount;
  uint32_t DDCBandwidths[kRMTMaxDDCTypes];
  uint32_t DDCSampleRates[kRMTMaxDDCTypes];
  uint32_t DDCBits[kRMTMaxDDCTypes];
  uint32_t AMSrangeTune;
  uint32_t AMSrangeLock;
  uint32_t DDCIndex;
  uint64_t DDC1Frequency;
  uint32_t HFRBWIndex;
  uint32_t DDCRBWIndex;
  uint32_t DemodRBWIndex;
  uint32_t AudioRBWIndex;
  uint32_t NBEnable;
  uint32_t NBThreshold;
  uint32_t AudioMixSwitch;
  uint32_t FrontEndFlags;
  uint32_t Attenuation;
  uint32_t PreselectorLow;
  uint32_t PreselectorHigh;
  uint32_t Range50MHz;
  uint32_t ActiveChannel;
  uint32_t ChannelCount;

  TK418RMT_ChannelBlock* Channels() { return reinterpret_cast<TK418RMT_ChannelBlock*>(this + 1); }
  const TK418RMT_ChannelBlock* Channels() const { return reinterpret_cast<const TK418RMT_ChannelBlock*>(this + 1); }
};
static_assert(sizeof(TK418RMT_ReceiverState) == 592);
static_assert(offsetof(TK418RMT_ReceiverState, DisplayOffset) == 20);
static_assert(offsetof(TK418RMT_ReceiverState, DDCTypeCount) == 32);
static_assert(offsetof(TK418RMT_ReceiverState, DDCSampleRates) == 196);
static_assert(offsetof(TK418RMT_ReceiverState, DDCBits) == 356);
static_assert(offsetof(TK418RMT_ReceiverState, DDCIndex) == 524);
static_assert(offsetof(TK418RMT_ReceiverState, DDC1Frequency) == 528);
static_assert(offsetof(TK418RMT_ReceiverState, FrontEndFlags) == 564);
static_assert(offsetof(TK418RMT_ReceiverState, ActiveChannel) == 584);

// Bytes of a state record with n channel blocks, in 64 bits so that a
// received count cannot wrap the sum.
constexpr uint64_t RMTStateSize(uint64_t n) { return 592 + 588 * n; }

struct TK418RMT_InitMaster {
  TK418RMT_Header header;
  char serial[8];
};
static_assert(sizeof(TK418RMT_InitMaster) == 20);

struct TK418RMT_InitListener {
  TK418RMT_Header header;
  char serial[8];
  TK418RMT_ReceiverState state;
};
static_assert(offsetof(TK418RMT_InitListener, state) == 20);
static_assert(sizeof(TK418RMT_InitListener) == 612);

struct TK418RMT_ClientHello {
  TK418RMT_Header header;
  uint32_t sampleRateIndex;
  int32_t compressionIndex;
  uint32_t wanted[4];
  uint32_t divider[4];
  uint8_t authentication[100];  // left to the authentication of the server and client
  TK418RMT_ReceiverState state;
};
static_assert(offsetof(TK418RMT_ClientHello, authentication) == 52);
static_assert(offsetof(TK418RMT_ClientHello, state) == 152);
static_assert(sizeof(TK418RMT_ClientHello) == 744);

struct TK418RMT_SpectrumLine {
  TK418RMT_Header header;
  uint16_t kind;
  uint16_t adcPeak;
  uint32_t unpackedLength;
  uint32_t dataLength;
  uint8_t lineCount;
  uint8_t flags;
};
static_assert(sizeof(TK418RMT_SpectrumLine) == 26);

struct TK418RMT_Results {
  TK418RMT_Header header;
  uint32_t packedLength;
  uint32_t rawLength;
};
static_assert(sizeof(TK418RMT_Results) == 20);

// A header and one 32-bit value at +12: ping reply, audio echo.
struct TK418RMT_Echo {
  TK418RMT_Header header;
  uint32_t sendTime;
};
static_assert(sizeof(TK418RMT_Echo) == 16);

// Two 32-bit values at +12 and +16: spectrum enable (wanted, spectrum),
// audio format (sample-rate index, compression index), spectrum rate
// (divider, spectrum).
struct TK418RMT_TwoValues {
  TK418RMT_Header header;
  uint32_t first;
  uint32_t second;
};
static_assert(sizeof(TK418RMT_TwoValues) == 20);

struct TK418RMT_AudioRaw {
  TK418RMT_Header header;
  uint32_t sampleRate;
  uint32_t count;
  uint32_t bitRate;
};
static_assert(sizeof(TK418RMT_AudioRaw) == 24);

struct TK418RMT_AudioVorbis {
  TK418RMT_Header header;
  uint32_t sampleRate;
  uint32_t count;  // b + 28
  uint32_t bitRate;
  uint32_t bytes;  // b
  uint32_t beginOfStream;
  uint32_t endOfStream;
  int64_t granulePosition;
  int64_t packetNumber;
};
static_assert(sizeof(TK418RMT_AudioVorbis) == 52);

// The setting packets' payloads.
struct TK418RMT_TuningBlock {
  int64_t Freq;
  int32_t IFShift;
  int32_t IFShift2;
  int32_t PBShift;
  uint32_t Notch;
  uint32_t Notch2;
  int32_t NotchFreq;
  int32_t NotchFreq2;
  uint32_t NotchBW;
  uint32_t NotchBW2;
  uint32_t Bandwidth;
  uint32_t SideBands;
};
static_assert(sizeof(TK418RMT_TuningBlock) == 52);

struct TK418RMT_Tuning {
  TK418RMT_Header header;
  uint64_t DDC1Frequency;
  uint32_t ChannelCount;
  TK418RMT_TuningBlock* Blocks() { return reinterpret_cast<TK418RMT_TuningBlock*>(this + 1); }
  const TK418RMT_TuningBlock* Blocks() const { return reinterpret_cast<const TK418RMT_TuningBlock*>(this + 1); }
};
static_assert(sizeof(TK418RMT_Tuning) == 24);

struct TK418RMT_AudioFilter {
  TK418RMT_Header header;
  uint32_t EnableAudioFilter;
  int32_t AudioLow;
  int32_t AudioHigh;
  float DeEmph;
  int32_t AudioGain;
  int32_t ToneFreq;
};
static_assert(sizeof(TK418RMT_AudioFilter) == 36);

struct TK418RMT_AGC {
  TK418RMT_Header header;
  uint32_t IsAGC;
  uint32_t SAGCindex;
  uint32_t AGCattack[6];
  uint32_t AGCdecay[6];
  int32_t RefLevel;
  int32_t MaxGain;
  int32_t ManGain;
};
static_assert(sizeof(TK418RMT_AGC) == 80);
static_assert(offsetof(TK418RMT_AGC, RefLevel) == 68);

struct TK418RMT_NoiseBlanker {
  TK418RMT_Header header;
  uint32_t NBenabled;
  uint32_t NBthreshold;
  uint32_t ADCEnable;
  uint32_t ADCThreshold;
};
static_assert(sizeof(TK418RMT_NoiseBlanker) == 28);

struct TK418RMT_DemodCommon {
  TK418RMT_Header header;
  uint32_t DemodTaps;
  uint32_t AMSrangeTune;
  uint32_t AMSrangeLock;
};
static_assert(sizeof(TK418RMT_DemodCommon) == 24);

struct TK418RMT_DisplayOffset {
  TK418RMT_Header header;
  int64_t DisplayOffset;
  uint32_t SignalInverted;
};
static_assert(sizeof(TK418RMT_DisplayOffset) == 24);

struct TK418RMT_FrontEnd {
  TK418RMT_Header header;
  uint32_t Flags;
  uint32_t PreselectorLow;
  uint32_t PreselectorHigh;
  uint32_t Attenuation;
  uint32_t Range50MHz;
};
static_assert(sizeof(TK418RMT_FrontEnd) == 32);

struct TK418RMT_Squelch {
  TK418RMT_Header header;
  uint32_t SquelchValid;
  uint32_t SquelchFlags;
  uint32_t LSquelch;
  uint32_t NSquelch;
  uint32_t VSquelch;
};
static_assert(sizeof(TK418RMT_Squelch) == 32);

// The recorder, pause and scanner packets' fixed parts; names follow them.
struct TK418RMT_RecordStart {
  TK418RMT_Header header;
  uint32_t RecAction;
  uint32_t SplitLarge;
  // +20: the name part of the file name, its NUL, then zeros to the length
  // of the whole file name.
};
static_assert(sizeof(TK418RMT_RecordStart) == 20);

struct TK418RMT_PlaybackStart {
  TK418RMT_Header header;
  uint32_t LoopPlayback;
  // +16: the whole file name and its NUL.
};
static_assert(sizeof(TK418RMT_PlaybackStart) == 16);

struct TK418RMT_PlaybackPosition {
  TK418RMT_Header header;
  uint64_t Position;
};
static_assert(sizeof(TK418RMT_PlaybackPosition) == 20);

struct TK418RMT_RecordingStatus {
  TK418RMT_Header header;
  uint32_t State;  // bit 0 recording, bit 1 playing, bit 2 paused
  uint32_t PreBuffer;
  uint32_t OpenFlags;
  uint64_t RecordedBytes;
  uint64_t RecordedTime;
  // +40: the name part of the recording's file name and its NUL.
};
static_assert(sizeof(TK418RMT_RecordingStatus) == 40);
static_assert(offsetof(TK418RMT_RecordingStatus, RecordedBytes) == 24);

struct TK418RMT_RecorderOptions {
  TK418RMT_Header header;
  uint32_t LoopPlayback;
  uint32_t PreBuffer;
  uint32_t StoreFreq;
  uint32_t RecAction;
  uint32_t SplitLarge;
};
static_assert(sizeof(TK418RMT_RecorderOptions) == 32);

struct TK418RMT_PlaybackStatus {
  TK418RMT_Header header;
  uint32_t DDCIndex;
  uint32_t State;
  uint64_t Length;
  uint64_t Position;
  uint32_t SampleRate;
  uint32_t Bits;
  uint32_t TimeStamp;
  uint64_t Frequency;
  // +56: the name part of the played file's name and its NUL.
};
static_assert(sizeof(TK418RMT_PlaybackStatus) == 56);
static_assert(offsetof(TK418RMT_PlaybackStatus, Position) == 28);
static_assert(offsetof(TK418RMT_PlaybackStatus, TimeStamp) == 44);
static_assert(offsetof(TK418RMT_PlaybackStatus, Frequency) == 48);

struct TK418RMT_PauseState {
  TK418RMT_Header header;
  uint32_t PauseRecording;
  uint32_t PausePlaying;
  uint32_t SkipSeconds;
  uint32_t MaxPauseLengthSecs;
};
static_assert(sizeof(TK418RMT_PauseState) == 28);

struct TK418RMT_PauseInfo {
  TK418RMT_Header header;
  uint64_t ReadCount;
  uint64_t WrittenCount;
  uint32_t PauseLength;
};
static_assert(sizeof(TK418RMT_PauseInfo) == 32);

struct TK418RMT_ScanList {
  TK418RMT_Header header;
  uint32_t Count;
  uint32_t ItemSize;
  uint32_t Direction;
  uint32_t Flags;  // bit 0 a new list, bit 1 complete (the scan starts), bits 16-31 the dwell time
  // +28: Count items of 12 bytes, then one byte 0.
};
static_assert(sizeof(TK418RMT_ScanList) == 28);

struct TK418RMT_ScanState {
  TK418RMT_Header header;
  uint32_t Index;
  uint32_t State;
};
static_assert(sizeof(TK418RMT_ScanState) == 20);

#pragma pack(pop)
