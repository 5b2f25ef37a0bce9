#include "mystyles.h"

#include <cstring>

#include "mystaticorder.h"

namespace {

struct DefaultStyle {
  const char* name;
  int face, back, text, disabledText, borderSize, borderStyle, shadow, textShadow;
};

constexpr int kExtra = static_cast<int>(0xFF000000);

// The default scheme in build order. "String lists" carries three more
// colours (selected fill, grid glyphs, tree-glyph tint).
constexpr DefaultStyle kDefaults[TmyStyleScheme::kCount] = {
    {"Panel", 0x340707, 0x340707, 0xFFCCCC, 0xAA5555, 0, 0, 100, 127},
    {"Top panel", 0x340707, 0x340707, 0xFFCCCC, 0xAA5555, 0, 0, 100, 127},
    {"DDC panel", 0x340707, 0x340707, 0xFFCCCC, 0xAA5555, 0, 0, 100, 127},
    {"IF panel", 0x340707, 0x340707, 0xFFCCCC, 0xAA5555, 0, 0, 100, 127},
    {"HF panel", 0x340707, 0x340707, 0xFFCCCC, 0xAA5555, 0, 0, 100, 127},
    {"Bottom panel", 0x340707, 0x340707, 0xFFCCCC, 0xAA5555, 0, 0, 100, 127},
    {"DRM label", 0xFFCCCC, 0x340707, 0x340707, 0xAA5555, 0, 7, 100, 127},
    {"Edits", 0x340707, 0x701010, 0xFFCCCC, 0xAA5555, 3, 12, 100, 127},
    {"Frequency edit", 0x340707, 0x701010, 0xFFCCCC, 0xAA5555, 3, 12, 100, 127},
    {"Band edit", 0x340707, 0x701010, 0xFFCCCC, 0xAA5555, 3, 12, 100, 127},
    {"Knob", 0x340707, 0xFFAAAA, 0xFFAAAA, 0xAA5555, 0, 0, 100, 0},
    {"Tab header", 0x561B0E, 0x561B0E, 0xFFAAAA, 0xAA5555, 0, 0, 100, 0},
    {"Buttons", 0x701010, 0xFFAAAA, 0xFFD9D9, 0xAA5555, 2, 8, 100, 127},
    {"Icon buttons", 0x701010, 0xFFAAAA, 0xFFD9D9, 0xC02020, 2, 8, 100, 0},
    {"Mode buttons", 0x701010, 0xFFAAAA, 0xFFD9D9, 0xAA5555, 2, 8, 100, 127},
    {"S-Meter buttons", 0x701010, 0xFFAAAA, 0xFFD9D9, 0xAA5555, 2, 8, 100, 127},
    {"Combo buttons", 0x701010, 0xFFAAAA, 0xFFCCCC, 0xAA5555, 3, 13, 100, 0},
    {"RX buttons", 0x701010, 0xFFAAAA, 0xFFCCCC, 0xAA5555, 2, 8, 100, 0},
    {"S-Meter", 0x701010, 0x701010, 0xFFEAEC, 0xAA5555, 4, 1, 160, 0},
    {"Tab buttons", 0x701010, 0xFFAAAA, 0xFFAAAA, 0xAA5555, 1, 8, 100, 127},
    {"Scroll bar buttons", 0x701010, 0x701010, 0xFFCCCC, 0xAA5555, 2, 6, 100, 0},
    {"HF scope", 0x701010, 0x250505, 0xFFB8B0, 0xAA5555, 0, 0, 100, 0},
    {"DDC scope", 0x701010, 0x250505, 0xFFB8B0, 0xAA5555, 0, 0, 100, 0},
    {"IF scope", 0x701010, 0x250505, 0xFFB8B0, 0xAA5555, 0, 0, 100, 0},
    {"Audio scope", 0x701010, 0x250505, 0xFFB8B0, 0xAA5555, 0, 0, 100, 0},
    {"HF waterfall", 0x701010, 0x250505, 0xFFAAAA, 0xAA5555, 0, 0, 100, 0},
    {"DDC waterfall", 0x701010, 0x250505, 0xFFAAAA, 0xAA5555, 0, 0, 100, 0},
    {"String lists", 0x3D0505, 0x3D0505, 0xFFDDDD, 0xAA5555, 2, 7, 100, 0},
    {"Outer border", 0x51180D, 0x000000, 0x000000, 0x000000, 1, 4, 40, 0},
    {"Inner border", 0x51180D, 0x000000, 0x000000, 0x000000, 1, 3, 40, 0},
};

constexpr int kStringListExtras[3] = {0xCD4643, 0xF7A99D, 0xFFC4C7};

// The order in which the current scheme copies the defaults.
constexpr const char* kCurrentOrder[TmyStyleScheme::kCount] = {
    "Edits",        "Frequency edit", "Band edit",  "Buttons",      "Icon buttons",      "Mode buttons",
    "S-Meter buttons", "Combo buttons", "Panel",    "Top panel",    "DDC panel",         "IF panel",
    "HF panel",     "Bottom panel",   "RX buttons", "DRM label",    "S-Meter",           "Tab header",
    "Tab buttons",  "Scroll bar buttons", "HF scope", "DDC scope",  "IF scope",          "Audio scope",
    "HF waterfall", "DDC waterfall",  "Knob",       "String lists", "Outer border",      "Inner border",
};

}  // namespace

TmyStyleScheme gDefaultStyles __attribute__((init_priority(kStaticDefaultStyles)));
TmyStyleScheme gCurrentStyles __attribute__((init_priority(kStaticCurrentStyles)))(&gDefaultStyles, kCurrentOrder);

TmyStyleScheme::TmyStyleScheme() {
  for (int i = 0; i < kCount; ++i) {
    const DefaultStyle& d = kDefaults[i];
    if (std::strcmp(d.name, "String lists") == 0) {
      const int values[12] = {d.face, d.back, d.text, d.disabledText, d.borderSize, d.borderStyle, d.shadow,
                              d.textShadow, kExtra, kStringListExtras[0], kStringListExtras[1], kStringListExtras[2]};
      entries[i] = new TmyStyleRef(12, values, d.name);
    } else {
      entries[i] = new TmyStyleRef(d.face, d.back, d.text, d.disabledText, d.borderSize, d.borderStyle, d.shadow,
                                   d.name, d.textShadow, kExtra);
    }
  }
}

TmyStyleScheme::TmyStyleScheme(TmyStyleScheme* from, const char* const* order) {
  for (int i = 0; i < kCount; ++i) {
    TmyStyleRef* source = from->Find(order[i]);
    entries[i] = new TmyStyleRef(source);
    // A copied block starts without a name: it keeps the default's.
    if (entries[i]->GetBlock()) entries[i]->GetBlock()->SetName(source->GetName());
  }
}

TmyStyleScheme::~TmyStyleScheme() {
  for (int i = kCount - 1; i >= 0; --i) {
    delete entries[i];
    entries[i] = nullptr;  // static storage: later exit-time code sees it gone
  }
}

TmyStyleRef* TmyStyleScheme::Find(const char* name) const {
  for (TmyStyleRef* entry : entries) {
    if (entry && entry->GetName() == TmyString(name)) return entry;
  }
  return nullptr;
}

void TmyStyleScheme::CopyFrom(TmyStyleScheme* from) {
  for (TmyStyleRef* entry : entries) {
    if (TmyStyleRef* source = from->Find(entry->GetName().GetText())) entry->Assign(source, false);
  }
}
