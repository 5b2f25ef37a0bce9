// The dialogs of the receiver choice at start: "No receiver" (try again,
// demo mode or cancel, with a link to the help text) and "Choose receiver".
#pragma once

#include "mycombobox.h"
#include "mylabel.h"
#include "mymsgbox.h"
#include "mystringlist.h"

// The bitmap resource of the splash window (402 x 305).
constexpr int kSplashBitmap = 135;

class TNoReceiverBox : public TmyMsgBox {
public:
  TNoReceiverBox();
  ~TNoReceiverBox() override;
  // 0 "Try again", 1 "Run in demo mode", 2 "Cancel", -2 closed.
  int Run();

  Tmy_Label* GetFirstLabel() const { return first; }
  Tmy_Label* GetLink() const { return link; }
  Tmy_Label* GetLastLabel() const { return last; }
  HFONT GetLinkFont() const { return linkFont; }

private:
  void OnLinkUp(TmyControl* sender, int keys, int x, int y);

  HFONT font;
  HFONT linkFont;
  Tmy_Label* first;
  Tmy_Label* second;
  Tmy_Label* link;
  Tmy_Label* dot;
  Tmy_Label* last;
};

class TChooseReceiverDialog : public TmyMsgBox {
public:
  // The serial numbers in enumeration order; the first is selected.
  explicit TChooseReceiverDialog(const TmyStringList& serials);
  ~TChooseReceiverDialog() override;
  // The index of the chosen serial number; -1 for "Cancel", a close or no
  // selection.
  int Run();

  Tmy_Label* GetLabel() const { return label; }
  Tmy_ComboBox* GetList() const { return list; }
  HFONT GetDialogFont() const { return font; }

private:
  HFONT font;
  Tmy_Label* label;
  Tmy_ComboBox* list;
};
