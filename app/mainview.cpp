// The wide-band view's own controls: the waterfall palettes from the Defs
// folder, the page switch between spectrum and waterfall, and freezing the
// waterfall.
#include <cstdio>

#include "mainUnit.h"
#include "mybutton.h"
#include "mycombobox.h"
#include "myfile.h"
#include "myscope3d.h"
#include "mystringlist.h"
#include "mytabcontrol.h"

namespace {

constexpr int kPaletteSize = 256;

}  // namespace

// The controls must exist by now, since their pointers are used untested. Both page buttons share
// one handler, which toggles.
void TK418window::BindViewHandlers() {
  Palette->OnDropDown.Bind(&TK418window::OnPaletteListOpen, this);
  Palette->OnChange.Bind(&TK418window::OnPaletteChanged, this);
  FreezeButton->OnClick.Bind(&TK418window::OnFreezeButton, this);
  WaterfallButton->OnClick.Bind(&TK418window::OnPageButton, this);
  SpectrumButton->OnClick.Bind(&TK418window::OnPageButton, this);
}

void TK418window::OnPaletteListOpen(TmyControl*, TmyStringList* items) {
  items->Clear();
  TmyStringList folders(16, 0), files(64, 0);
  ListFolder(data.DefsFolder, &folders, &files, false, true);
  for (int i = 0; i < files.GetCount(); ++i) {
    const TmyString& name = *files.GetString(static_cast<unsigned>(i));
    // Keeps the start position below from going negative. A name such as "Blue.PAL" has 8
    // characters: the last 4 match once lowered, and "Blue" is listed.
    if (name.GetLength() < 4) continue;
    if (name.SubString(name.GetLength() - 4, 4).ToLower() == ".pal") items->Add(name.SubString(0, name.GetLength() - 4), -1);
  }
}

void TK418window::OnPaletteChanged(TmyControl*) {
  uint32_t colours[kPaletteSize] = {};
  const int index = Palette->GetItemIndex();
  const TmyString name = index >= 0 ? Palette->GetItem(index) : TmyString("");
  TmyStringList lines(kPaletteSize, 0);
  // A missing file leaves every entry black.
  lines.LoadFromFile(data.DefsFolder + name + ".pal");
  // Lines past the 256th are ignored; a shorter file leaves the remaining entries black.
  const int count = lines.GetCount() < kPaletteSize ? lines.GetCount() : kPaletteSize;
  for (int i = 0; i < count; ++i) {
    int r = 0, g = 0, b = 0;
    std::sscanf(lines.GetString(static_cast<unsigned>(i))->GetText(), "%d %d %d", &r, &g, &b);
    colours[kPaletteSize - 1 - i] = (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
                                    static_cast<uint32_t>(b & 0xFF);
  }
  HFWaterfall->SetPalette(colours);
}

void TK418window::OnPageButton(TmyControl*) {
  // Page 0 leads to page 1, and any other page back to 0.
  HFTabs->SetActiveTab(HFTabs->GetActiveTab() == 0 ? 1 : 0, data.TabAnimation);
}

void TK418window::OnFreezeButton(TmyControl*) {
  // Follows the button's own state instead of keeping a flag, so the two cannot drift apart here.
  if (FreezeButton->IsDown())
    HFWaterfall->Freeze();
  else
    HFWaterfall->Unfreeze();
}
