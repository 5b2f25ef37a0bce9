// The network audio's Vorbis codec set-up, shared by both ends: the server's
// encoder (mono, managed with only the nominal bit rate, one comment) and the
// client's decoder, which never receives the three header packets and makes
// them with a local encoder set up exactly as the server's.
#pragma once

#include <vorbis/codec.h>

#include <cstdint>

// libvorbis' encoder or decoder state; `ready` once the four parts are set up.
struct TK418RMT_VorbisState {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  bool ready = false;
};

// The encoder as the server runs it; false (nothing left set up) when the
// library refuses the rate or bit rate. When headers is given, the three
// header packets are copied into it (freed with RMTVorbisFreeHeaders).
struct TK418RMT_VorbisHeaders {
  unsigned char* bytes[3] = {};
  long size[3] = {};
};
bool RMTVorbisEncoderInit(TK418RMT_VorbisState* state, uint32_t rate, uint32_t bitRate,
                          TK418RMT_VorbisHeaders* headers);
void RMTVorbisFreeHeaders(TK418RMT_VorbisHeaders* headers);
// Clears a set-up state (block, dsp state, comment, info) and marks it not
// ready; nothing when it is not.
void RMTVorbisClear(TK418RMT_VorbisState* state);

// The client's decoder for one channel.
class TK418RMT_VorbisDecoder {
public:
  TK418RMT_VorbisDecoder() = default;
  ~TK418RMT_VorbisDecoder() { Clear(); }
  TK418RMT_VorbisDecoder(const TK418RMT_VorbisDecoder&) = delete;
  TK418RMT_VorbisDecoder& operator=(const TK418RMT_VorbisDecoder&) = delete;

  enum Result { kReady, kEncoderFailed, kHeadersFailed, kSynthesisFailed };
  // Sets the decoder up for a stream of that rate and nominal bit rate.
  Result Setup(uint32_t rate, uint32_t bitRate);
  bool IsReady() const { return state.ready; }
  // The rate and nominal bit rate it was set up for.
  uint32_t GetRate() const { return state.ready ? uint32_t(state.info.rate) : 0; }
  uint32_t GetBitRate() const { return state.ready ? uint32_t(state.info.bitrate_nominal) : 0; }
  void Clear() { RMTVorbisClear(&state); }

  // Takes one packet; false when the decoder refuses it (nothing comes out).
  bool Feed(const uint8_t* bytes, uint32_t count, bool beginOfStream, bool endOfStream, int64_t granule,
            int64_t packetNumber);
  // The decoded mono samples waiting (0 when none) and their consumption.
  int Pending(float** samples);
  void Consume(int count);

private:
  TK418RMT_VorbisState state;
};
