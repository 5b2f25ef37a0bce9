// Splitter bars docked between panes: dragging one resizes the docked pane in
// front of it. Tmy_Splitter (windowless) and TmySplitter2 (windowed) are the
// two the windows use; TmySplitter is the windowed base with a second drag
// method that moves both neighbours in one deferred batch.
#pragma once

#include "mypanel.h"

// A bar's kind is its align mode: 1, 2, 5, 6 horizontal bars dragged up and
// down, 3 and 4 vertical bars dragged sideways.
class TmySplitter : public TmyPanel {
public:
  TmySplitter(HWND parent, int kind, int thickness);
  ~TmySplitter() override;

  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnLButtonDown(int keys, int x, int y) override;

  // The smallest size of the docked pane (20 at first); for the next drag.
  void SetMinSize(int size) { minSize = size; }
  int GetMinSize() const { return minSize; }
  bool IsHorizontal() const { return horizontal != 0; }

protected:
  int minSize;
  int dragStartX;
  int dragStartY;
  int horizontal;
};

class TmySplitter2 : public TmySplitter {
public:
  TmySplitter2(HWND parent, int kind, int thickness);
  ~TmySplitter2() override;

  void DoOnMouseMove(int keys, int x, int y) override;

  // The smallest size of the filling pane behind the bar; 0: no limit.
  void SetMinFillSize(int size) { minFillSize = size; }
  void SetCollapsible(int flag) { collapsible = flag; }

  TmyEvent<void(TmyControl* sender)> OnResize;

private:
  int minFillSize;
  int collapsible;
};

class Tmy_Splitter : public Tmy_Panel {
public:
  Tmy_Splitter(TmyControl* parent, int kind, int thickness);
  ~Tmy_Splitter() override;

  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  // Changing the align mode changes the kind (SetKind).
  void SetAlign(int mode) override { SetKind(mode); }

  // Between a vertical and a horizontal kind, the bar turns: width and
  // height swap and the cursor follows.
  void SetKind(int kind);
  // The smallest size of the docked pane (20 at first).
  void SetMinFar(int size) { minFar = size; }
  // The smallest size of the filling pane behind the bar; 0: no limit.
  void SetMinNear(int size) { minNear = size; }
  void SetCollapsible(int flag) { collapsible = flag; }
  bool IsHorizontal() const { return horizontal != 0; }

  TmyEvent<void(TmyControl* sender)> OnResize;

private:
  int minFar;
  int minNear;
  int collapsible;
  int dragStartX;
  int dragStartY;
  int horizontal;
};
