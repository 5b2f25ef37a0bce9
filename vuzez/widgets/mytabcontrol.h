// Tab controls: one page of several shown under a row of headers. The
// windowless Tmy_TabControl (button headers, cross-fade composed in two
// off-screen bitmaps) is the one the program's windows build; the windowed
// TmyTabControl draws its own headers, takes every child window as a page
// and fades the old page out as a layered top-level window for a moment;
// TmyTabControlNewHeader is that control with button headers.
#pragma once

#include "mybitmap.h"
#include "mycomponent.h"
#include "mycontrol.h"
#include "mylist.h"
#include "mystringlist.h"

class Tmy_Btn2;

// A page of the windowless control: a plain container. Its caption lives on
// its header button.
class Tmy_Tab : public TmyControl {
public:
  Tmy_Tab(TmyString caption, TmyControl* parent);
  ~Tmy_Tab() override;
  void WMPaint(HDC dc) override;
};

class Tmy_TabControl : public TmyControl {
public:
  Tmy_TabControl(TmyControl* parent, int x, int y, int width, int height);
  ~Tmy_TabControl() override;

  void WMPaint(HDC dc) override;
  void DoOnResize() override;
  void DoOnTimer(int timerId) override;
  void DoPaint(HDC dc) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;
  virtual void PaintHeader(HDC dc);
  // Shows page index; with fade and a page already shown, cross-fades.
  // Nothing for the active page or an index not below the page count.
  virtual void SetActiveTab(unsigned index, int fade);

  // reserved is not used; an index past the end appends.
  Tmy_Tab* AddTab(TmyString caption, int reserved, unsigned index);
  int GetActiveTab() const { return activeTab; }
  int GetTabCount() const { return pages.GetCount(); }
  Tmy_Tab* GetTab(unsigned index) const { return pages.Get(index); }
  Tmy_Btn2* GetTabButton(unsigned index) const;
  void LayoutTabButtons();
  void SetHeaderHeight(int height);
  int GetHeaderHeight() const { return headerHeight; }
  void SetFadeOnClick(int flag) { fadeOnClick = flag; }
  int GetFadeOnClick() const { return fadeOnClick; }

  // Fade state, for the owner's and the tests' inspection.
  int GetFadingTab() const { return fadingTab; }
  int GetFadeTimer() const { return fadeTimer; }
  unsigned GetFadeAlpha() const { return fadeAlpha; }
  TmyBitmapDD* GetFrameBuffer() const { return frameBuffer; }
  TmyBitmapDD* GetPageBuffer() const { return pageBuffer; }

  // Every header button takes the widest one's width (default on).
  int EqualTabWidths;
  TmyEvent<void(TmyControl* sender)> OnChange;

private:
  void HeaderClicked(TmyControl* sender);
  void EndFade();
  void CreateBuffers();
  void DeleteBuffers();

  int activeTab;
  int fadeOnClick;
  int fadingTab;
  int fadeTimer;
  unsigned fadeAlpha;
  unsigned lastFadeStep;
  int headerHeight;
  TmyTypeList<Tmy_Tab> pages;
  TmyTypeList<Tmy_Btn2> tabButtons;
  TmyBitmapDD* frameBuffer;
  TmyBitmapDD* pageBuffer;
};

// A page of the windowed control: a hidden child window whose text is the
// caption. While it floats during a fade it never keeps the activation.
class TmyTab : public TmyComponent {
public:
  TmyTab(TmyString caption, TmyComponent* parent);
  ~TmyTab() override;

  void WMPaint(HDC dc) override;
  int DoOnEraseBackground(HDC dc) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  HWND topLevelWindow;
};

class TmyTabControl : public TmyComponent {
public:
  TmyTabControl(TmyControl* parent, int x, int y, int width, int height, DWORD style, DWORD exStyle);
  ~TmyTabControl() override;

  void WMPaint(HDC dc) override;
  void DoOnResize() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnTimer(int timerId) override;
  void RemoveChild(TmyControl* child) override;
  void SetBorderSize(int size) override;
  void SetBorderStyle(int style) override;
  int DoOnEraseBackground(HDC dc) override { (void)dc; return 1; }
  void DoOnChildComponentCreated(TmyComponent* child) override;
  virtual void PaintHeader(HDC dc);
  virtual void SetActiveTab(unsigned index, int fade);

  // reserved is not used; the page is always added last, and the page at
  // the clamped index is returned.
  TmyTab* AddTab(TmyString caption, int reserved, unsigned index);
  int GetActiveTab() const { return activeTab; }
  int GetTabCount() const { return pages.GetCount(); }
  TmyComponent* GetTab(unsigned index) const { return pages.Get(index); }
  void SetHeaderHeight(int height);
  int GetHeaderHeight() const { return headerHeight; }
  void SetHeaderColor(COLORREF colour);
  // The stored colour, or the face darkened by a quarter for -1.
  COLORREF GetHeaderColor() const;
  void SetTabWidth(unsigned index, int width);
  int GetTabWidth(unsigned index) const { return static_cast<int>(tabWidths.GetValue(index)); }
  TmyString GetCaption(unsigned index) const { return *captions.GetString(index); }
  void SetFadeOnClick(int flag) { fadeOnClick = flag; }
  int GetFadeOnClick() const { return fadeOnClick; }
  int MeasureCaption(TmyString caption);

  TmyComponent* GetFadingPage() const { return fadingPage; }
  int GetFadeAlpha() const { return fadeAlpha; }
  UINT GetFadeTimerId() const { return static_cast<UINT>(fadeTimerId); }

  TmyEvent<void(TmyControl* sender)> OnChange;

protected:
  // Where a page window goes: (bw, bw + hh), the control less frame and
  // header.
  void PlacePage(HWND page, UINT flags);
  // Ends a float: the page is a hidden child window at its place again.
  void PutBack(TmyComponent* page, DWORD style);
  // Drops the page at index from the parallel lists; the page itself stays.
  virtual void DropPage(int index);

  int headerHeight;
  int activeTab;
  int inactiveDrop;
  int headerColor;
  TmyStringList captions;
  int fadeOnClick;
  TmyComponent* fadingPage;
  int fadeTimerId;
  int fadeAlpha;
  TmyTypeList<TmyComponent> pages;
  TmyDwordList tabWidths;
};

class TmyTabControlNewHeader : public TmyTabControl {
public:
  TmyTabControlNewHeader(TmyControl* parent, int x, int y, int width, int height);
  ~TmyTabControlNewHeader() override;

  void WMPaint(HDC dc) override;
  void DoOnResize() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void RemoveChild(TmyControl* child) override;
  void DoOnChildComponentCreated(TmyComponent* child) override;
  void PaintHeader(HDC dc) override;
  void SetActiveTab(unsigned index, int fade) override;

  Tmy_Btn2* GetTabButton(unsigned index) const;
  void LayoutTabButtons();

  int EqualTabWidths;

protected:
  void DropPage(int index) override;

private:
  void HeaderClicked(TmyControl* sender);

  TmyTypeList<Tmy_Btn2> tabButtons;
};
