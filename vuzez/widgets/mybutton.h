// Tmy_Btn and Tmy_Btn2: windowless push buttons. A button with a command id
// ends the modal run of its window with that id when clicked.
#pragma once

#include "mycontrol.h"

class Tmy_Btn : public TmyControl {
public:
  Tmy_Btn(TmyString caption, TmyControl* parent, int x, int y, int width, int height);

  void SetCommand(int id) { command = id; }
  int GetCommand() const { return command; }
  void SetCaption(TmyString text);
  TmyString GetCaption() const { return caption; }
  // Ends the nearest window's modal run with the command id (when not 0),
  // then raises OnClick.
  virtual void Click();
  void PerformClick() { Click(); }

  void WMPaint(HDC dc) override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnLButtonUp(int keys, int x, int y) override;

  TmyEvent<void(TmyControl* sender)> OnClick;

protected:
  TmyString caption;
  int command;
  bool pressed;
};

class Tmy_Btn2 : public Tmy_Btn {
public:
  Tmy_Btn2(TmyString caption, TmyControl* parent, int x, int y, int width, int height);
};
