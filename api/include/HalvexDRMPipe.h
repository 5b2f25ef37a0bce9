// The records HalvexAPI and its decoding program HalvexDRM exchange over two
// anonymous pipes (request pipe to the program, reply pipe back). Both sides
// include this header and nothing else of each other. Little-endian, packed.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : uint32_t {
  HALVEX_DRM_BLOCK_SAMPLES = 8192,  // 16-bit samples of the real 48000 Hz signal per request
  HALVEX_DRM_MAX_FRAMES = 19200,    // stereo frames the program's output area holds
  HALVEX_DRM_SERVICE_COUNT = 4,
  HALVEX_DRM_ENTRY_COUNT = 4,
  // Service flag bits of the decoder's status.
  HALVEX_DRM_SERVICE_AUDIO = 0x1,
  HALVEX_DRM_SERVICE_DATA = 0x4,
};

#pragma pack(push, 1)

// Host to program, once: the full path of the decoder library, NUL-terminated,
// zero after the terminator. The program answers with a 32-bit status (0, or
// a Windows error code).
struct HalvexDRMInit {
  char DecoderLibraryPath[1024];
};

// Host to program, per block.
struct HalvexDRMRequest {
  uint8_t Reset;         // non-zero: the decoder restarts
  uint8_t AudioService;  // 0 none, 1..4 service number + 1
  uint8_t DataService;   // 0 none, 1..4 service number + 1
  int16_t Samples[HALVEX_DRM_BLOCK_SAMPLES];
};

struct HalvexDRMReplyHeader {
  int32_t Status;      // the decoder's result for the block, 0 = success
  int32_t FrameCount;  // stereo frames (left, right: signed 16-bit) after the reply
};

// The decoder library's status record, passed through unchanged.
struct HalvexDRMDecoderService {
  uint32_t Flags;  // HALVEX_DRM_SERVICE_*
  char Texts[4][256];
  uint8_t Unused[4];
  uint8_t Values[32];
};

struct HalvexDRMDecoderEntry {
  uint32_t Present;
  uint8_t Kind;
  uint8_t Free[3];
  uint32_t Flag;
  uint32_t Value;
};

struct HalvexDRMDecoderStatus {
  uint32_t Valid;  // 1: fresh with this block
  uint32_t A1, A2, A3, A4;
  uint16_t B1, B2;
  uint32_t C1;
  uint8_t Unused28[4];
  uint64_t D1;
  uint8_t E1;
  uint8_t Unused41[3];
  uint16_t F1, F2;
  uint8_t G1;
  uint8_t Unused49[7];
  uint64_t H1, H2, H3, H4;
  char Label[152];
  HalvexDRMDecoderService Services[HALVEX_DRM_SERVICE_COUNT];
  HalvexDRMDecoderEntry Entries[HALVEX_DRM_ENTRY_COUNT];
  uint8_t Reserved[8];
};

// Program to host, per request: this record, then FrameCount x 4 bytes of audio.
struct HalvexDRMReply {
  HalvexDRMReplyHeader Header;
  HalvexDRMDecoderStatus Status;
};

#pragma pack(pop)

static_assert(sizeof(HalvexDRMInit) == 1024);
static_assert(sizeof(HalvexDRMRequest) == 16387);
static_assert(offsetof(HalvexDRMRequest, Samples) == 3);
static_assert(sizeof(HalvexDRMReplyHeader) == 8);
static_assert(offsetof(HalvexDRMReplyHeader, FrameCount) == 4);
static_assert(sizeof(HalvexDRMDecoderService) == 1064);
static_assert(offsetof(HalvexDRMDecoderService, Texts) == 4);
static_assert(offsetof(HalvexDRMDecoderService, Values) == 1032);
static_assert(sizeof(HalvexDRMDecoderEntry) == 16);
static_assert(offsetof(HalvexDRMDecoderEntry, Kind) == 4);
static_assert(offsetof(HalvexDRMDecoderEntry, Flag) == 8);
static_assert(offsetof(HalvexDRMDecoderEntry, Value) == 12);
static_assert(sizeof(HalvexDRMDecoderStatus) == 4568);
static_assert(offsetof(HalvexDRMDecoderStatus, B1) == 20);
static_assert(offsetof(HalvexDRMDecoderStatus, C1) == 24);
static_assert(offsetof(HalvexDRMDecoderStatus, D1) == 32);
static_assert(offsetof(HalvexDRMDecoderStatus, E1) == 40);
static_assert(offsetof(HalvexDRMDecoderStatus, F1) == 44);
static_assert(offsetof(HalvexDRMDecoderStatus, G1) == 48);
static_assert(offsetof(HalvexDRMDecoderStatus, H1) == 56);
static_assert(offsetof(HalvexDRMDecoderStatus, Label) == 88);
static_assert(offsetof(HalvexDRMDecoderStatus, Services) == 240);
static_assert(offsetof(HalvexDRMDecoderStatus, Entries) == 4496);
static_assert(offsetof(HalvexDRMDecoderStatus, Reserved) == 4560);
static_assert(sizeof(HalvexDRMReply) == 4576);
