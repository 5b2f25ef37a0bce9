// TClientLogWindow: the client connection log, the lines the network client,
// its set-up dialog and the channels' audio output write while this program
// operates a remote receiver, oldest first and kept scrolled to the newest;
// its right-click menu saves the whole log. At most one exists; the main
// window's menu makes and deletes it, and it reopens where it was left.
#pragma once

#include "mycomponent.h"

class TK418windowData;
class TmyObject;
class TmyStringGrid;
class Tmy_Panel;
struct TmyGridCellInfo;

class TClientLogWindow : public TmyComponent {
public:
  // Built and shown at the stored place ("ClientLogX/Y/W/H").
  explicit TClientLogWindow(TK418windowData* owner);
  // Stores the place and lets go of the log.
  ~TClientLogWindow() override;

  void DoOnLogChanged(TmyObject* sender);
  void GetLogLine(TmyControl* sender, TmyGridCellInfo* info);
  void DoOnLogRightClick(TmyControl* sender, int keys, int x, int y);
  void DoOnResize() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  TmyStringGrid* GetGrid() const { return Grid; }

private:
  // The normal-state rectangle into the state block, while the window is.
  void StorePlace();

  TmyStringGrid* Grid = nullptr;
  TK418windowData* Owner;
  Tmy_Panel* Panel = nullptr;
  HFONT Font = nullptr;
};
