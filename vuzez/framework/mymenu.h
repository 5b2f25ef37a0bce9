// Menus: TmyMenuItems and TmyMenuItem, plain values naming a menu and one of
// its items (by command id); TmyMenu, a control owning a menu that can draw
// its items itself; the popup, main and system menus built on it.
#pragma once

#include <windows.h>

#include "mycomponent.h"
#include "mycontrol.h"
#include "myevent.h"
#include "myobject.h"

class TmyMenuItem;

// The program-wide command-id counter. Ids stay between 1 and 0x7FFF, below
// the system commands and never 0 ("nothing chosen").
extern uint16_t gMenuItemId;

class TmyMenuItems {
public:
  TmyMenuItems() : menu(nullptr) {}
  // With prepare, every item of the tree gets the handle of its menu as item
  // data and, unless its id is 0x8000 or above, a new program-wide id.
  TmyMenuItems(HMENU handle, int ownerDraw, bool prepare);

  HMENU GetHandle() const { return menu; }
  int GetItemCount() const;
  // Null text: a separator. Position -1 or beyond the count appends.
  TmyMenuItem InsertItem(const char* text, int position, int ownerDraw, HBITMAP bitmap);
  TmyMenuItem GetItemAt(int position) const;
  // The item names the menu that contains it (its item data).
  TmyMenuItem FindItemById(uint16_t id, bool recursive) const;
  TmyMenuItem FindItemBySubMenu(TmyMenuItems subMenu, bool recursive) const;
  void DeleteItem(uint16_t id) { DeleteMenu(menu, id, MF_BYCOMMAND); }
  bool BelongsTo(TmyMenuItems other) const { return menu == other.menu; }

protected:
  void AssignIds(int ownerDraw, HMENU root);

  HMENU menu;
};

class TmyMenuItem : public TmyMenuItems {
public:
  TmyMenuItem() : id(0) {}
  TmyMenuItem(uint16_t itemId, TmyMenuItems inMenu) : TmyMenuItems(inMenu), id(itemId) {}

  uint16_t GetId() const { return id; }
  bool HasId(uint16_t other) const { return id == other; }
  bool IsSame(const TmyMenuItem& other) const { return id == other.id && menu == other.menu; }
  int GetPosition() const;
  UINT GetState() const { return GetMenuState(menu, id, MF_BYCOMMAND); }
  void SetState(UINT state);
  void SetType(UINT type);
  bool IsSeparator() const { return (GetState() & MF_SEPARATOR) != 0; }
  bool SetText(const char* text);
  int GetTextBuffer(char buffer[80]) const;
  TmyString GetText() const;
  char GetMnemonic() const;
  TmyMenuItems GetSubMenu() const;
  bool SetSubMenu(TmyMenuItems subMenu);
  TmyMenuItems CreateSubMenu();
  bool DetachSubMenu() { return SetSubMenu(TmyMenuItems()); }
  void DestroySubMenu();
  bool SetBitmap(HBITMAP bitmap) { return SetMenuItemBitmaps(menu, id, MF_BYCOMMAND, bitmap, bitmap) != FALSE; }
  HBITMAP GetBitmap() const;
  ULONG_PTR GetData() const;
  bool SetData(ULONG_PTR data);
  bool GetInfo(MENUITEMINFOA* info) const;

private:
  uint16_t id;
};

class TmyMenu : public TmyControl, public TmyMenuItems {
public:
  TmyMenu(HMENU handle, int ownerDraw);
  ~TmyMenu() override;
  // The menu's handle (a menu has no window of its own).
  using TmyMenuItems::GetHandle;

  void SetColors(COLORREF back, COLORREF text, HFONT itemFont);
  void SetMargins(int horizontal, int vertical) {
    marginX = horizontal;
    marginY = vertical;
  }
  COLORREF GetMenuBackColor() const { return backColour; }
  COLORREF GetMenuTextColor() const { return textColour; }
  HBRUSH GetBackgroundBrush() const { return backgroundBrush; }
  HWND GetOwnerWindow() const { return ownerWindow; }

  // WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR of this menu; 0 otherwise.
  virtual LRESULT DoOnMenuMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void MeasureItem(TmyMenuItem item, MEASUREITEMSTRUCT* record);
  void DrawItem(TmyMenuItem item, DRAWITEMSTRUCT* record);

  TmyEvent<void(TmyMenuItem item, MEASUREITEMSTRUCT* record)> OnMeasureItem;
  TmyEvent<void(TmyMenuItem item, DRAWITEMSTRUCT* record)> OnDrawItem;
  TmyEvent<void(TmyMenuItem item)> OnClick;

protected:
  void ApplyBackground(HBRUSH brush);
  void DrawCheckMark(HDC dc, const RECT* r, unsigned size, bool grayed);
  void DrawBitmap(HDC dc, const RECT* r, HBITMAP bitmap, UINT itemState);

  HBRUSH backgroundBrush;
  HFONT menuFont;
  COLORREF textColour;
  COLORREF backColour;
  int marginX;
  int marginY;
  HWND ownerWindow;
};

class TmyPopupMenu : public TmyComponent, public TmyMenu {
public:
  TmyPopupMenu();
  TmyPopupMenu(HMENU handle, int ownerDraw);
  ~TmyPopupMenu() override;
  // The hidden window; the menu's handle is GetMenu()->GetHandle().
  HWND GetHandle() const { return TmyComponent::handle; }

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Screen coordinates. Raises OnClick in every case (id 0: nothing chosen).
  TmyMenuItem TrackPopup(int x, int y, UINT flags);
  TmyMenu* GetMenu() { return this; }
};

// Popup menus are tracked through this hook, so a test picks a command (or
// none) instead of a person: it gets what TrackPopupMenuEx would and returns
// the chosen command id, 0 for a dismissed menu. Null restores the system's
// tracking.
using TmyTrackPopupHook = UINT (*)(HMENU menu, UINT flags, int x, int y, HWND owner);
void SetTrackPopupHook(TmyTrackPopupHook hook);

class TmySystemMenu : public TmyObject, public TmyMenuItems {
public:
  explicit TmySystemMenu(TmyComponent* window);
  ~TmySystemMenu() override;

  TmyEvent<void(TmyMenuItem item)> OnClick;

private:
  void OnSysCommand(TmyComponent* sender, UINT* message, WPARAM* wParam, LPARAM* lParam);

  TmyComponent* window;
};

class TmyMainMenu : public TmyMenu {
public:
  explicit TmyMainMenu(TmyComponent* owner);
  TmyMainMenu(TmyComponent* owner, HMENU handle, int ownerDraw, int horizontalMargin, int verticalMargin);
  ~TmyMainMenu() override;

  void Attach(TmyComponent* newOwner);
  void DrawMenuBar() { ::DrawMenuBar(ownerWindow); }

private:
  void OnOwnerMessage(TmyComponent* sender, UINT* message, WPARAM* wParam, LPARAM* lParam);

  TmyComponent* owner;
};
