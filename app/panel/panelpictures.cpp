// Waterfall palettes and the panel's scope pictures. A palette is a text
// file "<name>.pal" in the Defs folder, one "red green blue" line per
// colour from the strongest level down; the wide-band waterfall of the main
// window reads the same files through the same reader. Each of the panel's
// four scopes saves its picture through the main window's picture seam.
#include <cstdint>

#include "demodUnit.h"
#include "k418windowdata.h"
#include "mainUnit.h"
#include "mybitmap.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfile.h"
#include "myfftbuffer.h"
#include "myscope3d.h"
#include "myscopezoomed.h"
#include "mystringlist.h"
#include "panelUnit.h"

namespace {

// Pictures are as wide as the data, but never narrower than this.
constexpr int kMinPictureWidth = 300;

// One whole number of a palette line, read as "%d" reads it (blanks, a
// sign, the digits) but bounded: a number past the int range stands at
// its end instead of overflowing. False when no digit comes.
bool ReadPaletteNumber(const char*& text, int* value) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (magnitude < kLimit) magnitude = magnitude * 10 + (*p - '0');
  }
  if (magnitude > kLimit) magnitude = kLimit;
  const int64_t v = negative ? -magnitude : magnitude;
  *value = static_cast<int>(v > INT32_MAX ? INT32_MAX : v);
  text = p;
  return true;
}

int AtLeast(int value, int floor) { return value > floor ? value : floor; }

}  // namespace

uint32_t PaletteLineColour(const char* text) {
  int rgb[3] = {};
  for (int& c : rgb)
    if (!ReadPaletteNumber(text, &c)) break;
  return (static_cast<uint32_t>(rgb[0] & 0xFF) << 16) | (static_cast<uint32_t>(rgb[1] & 0xFF) << 8) |
         static_cast<uint32_t>(rgb[2] & 0xFF);
}

void LoadPaletteFile(const TmyString& fileName, uint32_t colours[kPaletteEntries]) {
  for (int i = 0; i < kPaletteEntries; ++i) colours[i] = 0;
  TmyStringList lines(kPaletteEntries, 0);
  // A missing file leaves every entry black.
  lines.LoadFromFile(fileName);
  const int count = lines.GetCount() < kPaletteEntries ? lines.GetCount() : kPaletteEntries;
  for (int i = 0; i < count; ++i)
    colours[kPaletteEntries - 1 - i] = PaletteLineColour(lines.GetString(static_cast<unsigned>(i))->GetText());
}

void ListPalettes(const TmyString& folder, TmyStringList* names) {
  names->Clear();
  TmyStringList folders(16, 0), files(64, 0);
  ListFolder(folder, &folders, &files, false, true);
  for (int i = 0; i < files.GetCount(); ++i) {
    const TmyString& name = *files.GetString(static_cast<unsigned>(i));
    if (name.GetLength() < 4) continue;
    if (name.SubString(name.GetLength() - 4, 4).ToLower() == ".pal") names->Add(name.SubString(0, name.GetLength() - 4), -1);
  }
}

void TK418Panel::OnPaletteListOpen(TmyControl*, TmyStringList* items) { ListPalettes(State->DefsFolder, items); }

void TK418Panel::OnPaletteSelected(TmyControl*) {
  const int index = PaletteList->GetItemIndex();
  if (index < 0) return;
  uint32_t colours[kPaletteEntries];
  LoadPaletteFile(State->DefsFolder + PaletteList->GetItem(index) + ".pal", colours);
  Waterfall->SetPalette(colours);
}

void TK418Panel::SaveScopeImage(unsigned index) {
  if (index < 4) OnSaveImageButton(SaveImageButtons[index]);
}

void TK418Panel::OnSaveImageButton(TmyControl* sender) {
  TmyControl* top = GetTopLevelWindow();
  const HWND owner = top ? top->GetHandle() : nullptr;
  TK418virtDemod* active = GetDemod(-1);
  if (sender == SaveImageButtons[0]) {
    SaveScopePicture(DDCScope, AtLeast(static_cast<int>(DDCSpectrumBuffer.GetBinCount() / 2), kMinPictureWidth), owner,
                     "DDCspectrum");
  } else if (sender == SaveImageButtons[1]) {
    SaveWaterfallPicture(Waterfall, owner, "DDCwaterfall");
  } else if (sender == SaveImageButtons[2]) {
    IFScope->Update();
    TmySpectrumBuffer* buffer = active ? active->GetSpectrumBuffer(0) : nullptr;
    // Without a channel the scope is saved as it stands, at the least width.
    SaveScopePicture(IFScope, AtLeast(buffer ? static_cast<int>(buffer->GetBinCount()) : 0, kMinPictureWidth), owner,
                     "DemodSpectrum");
  } else if (sender == SaveImageButtons[3]) {
    AudioScope->Update();
    TmySpectrumBuffer* buffer = active ? active->GetSpectrumBuffer(1) : nullptr;
    SaveScopePicture(AudioScope, AtLeast(buffer ? static_cast<int>(buffer->GetFFTSize() / 2) : 0, kMinPictureWidth),
                     owner, "AudioSpectrum");
  }
}
