// TmyColorsDialog, the modeless "Color schemes" window: one row per
// colour-scheme entry with its style values, its scope, meter and knob
// colours and a "Default" button, every change shown on the program at
// once; the platform colour dialog previews live and Cancel undoes it.
#pragma once

#include <windows.h>

#include <vector>

#include "k418displaycolors.h"
#include "mycomponent.h"

class TK418window;
class Tmy_Btn2;
class Tmy_IntEdit;
class Tmy_Panel;
class TmyStyleScheme;
class TmyStyleRef;

class TmyColorsDialog : public TmyComponent {
public:
  // Item codes of the rows' edits: 1 to 8 style values 0 to 7, then the
  // scope, waterfall, S-meter, knob and list colours.
  enum : int {
    kCodeGrid = 10,
    kCodeTrace = 11,
    kCodeCursor = 12,
    kCodeMarker1 = 14,
    kCodeMarker2 = 15,
    kCodeMarker3 = 16,
    kCodeLabels = 17,
    kCodeAxes = 20,
    kCodeCurve = 30,
    kCodeSquelch = 31,
    kCodeSquelchDefault = 32,
    kCodeMinShadow = 40,
    kCodeDimple = 41,
    kCodeHeading = 50,
    kCodeSelected = 51,
    kCodeIcons = 52,
  };
  static constexpr UINT kRebuildMessage = 1024;
  static constexpr UINT kSolidGridCommand = 0x1000;  // the system menu's item

  // Rows for the first count entries, live and default taken by name.
  TmyColorsDialog(TK418window* owner, TK418DisplayColors* colors, TmyStyleScheme* entries, TmyStyleScheme* defaults,
                  int count);
  ~TmyColorsDialog() override;

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Every row made anew from the current values.
  void Rebuild();

  // For the tests and the screens: a row's panel, the edit of an item code
  // in a row (null when the row has none), its colour button, the row's
  // "Default" button.
  int GetRowCount() const { return static_cast<int>(Rows.size()); }
  Tmy_Panel* GetRow(int row) const { return Rows[static_cast<size_t>(row)]; }
  Tmy_IntEdit* FindEdit(int row, int code) const;
  Tmy_Btn2* FindColorButton(int row, int code) const;
  Tmy_Btn2* GetDefaultButton(int row) const { return Defaults[static_cast<size_t>(row)]; }

private:
  struct TItem {
    int row;
    int code;
    Tmy_IntEdit* edit;
    Tmy_Btn2* button;  // colour items only
  };
  void BuildRow(int row);
  Tmy_IntEdit* AddValue(Tmy_Panel* panel, int row, int* x, int y, const char* caption, int code, int64_t value,
                        int64_t min, int64_t max, int advance);
  Tmy_IntEdit* AddColorRow(Tmy_Panel* panel, int row, int* x, int y, const char* caption, int code, COLORREF colour);
  const TItem* ItemOf(TmyControl* control) const;
  TmyStyleRef* LiveEntry(int row) const;
  TmyStyleRef* DefaultEntry(int row) const;
  void OnValueChanged(TmyControl* sender);
  void OnPickColor(TmyControl* sender);
  void OnDefault(TmyControl* sender);
  // The record's colours of one scope or waterfall row onto its controls.
  void ApplyScopeRow(int row);
  void RefreshMarkers();
  void ToggleSolidGrid();

  TK418window* Owner;
  TK418DisplayColors* Colors;
  TmyStyleScheme* Entries;
  TmyStyleScheme* DefaultScheme;
  int Count;
  HMENU SystemMenu = nullptr;
  std::vector<Tmy_Panel*> Rows;
  std::vector<Tmy_Btn2*> Defaults;
  std::vector<TItem> Items;
  bool Building = false;
};

// The platform colour dialog of a colour button, once it is up: a test sets
// its fields by messages and ends it. Null (the default): nothing is called.
using TmyColorDialogHook = void (*)(HWND dialog);
void SetColorDialogHook(TmyColorDialogHook hook);
