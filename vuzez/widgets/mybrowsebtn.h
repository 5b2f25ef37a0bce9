// TmyBrowseBtn: a "Browse" button right of a text edit that fills the edit
// from a file-save, file-open or folder dialog.
#pragma once

#include "mybutton.h"

class TmyEdit;
class Tmy_Edit;

class TmyBrowseBtn : public Tmy_Btn2 {
public:
  enum Mode : int { kSave = 0, kOpen = 1, kFolder = 2 };

  // In the edit's parent at the edit's right edge and top, as high as the
  // edit. The filter list (description and pattern pairs, each ended by a
  // NUL, the list by a second one) stays the caller's and must outlive it.
  TmyBrowseBtn(TmyEdit* edit, const char* filter, int mode, int width);
  TmyBrowseBtn(Tmy_Edit* edit, const char* filter, int mode, int width);
  ~TmyBrowseBtn() override;

  // Runs the dialog with the edit's text as the starting path; a chosen
  // path replaces the text, a cancel leaves it. The button is disabled
  // while the dialog runs. Fires no OnClick.
  void Click() override;

  // At most three characters after the first pattern's "*.", up to a ';'
  // or the pattern's end; "" for "*" or without a pattern.
  static TmyString DefaultExtension(const char* filter);

private:
  TmyEdit* windowedEdit;
  Tmy_Edit* windowlessEdit;
  int mode;
  const char* filter;
};
