// The network audio's Vorbis set-up and the client's decoder (rmtvorbis.h).
#include "rmtvorbis.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>
#include <new>

// Sets up info, comment, dsp state and block in that order. Until ready is set RMTVorbisClear does
// nothing, so each early failure clears by hand just the parts made so far.
bool RMTVorbisEncoderInit(TK418RMT_VorbisState* s, uint32_t rate, uint32_t bitRate, TK418RMT_VorbisHeaders* headers) {
  RMTVorbisClear(s);
  vorbis_info_init(&s->info);
  // One channel; the -1 before and after the nominal bit rate leave the maximum and minimum unset.
  if (vorbis_encode_init(&s->info, 1, long(rate), -1, long(bitRate), -1) != 0) {
    vorbis_info_clear(&s->info);
    return false;
  }
  vorbis_comment_init(&s->comment);
  vorbis_comment_add_tag(&s->comment, "Halvex RMT", "Audio stream");
  if (vorbis_analysis_init(&s->dsp, &s->info) != 0) {
    vorbis_comment_clear(&s->comment);
    vorbis_info_clear(&s->info);
    return false;
  }
  vorbis_block_init(&s->dsp, &s->block);
  ogg_packet p[3];
  if (vorbis_analysis_headerout(&s->dsp, &s->comment, &p[0], &p[1], &p[2]) != 0) {
    // All four parts exist by now, so marking the state ready lets RMTVorbisClear release them;
    // without the mark it would return at once.
    s->ready = true;
    RMTVorbisClear(s);
    return false;
  }
  s->ready = true;
  if (headers) {
    // The packets point into memory that belongs to the encoder, so they are copied to outlive it.
    for (int i = 0; i < 3; ++i) {
      headers->bytes[i] = new (std::nothrow) unsigned char[size_t(p[i].bytes) + 1];
      // If the second copy fails, the first is freed and the empty entries are null, which
      // delete[] accepts. This relies on the caller passing a fresh headers structure.
      if (!headers->bytes[i]) {
        RMTVorbisFreeHeaders(headers);
        RMTVorbisClear(s);
        return false;
      }
      memcpy(headers->bytes[i], p[i].packet, size_t(p[i].bytes));
      headers->size[i] = p[i].bytes;
    }
  }
  return true;
}

// Resets pointers and sizes, so a second call is harmless.
void RMTVorbisFreeHeaders(TK418RMT_VorbisHeaders* headers) {
  for (int i = 0; i < 3; ++i) {
    delete[] headers->bytes[i];
    headers->bytes[i] = nullptr;
    headers->size[i] = 0;
  }
}

// Releases in the reverse order of set-up: the block and dsp state refer to the info, which must
// therefore go last.
void RMTVorbisClear(TK418RMT_VorbisState* s) {
  if (!s->ready) return;
  vorbis_block_clear(&s->block);
  vorbis_dsp_clear(&s->dsp);
  vorbis_comment_clear(&s->comment);
  vorbis_info_clear(&s->info);
  s->ready = false;
}

// Any earlier stream is dropped first. On failure state.ready stays false, so Feed, Pending and
// Consume do nothing until a later Setup succeeds.
TK418RMT_VorbisDecoder::Result TK418RMT_VorbisDecoder::Setup(uint32_t rate, uint32_t bitRate) {
  Clear();
  // The headers of the stream the server runs: its encoder, set up here the
  // same way, writes them; the encoder itself is not needed afterwards.
  TK418RMT_VorbisState encoder;
  TK418RMT_VorbisHeaders headers;
  if (!RMTVorbisEncoderInit(&encoder, rate, bitRate, &headers)) return kEncoderFailed;
  RMTVorbisClear(&encoder);

  vorbis_info_init(&state.info);
  vorbis_comment_init(&state.comment);
  // The order is fixed by Vorbis: identification, comment, then codebooks. The library accepts the
  // first only with its beginning-of-stream mark, hence b_o_s for i = 0.
  for (int i = 0; i < 3; ++i) {
    ogg_packet p{};
    p.packet = headers.bytes[i];
    p.bytes = headers.size[i];
    p.b_o_s = i == 0;
    p.packetno = i;
    if (vorbis_synthesis_headerin(&state.info, &state.comment, &p) < 0) {
      vorbis_comment_clear(&state.comment);
      vorbis_info_clear(&state.info);
      RMTVorbisFreeHeaders(&headers);
      return kHeadersFailed;
    }
  }
  // The library has unpacked what it needs into info and comment, so the copies can go before
  // synthesis starts.
  RMTVorbisFreeHeaders(&headers);
  if (vorbis_synthesis_init(&state.dsp, &state.info) != 0) {
    vorbis_comment_clear(&state.comment);
    vorbis_info_clear(&state.info);
    return kSynthesisFailed;
  }
  vorbis_block_init(&state.dsp, &state.block);
  state.ready = true;
  return kReady;
}

bool TK418RMT_VorbisDecoder::Feed(const uint8_t* bytes, uint32_t count, bool beginOfStream, bool endOfStream,
                                  int64_t granule, int64_t packetNumber) {
  if (!state.ready || count == 0) return false;
  // libvorbis reads the packet through a non-const pointer without writing
  // it; the copy keeps the caller's packet as it came.
  auto* copy = static_cast<unsigned char*>(malloc(count));
  if (!copy) return false;
  memcpy(copy, bytes, count);
  ogg_packet p{};
  p.packet = copy;
  p.bytes = long(count);
  p.b_o_s = beginOfStream;
  p.e_o_s = endOfStream;
  p.granulepos = granule;
  p.packetno = packetNumber;
  // The packet is decoded into the block, then added to the dsp state. Take waiting samples with
  // Pending and Consume before the next Feed, because the library refuses a new block while some
  // are unread.
  bool taken = vorbis_synthesis(&state.block, &p) == 0 && vorbis_synthesis_blockin(&state.dsp, &state.block) == 0;
  free(copy);
  return taken;
}

// The samples stay in the decoder's own buffer, so use them before the next Feed or Clear. Until
// Consume is called, they are reported again.
int TK418RMT_VorbisDecoder::Pending(float** samples) {
  if (!state.ready) return 0;
  float** pcm = nullptr;
  int n = vorbis_synthesis_pcmout(&state.dsp, &pcm);
  if (n <= 0 || !pcm) return 0;
  *samples = pcm[0];
  return n;
}

// The count may be smaller than Pending reported; the remainder stays waiting. With 1024 pending,
// consuming 400 leaves 624.
void TK418RMT_VorbisDecoder::Consume(int count) {
  if (state.ready && count > 0) vorbis_synthesis_read(&state.dsp, count);
}
