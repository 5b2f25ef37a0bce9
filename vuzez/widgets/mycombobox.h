// Combo boxes: one text out of a list, picked from a list that drops down
// below. Tmy_ComboBox (windowless, the one the windows build) and its
// windowed twin TmyComboBox2 drop a floating selection list that applies
// every highlighted row at once; the older windowed TmyComboBox shows a list
// box of its own as a pop-up window. None of them edits text.
#pragma once

#include "mypanel.h"
#include "mystringlist.h"

class Tmy_Btn;
class Tmy_Btn2;
class TmyFloatingSelection;
class TmyListBox;

class Tmy_ComboBox : public Tmy_Panel {
public:
  // The drop button, an h x h square, sits just right of the box in the
  // parent, so the whole control is w + h wide.
  Tmy_ComboBox(TmyControl* parent, int x, int y, int w, int h);
  ~Tmy_ComboBox() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnResize() override;
  void DoOnMove() override;
  void DoOnEnabledChanged() override;
  void DoOnFocus(bool gained) override;
  void RouteMouseEvent(int type, int keys, int x, int y) override;
  void RouteKeyDown(int key, int keyFlags) override;
  void RouteKeyUp(int key, int keyFlags) override;
  void RouteChar(unsigned* character, int keyFlags) override;
  void SetVisible(bool show) override;
  virtual void ButtonDestroyed(Tmy_Btn2* gone);
  // Indexes past the end (and negative ones other than -1) take the last
  // item; the text follows and OnChange fires when the index changed.
  virtual void SetItemIndex(int index);
  virtual void AddItem(TmyString text);
  virtual void Clear();
  virtual void SetText(TmyString newText);
  virtual void SetAlignment(int flags);

  int GetItemIndex() const { return itemIndex; }
  TmyString GetItem(int index) const { return *items.GetString(static_cast<unsigned>(index)); }
  unsigned GetCount() const { return static_cast<unsigned>(items.GetCount()); }
  TmyStringList* GetItems() { return &items; }
  TmyString GetText() const { return text; }
  int GetAlignment() const { return alignment; }
  Tmy_Btn2* GetButton() const { return button; }
  TmyFloatingSelection* GetSelection() const { return selection; }
  // Opens the list, unless it is open.
  void DropDown();

  TmyEvent<void(TmyControl* sender)> OnChange;
  TmyEvent<void(TmyControl* sender, TmyStringList* items)> OnDropDown;

private:
  void ButtonPressed(TmyControl* sender);
  void ButtonGone(TmyControl* sender);
  void RowSelected(TmyControl* sender, int index);
  void RowText(TmyControl* sender, int index, TmyString* out);
  void ListClosed(TmyControl* sender);

  TmyStringList items;
  TmyFloatingSelection* selection;
  TmyString text;
  int alignment;
  int itemIndex;
  Tmy_Btn2* button;
};

class TmyComboBox2 : public TmyPanel {
public:
  // The button takes the last h pixels of the width w.
  TmyComboBox2(HWND parent, int x, int y, int w, int h);
  ~TmyComboBox2() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnResize() override;
  void DoOnMove() override;
  void DoOnEnabledChanged() override;
  void DoOnFocus(bool gained) override;
  void RouteMouseEvent(int type, int keys, int x, int y) override;
  void RouteKeyDown(int key, int keyFlags) override;
  void RouteKeyUp(int key, int keyFlags) override;
  void RouteChar(unsigned* character, int keyFlags) override;
  void SetVisible(bool show) override;
  // The width includes the button.
  bool Resize(int width, int height) override;
  virtual void ButtonDestroyed(Tmy_Btn2* gone);
  // Own width and the button's.
  int GetWidth() override;
  // The button's right edge.
  int GetRight();

  void AddItem(TmyString text);
  void Clear();
  void SetItemIndex(int index);
  void DropDown();
  int GetItemIndex() const { return itemIndex; }
  unsigned GetCount() const { return static_cast<unsigned>(items.GetCount()); }
  TmyStringList* GetItems() { return &items; }
  Tmy_Btn2* GetButton() const { return button; }
  TmyFloatingSelection* GetSelection() const { return selection; }

  TmyEvent<void(TmyControl* sender)> OnChange;
  TmyEvent<void(TmyControl* sender, TmyStringList* items)> OnDropDown;

private:
  void ButtonPressed(TmyControl* sender);
  void ButtonGone(TmyControl* sender);
  void RowSelected(TmyControl* sender, int index);
  void RowText(TmyControl* sender, int index, TmyString* out);
  void ListClosed(TmyControl* sender);

  TmyStringList items;
  TmyFloatingSelection* selection;
  int itemIndex;
  Tmy_Btn2* button;
};

class TmyComboBox : public TmyPanel {
public:
  TmyComboBox(HWND parent, int x, int y, int w, int h);
  ~TmyComboBox() override;

  void WMPaint(HDC dc) override;
  void DoOnLButtonUp(int keys, int x, int y) override;
  void DoOnResize() override;
  void SetSkinned(bool on) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;
  // Selects the item of that text (none when it is no item), then shows it.
  void SetText(TmyString newText) override;
  virtual void DoOnDropDown(int shown);
  virtual void DoOnChange();

  void ShowList(int show);
  void SetItemIndex(int index);
  int GetItemIndex() const { return itemIndex; }
  // -1: the selected item.
  TmyString GetItemText(int index);
  int GetButtonWidth() const;
  void SetButtonWidth(int width);
  Tmy_Btn* GetButton() const { return button; }

  TmyEvent<void(TmyControl* sender, int shown)> OnDropDown;
  TmyEvent<void(TmyControl* sender)> OnChange;

protected:
  // The list lives as long as the combo box and has no accessor for
  // callers; derived classes and tests reach it here.
  TmyListBox* GetListBox() const { return listBox; }

private:
  void MakeButton(int x, int y, int w, int h);
  void ButtonClicked(TmyControl* sender);
  void ItemChosen(TmyControl* sender);
  void ListFocus(TmyControl* sender, bool gained);

  Tmy_Btn* button;
  TmyListBox* listBox;
  int itemIndex;
};
