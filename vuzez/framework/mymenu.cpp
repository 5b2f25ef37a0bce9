// Menus of the program: prepared menu trees with program-wide command ids,
// item operations by command, owner-drawn items, and the popup, main and
// system menus.
#include "mymenu.h"

#include "mydrawing.h"

uint16_t gMenuItemId = 0;

namespace {

TmyTrackPopupHook gTrackPopupHook = nullptr;

constexpr unsigned kTextMax = 80;

// The next id for the tree under root: 1 to 0x7FFF, skipping ids that the
// tree still uses (the counter may have come round to them).
uint16_t NextMenuId(HMENU root) {
  for (unsigned tries = 0; tries < 0x7FFF; ++tries) {
    gMenuItemId = static_cast<uint16_t>(gMenuItemId >= 0x7FFF ? 1 : gMenuItemId + 1);
    if (!root || GetMenuState(root, gMenuItemId, MF_BYCOMMAND) == static_cast<UINT>(-1)) return gMenuItemId;
  }
  return gMenuItemId;
}

MENUITEMINFOA ItemInfo(UINT mask) {
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = mask;
  return info;
}

}  // namespace

// ---------------------------------------------------------------------------
// TmyMenuItems

TmyMenuItems::TmyMenuItems(HMENU handle, int ownerDraw, bool prepare) : menu(handle) {
  if (prepare) AssignIds(ownerDraw, handle);
}

void TmyMenuItems::AssignIds(int ownerDraw, HMENU root) {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info = ItemInfo(MIIM_FTYPE | MIIM_SUBMENU | MIIM_ID);
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.hSubMenu) TmyMenuItems(info.hSubMenu, 0, false).AssignIds(ownerDraw, root);
    if (ownerDraw) info.fType |= MFT_OWNERDRAW;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(menu);
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    if (info.wID < 0x8000 || info.wID > 0xFFFF) {
      info.wID = NextMenuId(root);
      info.fMask |= MIIM_ID;
    }
    SetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
  }
}

int TmyMenuItems::GetItemCount() const {
  const int n = GetMenuItemCount(menu);
  return n < 0 ? 0 : n;
}

TmyMenuItem TmyMenuItems::InsertItem(const char* text, int position, int ownerDraw, HBITMAP bitmap) {
  const int count = GetItemCount();
  if (position < 0 || position > count) position = count;
  MENUITEMINFOA info = ItemInfo(0);
  if (text) {
    info.fMask = MIIM_FTYPE | MIIM_BITMAP | MIIM_STRING | MIIM_DATA | MIIM_ID;
    info.fType = MFT_STRING;
    info.dwTypeData = const_cast<char*>(text);
    info.cch = static_cast<UINT>(strlen(text));
  } else {
    info.fMask = MIIM_FTYPE | MIIM_BITMAP | MIIM_DATA;
    info.fType = MFT_SEPARATOR;
  }
  info.dwItemData = reinterpret_cast<ULONG_PTR>(menu);
  if (ownerDraw) info.fType |= MFT_OWNERDRAW;
  const uint16_t id = NextMenuId(menu);
  info.wID = id;
  info.hbmpItem = bitmap;
  if (InsertMenuItemA(menu, static_cast<UINT>(position), TRUE, &info)) return TmyMenuItem(id, *this);
  return TmyMenuItem(0, *this);
}

TmyMenuItem TmyMenuItems::GetItemAt(int position) const {
  MENUITEMINFOA info = ItemInfo(MIIM_ID);
  if (position < 0 || !GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info))
    return TmyMenuItem(0, *this);
  return TmyMenuItem(static_cast<uint16_t>(info.wID), *this);
}

TmyMenuItem TmyMenuItems::FindItemById(uint16_t id, bool recursive) const {
  MENUITEMINFOA info = ItemInfo(MIIM_DATA | MIIM_ID);
  if (id != 0 && GetMenuItemInfoA(menu, id, FALSE, &info))
    return TmyMenuItem(static_cast<uint16_t>(info.wID), TmyMenuItems(reinterpret_cast<HMENU>(info.dwItemData), 0, false));
  if (recursive) {
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
      if (HMENU sub = GetSubMenu(menu, i)) {
        TmyMenuItem found = TmyMenuItems(sub, 0, false).FindItemById(id, true);
        if (found.GetId() != 0) return found;
      }
    }
  }
  return TmyMenuItem(0, *this);
}

TmyMenuItem TmyMenuItems::FindItemBySubMenu(TmyMenuItems subMenu, bool recursive) const {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    if (::GetSubMenu(menu, i) == subMenu.menu) return GetItemAt(i);
  }
  if (recursive) {
    for (int i = 0; i < count; ++i) {
      if (HMENU sub = ::GetSubMenu(menu, i)) {
        TmyMenuItem found = TmyMenuItems(sub, 0, false).FindItemBySubMenu(subMenu, true);
        if (found.GetId() != 0) return found;
      }
    }
  }
  return TmyMenuItem(0, *this);
}

// ---------------------------------------------------------------------------
// TmyMenuItem

int TmyMenuItem::GetPosition() const {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    if (GetMenuItemID(menu, i) == id) return i;
  }
  return -1;
}

void TmyMenuItem::SetState(UINT state) {
  MENUITEMINFOA info = ItemInfo(MIIM_STATE);
  info.fState = state;
  SetMenuItemInfoA(menu, id, FALSE, &info);
}

void TmyMenuItem::SetType(UINT type) {
  MENUITEMINFOA info = ItemInfo(MIIM_FTYPE);
  info.fType = type;
  SetMenuItemInfoA(menu, id, FALSE, &info);
}

bool TmyMenuItem::SetText(const char* text) {
  MENUITEMINFOA info = ItemInfo(0);
  if (text) {
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<char*>(text);
    info.cch = static_cast<UINT>(strlen(text));
  } else {
    info.fMask = MIIM_FTYPE;
    info.fType = MFT_SEPARATOR;
  }
  return SetMenuItemInfoA(menu, id, FALSE, &info) != FALSE;
}

int TmyMenuItem::GetTextBuffer(char buffer[80]) const {
  buffer[0] = 0;
  MENUITEMINFOA info = ItemInfo(MIIM_FTYPE | MIIM_STRING);
  info.dwTypeData = buffer;
  info.cch = kTextMax;
  if (!GetMenuItemInfoA(menu, id, FALSE, &info) || (info.fType & MFT_SEPARATOR)) {
    buffer[0] = 0;
    return 0;
  }
  return static_cast<int>(info.cch);
}

TmyString TmyMenuItem::GetText() const {
  MENUITEMINFOA info = ItemInfo(MIIM_FTYPE | MIIM_STRING);
  if (!GetMenuItemInfoA(menu, id, FALSE, &info) || (info.fType & MFT_SEPARATOR)) return TmyString("");
  TmyString text(static_cast<int>(info.cch) + 1);
  info.dwTypeData = text.GetText();
  info.cch += 1;
  if (!GetMenuItemInfoA(menu, id, FALSE, &info)) return TmyString("");
  text.UpdateLength();
  return text;
}

char TmyMenuItem::GetMnemonic() const {
  char buffer[kTextMax + 1] = {};
  const int n = GetTextBuffer(buffer);
  for (int i = 0; i + 1 < n; ++i) {
    if (buffer[i] != '&') continue;
    if (buffer[i + 1] == '&') {
      ++i;  // a literal ampersand
      continue;
    }
    return buffer[i + 1];
  }
  return 0;
}

TmyMenuItems TmyMenuItem::GetSubMenu() const {
  MENUITEMINFOA info = ItemInfo(MIIM_SUBMENU);
  if (!GetMenuItemInfoA(menu, id, FALSE, &info)) return TmyMenuItems();
  return TmyMenuItems(info.hSubMenu, 0, false);
}

bool TmyMenuItem::SetSubMenu(TmyMenuItems subMenu) {
  MENUITEMINFOA info = ItemInfo(MIIM_SUBMENU);
  info.hSubMenu = subMenu.GetHandle();
  return SetMenuItemInfoA(menu, id, FALSE, &info) != FALSE;
}

TmyMenuItems TmyMenuItem::CreateSubMenu() {
  TmyMenuItems created(CreatePopupMenu(), 0, false);
  SetSubMenu(created);
  return created;
}

void TmyMenuItem::DestroySubMenu() {
  TmyMenuItems sub = GetSubMenu();
  if (!sub.GetHandle()) return;
  DetachSubMenu();
  DestroyMenu(sub.GetHandle());
}

HBITMAP TmyMenuItem::GetBitmap() const {
  MENUITEMINFOA info = ItemInfo(MIIM_CHECKMARKS);
  if (!GetMenuItemInfoA(menu, id, FALSE, &info)) return nullptr;
  return info.hbmpUnchecked;
}

ULONG_PTR TmyMenuItem::GetData() const {
  MENUITEMINFOA info = ItemInfo(MIIM_DATA);
  if (!GetMenuItemInfoA(menu, id, FALSE, &info)) return 0;
  return info.dwItemData;
}

bool TmyMenuItem::SetData(ULONG_PTR data) {
  MENUITEMINFOA info = ItemInfo(MIIM_DATA);
  info.dwItemData = data;
  return SetMenuItemInfoA(menu, id, FALSE, &info) != FALSE;
}

bool TmyMenuItem::GetInfo(MENUITEMINFOA* info) const {
  *info = ItemInfo(MIIM_FTYPE | MIIM_BITMAP | MIIM_DATA | MIIM_CHECKMARKS | MIIM_SUBMENU | MIIM_ID | MIIM_STATE);
  return GetMenuItemInfoA(menu, id, FALSE, info) != FALSE;
}

// ---------------------------------------------------------------------------
// TmyMenu

TmyMenu::TmyMenu(HMENU handle, int ownerDraw)
    : TmyControl(nullptr, 0, 0, 0, 0),
      TmyMenuItems(handle, ownerDraw, true),
      backgroundBrush(nullptr),
      menuFont(nullptr),
      textColour(GetSysColor(COLOR_MENUTEXT)),
      backColour(GetSysColor(COLOR_MENU)),
      marginX(10),
      marginY(10),
      ownerWindow(nullptr) {
  RegisterTypeId(static_cast<TmyControl*>(this), 60, "Menu");
  if (ownerDraw) SetColors(GetSysColor(COLOR_MENU), GetSysColor(COLOR_MENUTEXT), nullptr);
}

TmyMenu::~TmyMenu() {
  if (menu) DestroyMenu(menu);
  menu = nullptr;
  if (backgroundBrush) DeleteObject(backgroundBrush);
}

void TmyMenu::ApplyBackground(HBRUSH brush) {
  MENUINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
  info.hbrBack = brush;
  SetMenuInfo(menu, &info);
}

void TmyMenu::SetColors(COLORREF back, COLORREF text, HFONT itemFont) {
  backColour = back;
  textColour = text;
  menuFont = itemFont;
  ApplyBackground(backgroundBrush);
}

LRESULT TmyMenu::DoOnMenuMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM: {
      MEASUREITEMSTRUCT* record = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      TmyMenuItems in(reinterpret_cast<HMENU>(record->itemData), 0, false);
      TmyMenuItem item = in.FindItemById(static_cast<uint16_t>(record->itemID & 0xFFFF), false);
      MeasureItem(item, record);
      OnMeasureItem.Invoke(item, record);
      return 1;
    }
    case WM_DRAWITEM: {
      DRAWITEMSTRUCT* record = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      TmyMenuItems in(reinterpret_cast<HMENU>(record->hwndItem), 0, false);
      TmyMenuItem item = in.FindItemById(static_cast<uint16_t>(record->itemID), false);
      DrawItem(item, record);
      OnDrawItem.Invoke(item, record);
      return 1;
    }
    case WM_MENUCHAR: {
      const char c = static_cast<char>(LOBYTE(LOWORD(wParam)));
      TmyMenuItems in(reinterpret_cast<HMENU>(lParam), 0, false);
      const int count = in.GetItemCount();
      for (int i = 0; i < count; ++i) {
        TmyMenuItem item = in.GetItemAt(i);
        if (item.GetMnemonic() != c || c == 0) continue;
        const bool sub = ::GetSubMenu(in.GetHandle(), i) != nullptr;
        return MAKELRESULT(i, sub ? MNC_SELECT : MNC_EXECUTE);
      }
      return 0;
    }
    default: return 0;
  }
}

void TmyMenu::MeasureItem(TmyMenuItem item, MEASUREITEMSTRUCT* record) {
  if (item.IsSeparator()) {
    record->itemWidth = 10;
    record->itemHeight = 6;
    return;
  }
  char text[kTextMax + 1] = {};
  item.GetTextBuffer(text);
  RECT r = {0, 0, 0, 0};
  HDC dc = ::GetDC(ownerWindow);
  HGDIOBJ previous = menuFont ? SelectObject(dc, menuFont) : nullptr;
  ::DrawTextA(dc, text, -1, &r, DT_CALCRECT);
  if (previous) SelectObject(dc, previous);
  ::ReleaseDC(ownerWindow, dc);
  int height = r.bottom - r.top;
  if (height < marginY + 4) height = marginY + 4;
  record->itemHeight = static_cast<UINT>(height);
  record->itemWidth = static_cast<UINT>(r.right - r.left + marginX + 8);
}

void TmyMenu::DrawItem(TmyMenuItem item, DRAWITEMSTRUCT* record) {
  HDC dc = record->hDC;
  RECT r = record->rcItem;
  if (item.IsSeparator()) {
    const int y = r.top + 2;
    HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
    const COLORREF previousColour = SetDCPenColor(dc, LightenColor(backColour, 0.7));
    MoveToEx(dc, r.left, y, nullptr);
    LineTo(dc, r.right, y);
    SetDCPenColor(dc, LightenColor(backColour, -0.7));
    MoveToEx(dc, r.left, y + 1, nullptr);
    LineTo(dc, r.right, y + 1);
    SetDCPenColor(dc, previousColour);
    SelectObject(dc, previousPen);
    return;
  }
  char text[kTextMax + 1] = {};
  item.GetTextBuffer(text);
  HGDIOBJ previousFont = menuFont ? SelectObject(dc, menuFont) : nullptr;
  const int previousMode = ::SetBkMode(dc, TRANSPARENT);
  const int indent = marginX + 8;
  COLORREF colour;
  if (record->itemState & ODS_SELECTED) {
    FillRectColor(dc, &r, LightenColor(backColour, 0.4));
    colour = LightenColor(textColour, 0.6);
  } else {
    LOGBRUSH current = {};
    if (!backgroundBrush || !GetObjectA(backgroundBrush, sizeof current, &current) || current.lbColor != backColour) {
      // A new back colour: the menus take a new brush and the old one goes.
      HBRUSH replaced = backgroundBrush;
      backgroundBrush = CreateSolidBrush(backColour);
      ApplyBackground(backgroundBrush);
      if (replaced) DeleteObject(replaced);
    }
    FillRectColor(dc, &r, backColour);
    colour = textColour;
  }
  if (TmyComponent* owner = TmyControl::FromHandle(ownerWindow)) {
    if (!owner->IsEnabled()) colour = static_cast<COLORREF>(owner->GetDisabledTextColor());
  } else {
    colour = 0x808080;
  }
  const COLORREF previousColour = ::SetTextColor(dc, colour);
  if (HBITMAP bitmap = item.GetBitmap()) DrawBitmap(dc, &r, bitmap, record->itemState);
  else if (item.GetState() & MF_CHECKED)
    DrawCheckMark(dc, &r, static_cast<unsigned>(marginY), (record->itemState & ODS_GRAYED) != 0);

  r.left += indent;
  RECT measured = r;
  ::DrawTextA(dc, text, -1, &measured, DT_CALCRECT);
  OffsetRect(&r, 0, ((record->rcItem.bottom - record->rcItem.top) - (measured.bottom - measured.top)) / 2);
  if (record->itemState & ODS_GRAYED) {
    ::SetTextColor(dc, 0x606060);
    ::DrawTextA(dc, text, -1, &r, 0);
    ::SetTextColor(dc, 0xA0A0A0);
  }
  if (record->itemState & ODS_DEFAULT) {
    OffsetRect(&r, -1, -1);
    ::DrawTextA(dc, text, -1, &r, 0);
    OffsetRect(&r, 1, 1);
  }
  ::DrawTextA(dc, text, -1, &r, 0);
  if (previousFont) SelectObject(dc, previousFont);
  ::SetTextColor(dc, previousColour);
  ::SetBkMode(dc, previousMode);
}

void TmyMenu::DrawCheckMark(HDC dc, const RECT* r, unsigned s, bool grayed) {
  HPEN pen = CreatePen(PS_SOLID, 1, grayed ? LightenColor(backColour, 0.7) : textColour);
  HGDIOBJ previous = SelectObject(dc, pen);
  const int m = (r->bottom - r->top) / 2;
  MoveToEx(dc, r->left + static_cast<int>(s / 4), r->top + m, nullptr);
  LineTo(dc, r->left + static_cast<int>(s / 3), r->top + m + static_cast<int>(s / 4));
  LineTo(dc, r->left + static_cast<int>(3 * s / 4), r->top + m - static_cast<int>(s / 2));
  SelectObject(dc, previous);
  DeleteObject(pen);
}

void TmyMenu::DrawBitmap(HDC dc, const RECT* r, HBITMAP bitmap, UINT itemState) {
  BITMAP info = {};
  if (!GetObjectA(bitmap, sizeof info, &info)) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const int w = info.bmWidth, h = info.bmHeight, itemHeight = r->bottom - r->top;
  const int y = itemHeight > h + 4 ? r->top + (itemHeight - (h + 4)) / 2 : r->top + 1;
  TransparentBlt(dc, r->left + 1, y, w, h, memory, 0, 0, w, h, GetPixel(memory, 0, 0));
  if (itemState & ODS_CHECKED) {
    HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
    const COLORREF previousColour = SetDCPenColor(dc, LightenColor(backColour, -0.7));
    MoveToEx(dc, r->left, y + h + 1, nullptr);
    LineTo(dc, r->left, y + 1);
    LineTo(dc, r->left + w + 1, y + 1);
    SetDCPenColor(dc, LightenColor(backColour, 0.7));
    LineTo(dc, r->left + w + 1, y + h + 1);
    LineTo(dc, r->left, y + h + 1);
    SetDCPenColor(dc, previousColour);
    SelectObject(dc, previousPen);
  }
  SelectObject(memory, previous);
  DeleteDC(memory);
}

// ---------------------------------------------------------------------------
// Popup, system and main menus

TmyPopupMenu::TmyPopupMenu()
    : TmyComponent("", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0, nullptr), TmyMenu(CreatePopupMenu(), 0) {
  handsOnClose = true;
  ownerWindow = TmyComponent::handle;
}

TmyPopupMenu::TmyPopupMenu(HMENU handle, int ownerDraw)
    : TmyComponent("", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0, nullptr), TmyMenu(handle, ownerDraw) {
  RegisterTypeId(static_cast<TmyMenu*>(this), 59, "PopupMenu");
  handsOnClose = true;
  ownerWindow = TmyComponent::handle;
}

// The menu part goes first by the order of the bases' destruction (the
// later base first): the menu, then the hidden window.
TmyPopupMenu::~TmyPopupMenu() = default;

LRESULT TmyPopupMenu::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MEASUREITEM || message == WM_DRAWITEM || message == WM_MENUCHAR)
    return DoOnMenuMessage(message, wParam, lParam);
  return TmyComponent::WndProc(message, wParam, lParam);
}

void SetTrackPopupHook(TmyTrackPopupHook hook) { gTrackPopupHook = hook; }

TmyMenuItem TmyPopupMenu::TrackPopup(int x, int y, UINT flags) {
  flags |= TPM_RETURNCMD;
  const UINT chosen = gTrackPopupHook ? gTrackPopupHook(menu, flags, x, y, TmyComponent::handle)
                                      : static_cast<UINT>(TrackPopupMenuEx(menu, flags, x, y, TmyComponent::handle, nullptr));
  const uint16_t id = static_cast<uint16_t>(chosen & 0xFFFF);
  TmyMenuItem item = FindItemById(id, true);
  OnClick.Invoke(item);
  return item;
}

TmySystemMenu::TmySystemMenu(TmyComponent* owner)
    : TmyMenuItems(GetSystemMenu(owner->GetHandle(), FALSE), 0, true), window(owner) {
  window->OnMessage.Bind(&TmySystemMenu::OnSysCommand, this);
}

TmySystemMenu::~TmySystemMenu() {
  // The window may outlive the menu object: it must not call into it.
  if (window && window->OnMessage.GetTarget() == this) window->OnMessage.Reset();
  menu = nullptr;
}

void TmySystemMenu::OnSysCommand(TmyComponent* sender, UINT* message, WPARAM* wParam, LPARAM* lParam) {
  (void)sender;
  if (*message != WM_SYSCOMMAND) return;
  TraceDebug(this, 0, "SYSCOMMAND wparam=%x,lparam=%x", static_cast<unsigned>(*wParam), static_cast<unsigned>(*lParam));
  TmyMenuItem item = FindItemById(static_cast<uint16_t>(*wParam & 0xFFFF), true);
  if (item.GetId() != 0) OnClick.Invoke(item);
}

TmyMainMenu::TmyMainMenu(TmyComponent* newOwner) : TmyMenu(CreateMenu(), 0), owner(nullptr) { Attach(newOwner); }

TmyMainMenu::TmyMainMenu(TmyComponent* newOwner, HMENU handle, int ownerDraw, int horizontalMargin, int verticalMargin)
    : TmyMenu(handle, ownerDraw), owner(nullptr) {
  RegisterTypeId(static_cast<TmyControl*>(this), 61, "MainMenu");
  SetMargins(horizontalMargin, verticalMargin);
  Attach(newOwner);
}

TmyMainMenu::~TmyMainMenu() {
  if (ownerWindow) SetMenu(ownerWindow, nullptr);
  if (owner && owner->OnMessage.GetTarget() == this) owner->OnMessage.Reset();
}

void TmyMainMenu::Attach(TmyComponent* newOwner) {
  owner = newOwner;
  ownerWindow = owner ? owner->GetHandle() : nullptr;
  if (!owner) return;
  owner->OnMessage.Bind(&TmyMainMenu::OnOwnerMessage, this);
  SetMenu(ownerWindow, menu);
}

void TmyMainMenu::OnOwnerMessage(TmyComponent* sender, UINT* message, WPARAM* wParam, LPARAM* lParam) {
  (void)sender;
  if (*message == WM_MEASUREITEM || *message == WM_DRAWITEM || *message == WM_MENUCHAR) {
    *wParam = static_cast<WPARAM>(DoOnMenuMessage(*message, *wParam, *lParam));
    *message = 0;
  } else if (*message == WM_COMMAND && *lParam == 0 && HIWORD(*wParam) == 0) {
    TmyMenuItem item = FindItemById(static_cast<uint16_t>(LOWORD(*wParam)), true);
    OnClick.Invoke(item);
    *message = 0;
    *wParam = 0;
  }
}
