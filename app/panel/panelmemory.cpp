// The receiver panel's side of the memory database: the panel listens to it
// and rewrites "Memory.k4m" after every change, recalls a memory on the
// active channel and fills a new record from it.
#include <cstring>

#include "demodUnit.h"
#include "k418memory.h"
#include "k418modes.h"
#include "k418windowdata.h"
#include "panelUnit.h"

void TK418Panel::OnMemoryModified(TMemory* memory) {
  if (memory && State) memory->Save(State->UserDataFolder + "Memory.k4m");
}

void TK418Panel::TuneToMemoryItem(TMemoryItem* item) {
  if (!item) return;
  ApplyMemoryData(&item->Data);
}

void TK418Panel::ApplyMemoryData(const TMemoryItemData* record) {
  if (!record || !GetActiveChannel()) return;
  const TMemoryItemData d = *record;
  SetFreq(d.frequency);
  if (d.flags & kMemoryHasMode) SetMode(static_cast<int>(d.mode));
  if (d.flags & kMemoryHasFilter) {
    if (d.audioFilterOn)
      SetAudioFilter(static_cast<int>(d.audioFilterLow), static_cast<int>(d.audioFilterHigh), d.deEmphasis / 10.0);
    else
      SetAudioFilter(-1, 0, 0.0);
  }
  if (d.flags & kMemoryHasBandwidth) {
    SetBandwidth(static_cast<int>(d.bandwidth));
    if (TK418virtDemod* active = GetActiveChannel()) active->SetBandwidth(static_cast<int32_t>(d.bandwidth));
  }
  if (d.flags & kMemoryHasSquelch) SetSquelch(d.squelchFlags, d.levelSquelch, d.noiseSquelch, d.voiceSquelch);
  PostSetupUI();
}

void TK418Panel::SetSquelch(uint8_t flags, int16_t level, uint16_t noise, uint16_t voice) {
  if (flags & 1) {
    // Bits 1 to 3 are the channel's level, noise and voice types.
    unsigned types = 0;
    if (flags & 2) types |= 0x001;
    if (flags & 4) types |= 0x002;
    if (flags & 8) types |= 0x100;
    TK418SquelchRecord values = {};
    GetSquelchOverride(&values);
    if (flags & 2) values.Level = level;
    if (flags & 4) values.Noise = noise;
    if (flags & 8) values.Voice = voice;
    SetSquelchOverride(&values, types);
  }
  PostSetupUI();
}

void TK418Panel::FillMemoryData(TMemoryItemData* record) {
  TK418virtDemod* active = GetActiveChannel();
  if (!record || !active) return;
  const TK418DemodSettings* s = active->GetSettings();
  const TK418ModeSettings* m = active->GetModeSettings(-1);
  record->flags = 0;
  record->frequency = State->DDCFrequency + static_cast<uint64_t>(static_cast<int64_t>(s->IFShift) + s->IFShift2);
  record->mode = ModeCodeOf(s->ModeIndex) == 0xFFFFFFFFu ? 0 : ModeCodeOf(s->ModeIndex);
  if (m) {
    record->audioFilterOn = m->EnableAudioFilter ? 1 : 0;
    record->audioFilterLow = static_cast<uint32_t>(m->AudioLow);
    record->audioFilterHigh = static_cast<uint32_t>(m->AudioHigh);
    record->deEmphasis = static_cast<int32_t>(m->DeEmph * 10.0f);
    record->bandwidth = static_cast<uint32_t>(m->Bandwidth);
  }
  record->callsign[0] = 0;
  record->description[0] = 0;
  record->hotKey = 0;
  uint8_t squelch = 0;
  if (s->SquelchValid) squelch |= 1;
  if (s->SquelchFlags & 0x001) squelch |= 2;
  if (s->SquelchFlags & 0x002) squelch |= 4;
  if (s->SquelchFlags & 0x100) squelch |= 8;
  record->squelchFlags = squelch;
  record->levelSquelch = static_cast<int16_t>(s->LSquelch);
  record->noiseSquelch = static_cast<uint16_t>(s->NSquelch);
  record->voiceSquelch = static_cast<uint16_t>(s->VSquelch);
}
