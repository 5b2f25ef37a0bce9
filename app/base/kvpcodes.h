// The plug-in interface: the entry points a plug-in module exports, the host
// callback it is given, and every notification, callback, command and query
// code that crosses it. Plug-ins are 32-bit modules: the host handle and the
// radio description's address travel as 32-bit integers.
#pragma once

#include <cstdint>

static_assert(sizeof(void*) == 4, "the plug-in interface is x86-32: addresses travel as 32-bit integers");

// Every result starts as "not handled"; a handler that acts replaces it.
constexpr int32_t kKvpNotHandled = INT32_MIN;
// The version the host passes to kvpPluginInit, and the room for the name.
constexpr int32_t kKvpInterfaceVersion = 0x100;
constexpr int32_t kKvpNameSize = 64;

// Flag bits of kvpPluginInit's result.
constexpr int32_t kKvpFlagAutoStart = 0x20;
constexpr int32_t kKvpFlagNoMenu = 0x40;
constexpr int32_t kKvpFlagStartByHost = 0x80;  // with category 4: a start by name goes to OnStartRequest
constexpr int32_t kKvpFlagRunning = 0x10000;   // added to the flags in answers about a running plug-in
inline int KvpCategory(int32_t flags) { return (flags >> 8) & 0xFF; }

// The host callback and the four entry points; the callee removes its
// arguments (the standard Windows convention).
using KvpHostCallback = int32_t(__stdcall*)(int32_t pluginHandle, int32_t code, int32_t a, int32_t b, void* p);
using KvpPluginInitFn = int32_t(__stdcall*)(int32_t version, const char* identification, char* name,
                                            int32_t nameSize);
using KvpPluginStartFn = int32_t(__stdcall*)(int32_t hostHandle, int32_t radioDescription, KvpHostCallback callback,
                                             uint32_t* notifyMask);
using KvpPluginNotifyFn = int32_t(__stdcall*)(int32_t hostHandle, int32_t code, int32_t a, int32_t b, void* p);
using KvpPluginDoneFn = void(__stdcall*)();

// Notifications the host sends (kvpPluginNotify's code). Codes up to
// 0x3FFF are masked by bit ((code >> 8) & 31) of a plug-in's mask.
enum KvpNotifyCode : int32_t {
  KVP_NOTIFY_SHARED_VALUE = 0x0000,
  KVP_NOTIFY_POWER = 0x0100,
  KVP_NOTIFY_VALUE_GET = 0x0200,
  KVP_NOTIFY_VALUE_GET_DATA = 0x0201,
  KVP_NOTIFY_VALUE_SET = 0x0202,
  KVP_NOTIFY_PLUGIN_STARTED = 0x0300,
  KVP_NOTIFY_PLUGIN_STOPPED = 0x0301,
  KVP_NOTIFY_FREQUENCY = 0x0800,
  KVP_NOTIFY_MODE = 0x0900,
  KVP_NOTIFY_LEVEL = 0x0B00,
  KVP_NOTIFY_SQUELCH = 0x0B01,
  KVP_NOTIFY_SQUELCH_STATE = 0x0B02,
  KVP_NOTIFY_LEVEL_TENTHS = 0x0B05,
  KVP_NOTIFY_ATTENUATOR = 0x0C01,
  KVP_NOTIFY_PREAMP = 0x0C02,
  KVP_NOTIFY_BANDWIDTH = 0x0D00,
  KVP_NOTIFY_FREQUENCY_INFO = 0x0D0B,
  KVP_NOTIFY_DDC_INFO = 0x0D0C,
  KVP_NOTIFY_VOLUME = 0x0E00,
  KVP_NOTIFY_MUTE = 0x0E01,
  KVP_NOTIFY_STREAM = 0x0E07,
  KVP_NOTIFY_LEVEL_RECORD = 0x0E09,
  KVP_NOTIFY_CORRECTION_CHANGED = 0x0E30,
  KVP_NOTIFY_SCANNER_STATE = 0x0F00,
  KVP_NOTIFY_ACTIVE_CHANNEL = 0x0F02,
  KVP_NOTIFY_STOP = 0x4000,
  KVP_NOTIFY_WINDOW_STATE = 0x4001,
  KVP_NOTIFY_WINDOW_VISIBLE = 0x4002,
  KVP_NOTIFY_RADIO_DESCRIPTION = 0x4005,
};
constexpr int32_t kKvpLastMaskedCode = 0x3FFF;
// The stream kinds of KVP_NOTIFY_STREAM's a.
constexpr int32_t kKvpStreamDDC2 = 5, kKvpStreamAudio = 8, kKvpStreamDDC1 = 9;

// Host callback codes the host answers itself.
enum KvpCallbackCode : int32_t {
  KVP_CB_COMMAND_1402 = 0x1402,
  KVP_CB_PLUGIN_ENDED = 0x4000,
  KVP_CB_SET_SHARED_VALUE = 0x4001,
  KVP_CB_QUERY = 0x4002,
  KVP_CB_SET_NOTIFY_MASK = 0x4003,
  KVP_CB_WINDOW_STATE = 0x4004,
  KVP_CB_WINDOW_VISIBLE = 0x4005,
  KVP_CB_RADIO_DESCRIPTION = 0x4006,
  KVP_CB_GET_VALUE = 0x4100,  // to 0x4104
  KVP_CB_GET_VALUE_LAST = 0x4104,
  KVP_CB_SET_VALUE = 0x4105,  // and 0x4106
  KVP_CB_SET_VALUE_LAST = 0x4106,
  KVP_CB_ENUM_PLUGINS = 0x4200,
  KVP_CB_START_PLUGIN = 0x4201,
  KVP_CB_STOP_PLUGIN = 0x4202,
};
// The record size notification 0x0201 announces.
constexpr int32_t kKvpValueDataSize = 464;

// Receiver commands the main window carries out (host callback codes).
enum KvpReceiverCommand : int32_t {
  KVP_CMD_POWER = 0x0000,
  KVP_CMD_FREQUENCY = 0x0800,
  KVP_CMD_DDC_FREQUENCY = 0x0801,
  KVP_CMD_MODE = 0x0900,
  KVP_CMD_BANDWIDTH = 0x0902,
  KVP_CMD_DDC_RATE = 0x0903,
  KVP_CMD_SQUELCH = 0x0B00,
  KVP_CMD_PREAMP = 0x0D00,
  KVP_CMD_ATTENUATOR = 0x0D01,
  KVP_CMD_AGC = 0x0E00,
  KVP_CMD_GAIN = 0x0E01,
  KVP_CMD_GAIN2 = 0x0E02,
  KVP_CMD_FREQUENCY_INFO = 0x0F01,
  KVP_CMD_VOLUME = 0x1100,
  KVP_CMD_MUTE = 0x1101,
  KVP_CMD_AUDIO_FILTER = 0x1106,
  KVP_CMD_STREAM_BLOCK = 0x110A,  // the one code honoured from any thread
  KVP_CMD_SELECT_CHANNEL = 0x150A,
};
// The range of codes a receiver component takes besides code 0.
constexpr int32_t kKvpReceiverFirst = 0x0800, kKvpReceiverLast = 0x1509;

// Query codes of host callback 0x4002.
enum KvpQueryCode : int32_t {
  KVP_QUERY_SHARED_VALUE = 0x0000,
  KVP_QUERY_POWER = 0x0100,
  KVP_QUERY_PLUGIN_RUNNING = 0x0300,
  KVP_QUERY_PLUGIN_STOPPED = 0x0301,
  KVP_QUERY_FREQUENCY = 0x0800,
  KVP_QUERY_MODE = 0x0900,
  KVP_QUERY_LEVEL = 0x0B00,
  KVP_QUERY_SQUELCH = 0x0B01,
  KVP_QUERY_SQUELCH_STATE = 0x0B02,
  KVP_QUERY_LEVEL_TENTHS = 0x0B05,
  KVP_QUERY_ATTENUATOR = 0x0C01,
  KVP_QUERY_PREAMP = 0x0C02,
  KVP_QUERY_BANDWIDTH = 0x0D00,
  KVP_QUERY_AGC = 0x0D01,
  KVP_QUERY_GAIN = 0x0D02,
  KVP_QUERY_GAIN2 = 0x0D06,
  KVP_QUERY_FREQUENCY_INFO = 0x0D0B,
  KVP_QUERY_DDC_RATE = 0x0D0C,
  KVP_QUERY_VOLUME = 0x0E00,
  KVP_QUERY_MUTE = 0x0E01,
  KVP_QUERY_AUDIO_FILTER = 0x0E06,
  KVP_QUERY_CORRECTION = 0x0E30,
  KVP_QUERY_SCANNER_STATE = 0x0F00,
  KVP_QUERY_ACTIVE_CHANNEL = 0x0F02,
  KVP_QUERY_MINIMIZED = 0x4001,
  KVP_QUERY_VISIBLE = 0x4002,
  KVP_QUERY_RADIO_DESCRIPTION = 0x4005,
};

// The 32-bit frequency of the receiver component: bit 31 clear, Hz; set,
// the low 31 bits in units of 10 Hz.
using PackedFrequency32 = uint32_t;
inline PackedFrequency32 PackFrequency32(uint64_t hz) {
  if (hz <= 2000000000ull) return static_cast<uint32_t>(hz);
  return static_cast<uint32_t>((hz / 10) & 0x7FFFFFFFu) | 0x80000000u;
}
// Its reverse is the widget library's UnpackFrequency32 (myfloatedit.h).
