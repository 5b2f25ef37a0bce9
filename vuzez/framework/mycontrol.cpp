// The control tree: construction and destruction, enabled and visible state,
// fonts, device contexts, painting in stacking order, invalidation, and the
// shared copy-on-write style blocks that every control draws from.
#include "mycontrol.h"

#include <cstring>
#include <unordered_map>

#include "myapplication.h"
#include "mynestedloop.h"
#include "myregistry.h"
#include "mytooltip.h"

// ---------------------------------------------------------------------------
// TmyStyle

namespace {

// Colours are COLORREF values (0x00BBGGRR); an extra colour above 0xFFFFFF
// means "not set".
constexpr int kExtraNotSet = static_cast<int>(0xFF000000u);
constexpr int kControlDefaults[TmyStyle::kMinCount] = {
    0x636363,      // face
    0,             // back
    0xFFFFFF,      // text
    0x888888,      // disabled text
    3,             // border size
    0,             // border style
    100,           // shadow (bevel strength)
    0,             // text shadow
    kExtraNotSet,  // extra colour
};

}  // namespace

TmyStyle::TmyStyle(int n, const int* initial) : count(n < kMinCount ? kMinCount : n), values(new int[count]) {
  if (!initial || n < kMinCount) {
    memset(values, 0, sizeof(int) * static_cast<size_t>(count));
    values[kStyleExtra] = kExtraNotSet;
  }
  if (initial && n > 0) memcpy(values, initial, sizeof(int) * static_cast<size_t>(n));
}

TmyStyle::TmyStyle(const TmyStyle& other) : count(other.count), values(new int[other.count]) {
  memcpy(values, other.values, sizeof(int) * static_cast<size_t>(count));
}

TmyStyle::~TmyStyle() { delete[] values; }

void TmyStyle::CopyValues(int n, const int* source) {
  if (n > count) n = count;
  if (source && n > 0) memcpy(values, source, sizeof(int) * static_cast<size_t>(n));
}

void TmyStyle::SetCount(int n) {
  if (n < kMinCount) n = kMinCount;
  int* grown = new int[n];
  memcpy(grown, values, sizeof(int) * static_cast<size_t>(n < count ? n : count));
  delete[] values;
  values = grown;
  count = n;
}

void TmyStyle::RemoveUser(TmyControl* control) {
  int at = users.IndexOf(control);
  if (at >= 0) users.Remove(static_cast<unsigned>(at));
}

// ---------------------------------------------------------------------------
// TmyStyleRef

TmyStyleRef::TmyStyleRef(TmyControl* newOwner, TmyStyleRef* other, bool share) : owner(nullptr), block(nullptr) {
  if (other) {
    Assign(other, share);
  } else {
    Join(new TmyStyle(TmyStyle::kMinCount, kControlDefaults));
  }
  if (newOwner) SetOwner(newOwner);
}

TmyStyleRef::TmyStyleRef(int count, const int* values, const char* name) : owner(nullptr), block(nullptr) {
  Join(new TmyStyle(count, values));
  if (name) block->SetName(name);
}

TmyStyleRef::TmyStyleRef(int face, int back, int text, int disabledText, int borderSize, int borderStyle, int shadow,
                         const char* name, int textShadow, int extra)
    : owner(nullptr), block(nullptr) {
  const int values[TmyStyle::kMinCount] = {face, back, text, disabledText, borderSize, borderStyle, shadow, textShadow, extra};
  Join(new TmyStyle(TmyStyle::kMinCount, values));
  if (name) block->SetName(name);
}

TmyStyleRef::TmyStyleRef(TmyStyleRef* other) : owner(nullptr), block(nullptr) { Assign(other, false); }

TmyStyleRef::~TmyStyleRef() { Leave(); }

void TmyStyleRef::Leave() {
  if (!block) return;
  block->RemoveUser(owner);
  if (block->GetUserCount() == 0) delete block;
  block = nullptr;
}

void TmyStyleRef::Join(TmyStyle* newBlock) {
  block = newBlock;
  block->AddUser(owner);
}

void TmyStyleRef::SetOwner(TmyControl* control) {
  if (block) {
    block->RemoveUser(owner);
    block->AddUser(control);
  }
  owner = control;
}

void TmyStyleRef::MakeUnique() {
  if (!block || block->GetUserCount() < 2) return;
  TmyStyle* old = block;
  TmyStyle* copy = new TmyStyle(*old);
  copy->SetName(old->GetName());
  Leave();
  Join(copy);
}

void TmyStyleRef::SetValue(int index, int value, bool detach) {
  if (index == -1 || !block) return;
  if (block->GetValue(static_cast<unsigned>(index)) == value) return;
  if (index < 0 || index >= block->GetCount()) return;
  if (owner && detach) MakeUnique();
  block->SetValue(static_cast<unsigned>(index), value);

  // The users are told from a copy of the list: a user's reaction may take
  // it out of the block (a private copy of its own).
  TmyStyle* notified = block;
  int n = notified->GetUserCount();
  if (n == 0) return;
  TmyControl** users = new TmyControl*[static_cast<size_t>(n)];
  for (int i = 0; i < n; ++i) users[i] = notified->GetUser(static_cast<unsigned>(i));
  for (int i = 0; i < n; ++i) {
    TmyControl* user = users[i];
    if (!user) continue;
    user->SetStyleValue(index, value);
    switch (index) {
      case kStyleFace: user->SetFaceColor(value); break;
      case kStyleBack: user->SetBackColor(value); break;
      case kStyleText: user->SetTextColor(value); break;
      case kStyleDisabledText: user->SetDisabledTextColor(value); break;
      case kStyleBorderSize: user->SetBorderSize(value); break;
      case kStyleBorderStyle: user->SetBorderStyle(value); break;
      case kStyleShadow: user->SetShadow(value & 0xFF); break;
      default: break;
    }
    user->Invalidate();
  }
  delete[] users;
}

void TmyStyleRef::Assign(TmyStyleRef* other, bool share) {
  if (!other || !other->block) return;
  if (share) {
    TmyStyle* target = other->block;
    Leave();
    Join(target);
  } else if (block) {
    block->CopyValues(other->block->GetCount(), other->block->GetValues());
    // Listed once: searched from the end, appended when absent.
    if (owner && block->IndexOfUser(owner) < 0) block->AddUser(owner);
  } else {
    Join(new TmyStyle(*other->block));
  }
  block->SetName(other->block->GetName());
  if (owner) {
    owner->SetBorderSize(block->GetValue(kStyleBorderSize));
    owner->SetBorderStyle(block->GetValue(kStyleBorderStyle));
    owner->SetBackColor(block->GetValue(kStyleBack));
    owner->SetFaceColor(block->GetValue(kStyleFace));
    owner->SetDisabledTextColor(block->GetValue(kStyleDisabledText));
    owner->SetTextColor(block->GetValue(kStyleText));
    owner->SetShadow(block->GetValue(kStyleShadow));
    owner->SetStyleValue(-1, 0);  // several values changed at once
    owner->Invalidate();
  }
}

void TmyStyleRef::AssignGroup(TmyStyleRef* other, bool share) {
  if (!other || !block || other->block == block) return;
  // This reference stays in the old block until the end, so the block
  // outlives the loop; each moved user leaves it, from the last entry down.
  TmyStyle* old = block;
  for (int i = old->GetUserCount() - 1; i >= 0; --i) {
    if (i >= old->GetUserCount()) continue;
    TmyControl* user = old->GetUser(static_cast<unsigned>(i));
    if (!user || user == owner) continue;
    user->GetStyle()->Assign(other, share);
  }
  Assign(other, share);
}

// ---------------------------------------------------------------------------
// TmyControl: construction and destruction

namespace {
TmyMessageBoxHook gMessageBoxHook = nullptr;
}

void SetMessageBoxHook(TmyMessageBoxHook hook) { gMessageBoxHook = hook; }

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  // A quit already posted (the program closing: the main window's
  // destructor saves after it) would end the box's own message loop before
  // anyone saw it. It waits until the box is answered, then stands again.
  MSG quit;
  const bool quitting = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE | PM_NOYIELD);
  // The box's loop delivers the thread's messages, a close among them: it
  // waits until the box returns, and the caller finds its windows in place.
  TmyNestedLoop loop;
  const int answer =
      gMessageBoxHook ? gMessageBoxHook(owner, text, caption, type) : ::MessageBoxA(owner, text, caption, type);
  if (quitting) PostQuitMessage(static_cast<int>(quit.wParam));
  return answer;
}

// ---------------------------------------------------------------------------
// The live controls by id

namespace {

// Construction and destruction run on the GUI thread, but controls of
// another thread's windows (and tests) may be made at the same time, so the
// table has a lock of its own.
struct TmyControlTable {
  SRWLOCK lock = SRWLOCK_INIT;
  uint32_t lastId = 0;  // guarded by lock
  std::unordered_map<uint32_t, TmyControl*> live;  // guarded by lock
};

TmyControlTable& ControlTable() {
  // Made on first use and never destroyed: controls are made during static
  // start-up and deleted during static clean-up too (the tool tip).
  static TmyControlTable* table = new TmyControlTable;
  return *table;
}

uint32_t RegisterControl(TmyControl* control) {
  TmyControlTable& t = ControlTable();
  AcquireSRWLockExclusive(&t.lock);
  // 2^32 controls before the first id comes again; 0 stays "none".
  do {
    ++t.lastId;
  } while (t.lastId == 0 || t.live.count(t.lastId));
  const uint32_t id = t.lastId;
  t.live.emplace(id, control);
  ReleaseSRWLockExclusive(&t.lock);
  return id;
}

void UnregisterControl(uint32_t id) {
  TmyControlTable& t = ControlTable();
  AcquireSRWLockExclusive(&t.lock);
  t.live.erase(id);
  ReleaseSRWLockExclusive(&t.lock);
}

}  // namespace

TmyControl* TmyControl::FromControlId(uint32_t id) {
  if (id == 0) return nullptr;
  TmyControlTable& t = ControlTable();
  AcquireSRWLockShared(&t.lock);
  const auto found = t.live.find(id);
  TmyControl* control = found == t.live.end() ? nullptr : found->second;
  ReleaseSRWLockShared(&t.lock);
  return control;
}

TmyControl::TmyControl(TmyControl* parentControl, int x, int y, int width, int height)
    : timerEntry(nullptr),
      nextSibling(nullptr),
      font(nullptr),
      textHeight(0),
      style(nullptr, parentControl ? parentControl->GetStyle() : nullptr, true),
      hint(0),
      parent(parentControl),
      firstChild(nullptr),
      mouseTarget(nullptr),
      flags(0, 8),
      lastClickTime(0),
      lastClickX(-1000),
      lastClickY(-1000),
      bounds{x, y, x + width, y + height},
      cursor(nullptr),
      alignMode(0),
      anchors(nullptr),
      handle(nullptr),
      controlId(RegisterControl(this)) {
  RegisterTypeId(this, 1, "Control");
  style.SetOwner(this);
  flags.SetBit(kFlagForwardKeys);
  if (parent) {
    // A disabled parent's state is taken over, except a window's own: its
    // children are never told when the window is enabled again (they follow
    // the window itself), so a control made while the window is disabled,
    // under a modal dialog it owns, would stay disabled for good.
    if (!parent->IsEnabled() && parent->GetTopLevelWindow() != parent) flags.SetBit(kFlagParentDisabled);
    if (parent->IsSkinned()) SetSkinned(true);
    cursor = parent->GetCursor();
    traceFlags = parent->traceFlags;
    SetFont(InheritFont());
    parent->AddChild(this);
  } else {
    font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    traceFlags = gDebugFlags;
  }
}

TmyControl::~TmyControl() {
  // First: a message queued for this control finds nothing from now on.
  UnregisterControl(controlId);
  if (TmyToolTip* tip = gApplication.GetToolTip()) {
    if (tip->GetActiveControl() == this) tip->Activate(0);
  }
  // Calls made here reach this class's own operations: the derived parts
  // are already gone.
  Invalidate();
  while (firstChild) {
    TmyControl* child = firstChild;
    firstChild = child->nextSibling;
    delete child;
  }
  if (parent) parent->RemoveChild(this);
  gApplication.UntrackHover(this);
  delete anchors;
  anchors = nullptr;
  OnDestroy.Invoke(this);
  // A timer still running would tick into the freed entry, and through it
  // into whatever control or window is given that entry next.
  for (int id : systemTimers) KillTimer(nullptr, static_cast<UINT_PTR>(id));
  systemTimers.clear();
  if (timerEntry) gApplication.FreeThunk(timerEntry);
  timerEntry = nullptr;
}

// ---------------------------------------------------------------------------
// Tree

void TmyControl::AddChild(TmyControl* child) {
  if (!child) return;
  if (!firstChild) {
    firstChild = child;
    return;
  }
  TmyControl* last = firstChild;
  for (;;) {
    if (last == child) return;  // already a child
    if (!last->nextSibling) break;
    last = last->nextSibling;
  }
  last->nextSibling = child;
  child->nextSibling = nullptr;
  last->Invalidate();
  DoOnChildAdded(last);
}

void TmyControl::RemoveChild(TmyControl* child) {
  if (!child || !firstChild) return;
  if (firstChild == child) {
    firstChild = child->nextSibling;
    child->nextSibling = nullptr;
    return;
  }
  for (TmyControl* c = firstChild; c->nextSibling; c = c->nextSibling) {
    if (c->nextSibling == child) {
      c->nextSibling = child->nextSibling;
      child->nextSibling = nullptr;
      return;
    }
  }
}

TmyControl* TmyControl::GetPrevSibling() const {
  if (!parent) return nullptr;
  for (TmyControl* c = parent->firstChild; c; c = c->nextSibling) {
    if (c->nextSibling == this) return c;
  }
  return nullptr;
}

TmyControl* TmyControl::GetLastChild() const {
  TmyControl* c = firstChild;
  while (c && c->nextSibling) c = c->nextSibling;
  return c;
}

bool TmyControl::IsAncestorOf(const TmyControl* other) const {
  if (!other) return false;
  for (const TmyControl* p = other->parent; p; p = p->parent) {
    if (p == this) return true;
  }
  return false;
}

bool TmyControl::SwapOrder(TmyControl* a, TmyControl* b) {
  if (!a || !b || a->parent != this || b->parent != this) return false;
  if (a == b) return true;
  // Each link that pointed at one now points at the other; the list is
  // rebuilt through an array so that neighbours need no special case.
  int n = 0;
  for (TmyControl* c = firstChild; c; c = c->nextSibling) ++n;
  TmyControl** order = new TmyControl*[static_cast<size_t>(n)];
  int i = 0;
  for (TmyControl* c = firstChild; c; c = c->nextSibling) order[i++] = c == a ? b : c == b ? a : c;
  firstChild = order[0];
  for (i = 0; i < n; ++i) order[i]->nextSibling = i + 1 < n ? order[i + 1] : nullptr;
  delete[] order;
  return true;
}

void TmyControl::SetTraceFlags(int newFlags) {
  traceFlags = static_cast<unsigned>(newFlags);
  for (TmyControl* c = firstChild; c; c = c->nextSibling) c->SetTraceFlags(newFlags);
}

void TmyControl::SetFlag(int bit, bool on) {
  if (on) flags.SetBit(static_cast<unsigned>(bit));
  else flags.ClearBit(static_cast<unsigned>(bit));
}

TmyControl* TmyControl::GetTopLevelWindow() { return parent ? parent->GetTopLevelWindow() : nullptr; }

void TmyControl::Update() {
  if (parent) parent->Update();
}

// ---------------------------------------------------------------------------
// Enabled state and visibility

void TmyControl::SetEnabled(bool enable) {
  if (TestFlag(kFlagDisabled) != enable) return;  // already as asked
  DoEnable(enable);
  Invalidate();
}

void TmyControl::DoEnable(bool enable) {
  if (enable) {
    SetFlag(kFlagDisabled, false);
  } else {
    SetFlag(kFlagDisabled, true);
    mouseTarget = nullptr;
  }
  DoOnEnabledChanged();
  Invalidate();
  if (GetTopLevelWindow() == this) return;  // a window's own children follow its window
  bool enabled = IsEnabled();
  for (TmyControl* c = firstChild; c; c = c->nextSibling) c->DoOnParentEnable(enabled);
}

void TmyControl::DoOnParentEnable(bool parentEnabled) {
  if (TestFlag(kFlagParentDisabled) == !parentEnabled) return;
  SetFlag(kFlagParentDisabled, !parentEnabled);
  bool enabled = IsEnabled();
  for (TmyControl* c = firstChild; c; c = c->nextSibling) c->DoOnParentEnable(enabled);
  Invalidate();
  DoOnEnabledChanged();
}

bool TmyControl::IsEnabled() { return !TestFlag(kFlagDisabled) && !TestFlag(kFlagParentDisabled); }

bool TmyControl::IsVisible() { return parent && parent->IsVisible() && !TestFlag(kFlagHidden); }

void TmyControl::SetVisible(bool show) {
  if (TestFlag(kFlagHidden) != show) return;  // already as asked
  HRGN area = CreateRectRgn(0, 0, GetBoundsWidth(), GetBoundsHeight());
  if (show) {
    SetFlag(kFlagHidden, false);
    InvalidateRgn(area);
    DoShow(true);
  } else {
    InvalidateRgn(area);
    DoShow(false);
    SetFlag(kFlagHidden, true);
  }
  DeleteObject(area);
  if (alignMode && parent) parent->AlignChildren();
}

void TmyControl::DoShow(bool show) {
  if (alignMode && parent) parent->AlignChildren();
  for (TmyControl* c = firstChild; c; c = c->nextSibling) c->DoShow(show);
}

void TmyControl::SetSkinned(bool on) {
  SetFlag(kFlagSkinned, on);
  Invalidate();
  for (TmyControl* c = firstChild; c; c = c->nextSibling) c->SetSkinned(on);
}

void TmyControl::SetTransparent(bool on) {
  SetFlag(kFlagTransparent, on);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Fonts

HFONT TmyControl::GetFont() const {
  if (font == InheritFont()) return parent ? parent->GetFont() : nullptr;
  return font;
}

void TmyControl::SetFont(HFONT newFont) {
  font = newFont;
  if (HDC dc = GetDC()) {
    HGDIOBJ previous = SelectObject(dc, GetFont());
    TEXTMETRICA metrics;
    if (GetTextMetricsA(dc, &metrics)) textHeight = metrics.tmHeight;
    SelectObject(dc, previous);
    ReleaseDC(dc);
  }
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    if (c->font == InheritFont()) c->SetFont(InheritFont());
  }
  Invalidate();
}

// ---------------------------------------------------------------------------
// Device contexts and positions

HDC TmyControl::GetDC() {
  HDC dc = parent ? parent->GetDC() : nullptr;
  if (!dc) return nullptr;
  SaveDC(dc);
  POINT origin;
  GetWindowOrgEx(dc, &origin);
  SetWindowOrgEx(dc, origin.x - bounds.left, origin.y - bounds.top, nullptr);
  IntersectClipRect(dc, 0, 0, GetBoundsWidth(), GetBoundsHeight());
  return dc;
}

void TmyControl::ReleaseDC(HDC dc) {
  RestoreDC(dc, -1);
  if (parent) parent->ReleaseDC(dc);
}

void TmyControl::GetWindowOffset(POINT* offset) {
  if (parent) parent->GetWindowOffset(offset);
  else offset->x = offset->y = 0;
  offset->x += bounds.left;
  offset->y += bounds.top;
}

void TmyControl::GetScreenPosition(POINT* p, bool client) {
  (void)client;  // only a window tells its client area from its frame
  if (parent) parent->GetScreenPosition(p, true);
  else p->x = p->y = 0;
  p->x += bounds.left;
  p->y += bounds.top;
}

// ---------------------------------------------------------------------------
// Painting

void TmyControl::WMPaint(HDC dc) { OnPaint.Invoke(this, dc); }

void TmyControl::PaintChild(HDC dc, TmyControl* child, HRGN working, POINT origin) {
  SetWindowOrgEx(dc, origin.x - child->bounds.left, origin.y - child->bounds.top, nullptr);
  SelectClipRgn(dc, working);
  IntersectClipRect(dc, 0, 0, child->GetBoundsWidth(), child->GetBoundsHeight());
  child->DoPaint(dc);
}

void TmyControl::DoPaint(HDC dc) {
  if (!firstChild) {
    // A leaf: the clip is already the repaint area and nothing is excluded
    // from it, so the control paints as it is (most controls are leaves).
    TmyProfilerScope scope(__LINE__, __FILE__, "TmyControl::DoPaint");
    WMPaint(dc);
    return;
  }
  // Regions are in device coordinates; the window origin says where this
  // control's (0, 0) lies in them.
  POINT origin;
  GetWindowOrgEx(dc, &origin);
  HRGN working = CreateRectRgn(0, 0, 0, 0);
  if (GetClipRgn(dc, working) != 1) SetRectRgn(working, 0, 0, 0, 0);

  // Opaque children first, each excluded before the next: a child earlier in
  // the list covers later ones, and nothing below draws over it.
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    if (c->handle || c->IsTransparent() || c->IsHidden()) continue;
    RECT r = c->bounds;
    OffsetRect(&r, -origin.x, -origin.y);
    if (!RectInRegion(working, &r)) continue;
    PaintChild(dc, c, working, origin);
    SelectClipRgn(dc, working);
    ExcludeClipRect(dc, 0, 0, c->GetBoundsWidth(), c->GetBoundsHeight());
    GetClipRgn(dc, working);
  }
  SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
  SelectClipRgn(dc, working);
  {
    TmyProfilerScope scope(__LINE__, __FILE__, "TmyControl::DoPaint");
    WMPaint(dc);
  }

  // Transparent children paint over the parent and over opaque siblings.
  SetRectRgn(working, -origin.x, -origin.y, -origin.x + GetBoundsWidth(), -origin.y + GetBoundsHeight());
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    if (c->handle || !c->IsTransparent() || c->IsHidden()) continue;
    RECT r = c->bounds;
    OffsetRect(&r, -origin.x, -origin.y);
    if (!RectInRegion(working, &r)) continue;
    PaintChild(dc, c, working, origin);
  }
  SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
  DeleteObject(working);
}

// ---------------------------------------------------------------------------
// Invalidation

void TmyControl::InvalidateRgn(HRGN rgn) {
  if (IsHidden() || !parent) return;
  OffsetRgn(rgn, bounds.left, bounds.top);
  parent->InvalidateRgn(rgn);
  OffsetRgn(rgn, -bounds.left, -bounds.top);
}

void TmyControl::Invalidate() {
  if (IsHidden()) return;
  HRGN area = CreateRectRgn(0, 0, GetBoundsWidth(), GetBoundsHeight());
  HRGN child = CreateRectRgn(0, 0, 0, 0);
  for (TmyControl* c = firstChild; c; c = c->nextSibling) {
    if (c->IsHidden() || c->IsTransparent()) continue;
    SetRectRgn(child, c->bounds.left, c->bounds.top, c->bounds.right, c->bounds.bottom);
    CombineRgn(area, area, child, RGN_DIFF);
  }
  DeleteObject(child);
  InvalidateRgn(area);
  DeleteObject(area);
}

void TmyControl::InvalidateRect(const RECT* r) {
  HRGN area = CreateRectRgnIndirect(r);
  InvalidateRgn(area);
  DeleteObject(area);
}

// ---------------------------------------------------------------------------
// Style setters

void TmyControl::SetStyleValue(int index, int value) { style.SetValue(index, value, true); }
void TmyControl::SetFaceColor(int colour) { style.SetValue(kStyleFace, colour, true); }
void TmyControl::SetBackColor(int colour) { style.SetValue(kStyleBack, colour, true); }
void TmyControl::SetTextColor(int colour) { style.SetValue(kStyleText, colour, true); }
void TmyControl::SetDisabledTextColor(int colour) { style.SetValue(kStyleDisabledText, colour, true); }
void TmyControl::SetBorderSize(int size) { style.SetValue(kStyleBorderSize, size, true); }
void TmyControl::SetBorderStyle(int frameStyle) { style.SetValue(kStyleBorderStyle, frameStyle, true); }
void TmyControl::SetShadow(int shadow) { style.SetValue(kStyleShadow, shadow & 0xFF, true); }

// ---------------------------------------------------------------------------
// Services

BOOL TmyControl::GetTextExtent(TmyString text, SIZE* out, HFONT withFont, HDC dc) {
  bool own = dc == nullptr;
  if (!withFont && !dc) {
    withFont = GetFont();
    if (!withFont) withFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
  if (own) dc = GetDC();
  if (!dc) {
    out->cx = out->cy = 0;
    return FALSE;
  }
  if (withFont) SelectObject(dc, withFont);
  BOOL result;
  if (text.GetLength() > 0) {
    result = GetTextExtentPoint32A(dc, text.GetText(), static_cast<int>(text.GetLength()), out);
  } else {
    result = GetTextExtentPoint32A(dc, "X", 1, out);
    out->cx = 0;
  }
  if (own) ReleaseDC(dc);
  // A failed measure leaves the size unwritten: a layout must never size
  // anything from what the caller's memory happened to hold.
  if (!result) out->cx = out->cy = 0;
  return result;
}

int TmyControl::MessageBox(TmyString text, UINT type, const char* caption) {
  TmyString title;
  if (caption) {
    title = caption;
  } else {
    title = gApplication.GetParam(0).ExtractFileName();
    int dot = title.FindChar('.', 0);
    if (dot >= 0) title = title.SubString(0, static_cast<unsigned>(dot));
  }
  TmyControl* top = GetTopLevelWindow();
  HWND owner = top ? top->GetHandle() : nullptr;
  return ShowMessageBox(owner, text.GetText(), title.GetText(), type);
}

void TmyControl::DumpRegion(TmyString name, HRGN rgn) {
  // The region's data are read into a buffer that grows to what the region
  // reports, so a large region is dumped whole and nothing is read past it.
  DWORD size = 4096;
  DWORD needed = GetRegionData(rgn, 0, nullptr);
  if (needed > size) size = needed;
  RGNDATA* data = static_cast<RGNDATA*>(operator new(size));
  DWORD got = GetRegionData(rgn, size, data);
  TmyString line = "Region ";
  line += name;
  if (got == 0 || data->rdh.nCount == 0) {
    line += "= no region";
  } else {
    const RECT& b = data->rdh.rcBound;
    TmyString part;
    part.Format(" {%ld,%ld,%ld,%ld} ", b.left, b.top, b.right, b.bottom);
    line += part;
    if (data->rdh.nCount > 1) {
      line += "= ";
      const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
      for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        part.Format("[%ld,%ld,%ld,%ld] ", rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
        line += part;
      }
    }
  }
  operator delete(data);
  TraceDebug(this, 0, "%s", line.GetText());
}
