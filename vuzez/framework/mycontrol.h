// TmyControl, the windowless element of every visual class of the program,
// and its shared copy-on-write style blocks (TmyStyle, TmyStyleRef). A tree
// of controls hangs below one window, which supplies the DC and receives the
// invalidated regions that the tree passes up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "myevent.h"
#include "mylist.h"
#include "myobject.h"
#include "mystring.h"
#include "mywstring.h"

class TmyControl;
class TmyComponent;

// A control's distances to its parent's edges, kept while it is anchored
// (left, top, right, bottom; 0x80000000 = that edge is not anchored,
// 0x80000001 for left or top = centred in that direction).
struct TmyAnchors {
  int left;
  int top;
  int right;
  int bottom;
};

// The shared block of style values. Its user list is at the same time its
// reference count: the controls that use it, with a null entry for each
// ownerless reference (a colour-scheme entry). A block without users is
// deleted by the last reference that leaves it.
class TmyStyle {
public:
  enum : int { kMinCount = 9 };

  // count raised to 9; without values (or with fewer than 9) the block holds
  // zeros and 0xFF000000 at index 8, then the given values are copied.
  TmyStyle(int count, const int* values);
  // Same count and values; empty name, no users.
  TmyStyle(const TmyStyle& other);
  ~TmyStyle();
  TmyStyle& operator=(const TmyStyle&) = delete;

  int GetValue(unsigned index) const { return index < static_cast<unsigned>(count) ? values[index] : 0; }
  // Stores when index < count; notifies nobody.
  void SetValue(unsigned index, int value) {
    if (index < static_cast<unsigned>(count)) values[index] = value;
  }
  void CopyValues(int n, const int* source);
  // n raised to 9; values added by growing are left for the caller to set.
  void SetCount(int n);
  int GetCount() const { return count; }
  int* GetValues() const { return values; }
  TmyString GetName() const { return name; }
  void SetName(TmyString newName) { name = newName; }

  void AddUser(TmyControl* control) { users.Insert(control, static_cast<unsigned>(-1)); }
  // Removes the last entry equal to control, if any.
  void RemoveUser(TmyControl* control);
  TmyControl* GetUser(unsigned index) const {
    return index < static_cast<unsigned>(users.GetCount()) ? static_cast<TmyControl*>(users.GetItem(index)) : nullptr;
  }
  int GetUserCount() const { return users.GetCount(); }
  int IndexOfUser(const TmyControl* control) const { return users.IndexOf(control); }

private:
  TmyString name;
  TmyList users;
  int count;
  int* values;
};

// Indexes of the values of a control style.
enum TmyStyleIndex : int {
  kStyleFace = 0,
  kStyleBack = 1,
  kStyleText = 2,
  kStyleDisabledText = 3,
  kStyleBorderSize = 4,
  kStyleBorderStyle = 5,
  kStyleShadow = 6,
  kStyleTextShadow = 7,
  kStyleExtra = 8,
};

// A control's (or a colour-scheme entry's) link to one style block; every
// reference is one entry of its block's user list.
class TmyStyleRef {
public:
  // With other: shares other's block (share) or takes a private copy; without:
  // a new block with the control defaults. Then owner is taken (SetOwner).
  TmyStyleRef(TmyControl* owner, TmyStyleRef* other, bool share);
  // Ownerless reference to a new block of count values and the name.
  TmyStyleRef(int count, const int* values, const char* name);
  // Ownerless reference to a new nine-value block (note the name between the
  // shadow and the text shadow).
  TmyStyleRef(int face, int back, int text, int disabledText, int borderSize, int borderStyle, int shadow,
              const char* name, int textShadow, int extra);
  // Ownerless reference to a private copy of other's block.
  explicit TmyStyleRef(TmyStyleRef* other);
  ~TmyStyleRef();
  TmyStyleRef(const TmyStyleRef&) = delete;
  TmyStyleRef& operator=(const TmyStyleRef&) = delete;

  void SetOwner(TmyControl* control);
  TmyControl* GetOwner() const { return owner; }
  // Stores the value and notifies every user of the block. With an owner and
  // detach, the reference first takes a private copy of a shared block.
  void SetValue(int index, int value, bool detach);
  // share: joins other's block; else copies other's values into the own
  // block (whose other users are not told). Then notifies the owner.
  void Assign(TmyStyleRef* other, bool share);
  // Moves every user of the own block (and this reference) to other.
  void AssignGroup(TmyStyleRef* other, bool share);
  // A shared block is left for a private copy of it.
  void MakeUnique();

  int GetValue(int index) const { return block ? block->GetValue(static_cast<unsigned>(index)) : 0; }
  int GetValueCount() const { return block ? block->GetCount() : 0; }
  // The block (shared or not) holds n values, at least nine; values added
  // by growing hold nothing defined until they are set.
  void SetValueCount(int n) {
    if (block) block->SetCount(n);
  }
  int* GetValues() const { return block ? block->GetValues() : nullptr; }
  TmyString GetName() const { return block ? block->GetName() : TmyString(); }
  TmyControl* GetUser(int index) const { return block ? block->GetUser(static_cast<unsigned>(index)) : nullptr; }
  TmyStyle* GetBlock() const { return block; }

private:
  void Leave();
  void Join(TmyStyle* newBlock);

  TmyControl* owner;
  TmyStyle* block;
};

// Hook for TmyControl::MessageBox; tests answer the box through it. Null
// (the default) shows the system's box.
using TmyMessageBoxHook = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void SetMessageBoxHook(TmyMessageBoxHook hook);
// A message box through the hook (the system's MessageBoxA without one). A
// quit message already posted is held back while the box is up.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

class TmyControl : public TmyObject {
public:
  // Flag bits of the control's state set.
  enum Flag : int {
    kFlagDisabled = 0,
    kFlagHidden = 1,
    kFlagSkinned = 2,
    kFlagTransparent = 3,
    kFlagParentDisabled = 4,
    kFlagFocusable = 5,
    kFlagFocusPath = 6,
    kFlagForwardKeys = 7,
  };

  TmyControl(TmyControl* parent, int x, int y, int width, int height);

  // Virtual operations, in the framework's slot order.
  ~TmyControl() override;
  virtual void DoEnable(bool enable);
  virtual void SetFocusedChild(TmyControl* child);
  virtual void DoShow(bool show);
  virtual void DoOnParentEnable(bool parentEnabled);
  virtual void RouteTextInput(TmyWString text);
  virtual void DoOnTextInput(TmyWString text) { (void)text; }
  virtual void WMPaint(HDC dc);
  virtual void DoOnLButtonUp(int keys, int x, int y);
  virtual void DoOnRButtonDown(int keys, int x, int y);
  virtual void DoOnRButtonUp(int keys, int x, int y);
  virtual void DoOnMouseMove(int keys, int x, int y);
  virtual void DoOnDblClick(int x, int y);
  virtual void DoOnKeyDown(int key, int keyFlags);
  virtual void DoOnKeyUp(int key, int keyFlags);
  virtual void DoOnChar(unsigned* character, int keyFlags);
  virtual void DoOnResize();
  virtual void DoOnMove() {}
  virtual void DoOnEnabledChanged() {}
  virtual void DoOnLButtonDown(int keys, int x, int y);
  virtual void DoOnHover();
  // Lets a control correct new bounds before they are stored.
  virtual void AdjustBounds(int* x, int* y, int* width, int* height) { (void)x, (void)y, (void)width, (void)height; }
  virtual void DoOnChildAdded(TmyControl* previousLast) { (void)previousLast; }
  virtual void DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags);
  virtual void DoOnFocus(bool gained);
  virtual void DoOnTimer(int timerId);
  virtual void DoOnControlMessage(int id, int param) { (void)id, (void)param; }
  virtual void AddChild(TmyControl* child);
  virtual void RemoveChild(TmyControl* child);
  virtual void DoPaint(HDC dc);
  // Mouse event types: 0 move, 1 left down, 2 right down, 0x8001 left up,
  // 0x8002 right up, 0x8000 wheel (keys then holds the whole wheel word).
  virtual void RouteMouseEvent(int type, int keys, int x, int y);
  virtual void RouteKeyDown(int key, int keyFlags);
  virtual void RouteKeyUp(int key, int keyFlags);
  virtual void RouteChar(unsigned* character, int keyFlags);
  virtual bool SetFocus();
  virtual bool HasFocus();
  virtual void SetForwardKeysToOwner(bool on) { SetFlag(kFlagForwardKeys, on); }
  virtual bool GetForwardKeysToOwner() { return TestFlag(kFlagForwardKeys); }
  // wheelParam: signed delta in the high 16 bits, key flags in the low 16.
  virtual void DoOnMouseWheel(int wheelParam, TmyControl* sender);
  virtual void GetWindowOffset(POINT* offset);
  virtual TmyControl* GetTopLevelWindow();
  virtual TmyControl* GetParent() { return parent; }
  virtual void InvalidateRgn(HRGN rgn);
  virtual void Invalidate();
  virtual void InvalidateRect(const RECT* r);
  virtual void Update();
  virtual void SetEnabled(bool enable);
  virtual void SetVisible(bool show);
  virtual bool IsEnabled();
  virtual bool IsVisible();
  virtual void SetTransparent(bool on);
  virtual void AlignChildren();
  virtual HDC GetDC();
  virtual void ReleaseDC(HDC dc);
  virtual int GetHeight() { return GetBoundsHeight(); }
  virtual int GetWidth() { return GetBoundsWidth(); }
  // Sized to the right and bottom edges of the visible children plus margins.
  virtual void AutoSize(int marginX, int marginY);
  virtual void GetScreenPosition(POINT* p, bool client);
  virtual void SetBounds(int x, int y, int width, int height);
  virtual bool Move(int x, int y);
  virtual bool Resize(int width, int height);
  virtual void SetAlign(int mode);
  virtual void SetCursor(HCURSOR newCursor) { cursor = newCursor; }
  virtual HCURSOR GetCursor() { return cursor; }
  virtual void SetSkinned(bool on);
  virtual RECT* GetClientRect(RECT* r);
  virtual void SetFont(HFONT newFont);
  // Posts message 31129 + id to the top-level window, for the target's
  // DoOnControlMessage on the GUI thread; any thread may call it. The
  // message carries the target's control id, not its address, so a target
  // deleted before delivery is never reached.
  virtual void PostControlMessage(TmyControl* target, int id, int param);
  // Style setters, at the same time the change notifications of a shared
  // block: a user whose block changed receives the call with the value
  // already stored, and the base then does nothing more.
  virtual void SetStyleValue(int index, int value);
  virtual void SetBackColor(int colour);
  virtual void SetTextColor(int colour);
  virtual void SetDisabledTextColor(int colour);
  virtual void SetBorderSize(int size);
  virtual void SetBorderStyle(int style);
  virtual void SetFaceColor(int colour);
  virtual void SetShadow(int shadow);

  // Tree.
  // The component whose window procedure thunk the window uses; null for
  // null or a window that is no component of this program.
  static TmyComponent* FromHandle(HWND window);
  // Every control has an id of its own, never given to another control of
  // the process (0 is none); FromControlId finds the live control of an id
  // and gives null once it is deleted. Queued messages name controls this
  // way: an address may be taken again by a new control before delivery.
  uint32_t GetControlId() const { return controlId; }
  static TmyControl* FromControlId(uint32_t id);
  HWND GetHandle() const { return handle; }
  TmyControl* GetFirstChild() const { return firstChild; }
  TmyControl* GetNextSibling() const { return nextSibling; }
  void SetNextSibling(TmyControl* next) { nextSibling = next; }
  TmyControl* GetPrevSibling() const;
  TmyControl* GetLastChild() const;
  bool IsAncestorOf(const TmyControl* other) const;
  // Exchanges the places of two children; false unless both are children.
  bool SwapOrder(TmyControl* a, TmyControl* b);
  void SetTraceFlags(int flags);

  // Style.
  TmyStyleRef* GetStyle() { return &style; }
  void SetStyle(TmyStyleRef* entry) { style.Assign(entry, true); }
  int GetStyleValue(int index) const { return style.GetValue(index); }
  int GetFaceColor() const { return style.GetValue(kStyleFace); }
  int GetBackColor() const { return style.GetValue(kStyleBack); }
  int GetTextColor() const { return style.GetValue(kStyleText); }
  int GetDisabledTextColor() const { return style.GetValue(kStyleDisabledText); }
  int GetBorderSize() const { return style.GetValue(kStyleBorderSize); }
  int GetBorderStyle() const { return style.GetValue(kStyleBorderStyle); }
  int GetShadow() const { return style.GetValue(kStyleShadow); }

  // Font: the member value kInheritFont means the parent's font.
  static HFONT InheritFont() { return reinterpret_cast<HFONT>(static_cast<intptr_t>(-1)); }
  HFONT GetFont() const;
  HFONT GetOwnFont() const { return font; }
  int GetTextHeight() const { return textHeight; }

  // Bounds, in the parent's client coordinates.
  int GetLeft() const { return bounds.left; }
  int GetTop() const { return bounds.top; }
  int GetRight() const { return bounds.right; }
  int GetBottom() const { return bounds.bottom; }
  const RECT* GetBoundsRect() const { return &bounds; }
  int GetBoundsWidth() const { return bounds.right - bounds.left; }
  int GetBoundsHeight() const { return bounds.bottom - bounds.top; }
  int GetAlign() const { return alignMode; }
  TmyAnchors* GetAnchors() const { return anchors; }
  // The hint's index with the application's tool tip (0: none).
  int GetHintIndex() const { return hint; }
  // Registers or updates the control's hint text with the tool tip.
  void SetHint(TmyString text);
  TmyString GetHint();
  TmyControl* GetMouseTarget() const { return mouseTarget; }
  // The child that took the last left-button press and keeps the moves and
  // the release that follow it; null when none.
  TmyControl* GetCaptureChild() const { return mouseTarget; }

  // Flags.
  bool TestFlag(int bit) const { return flags.TestBit(static_cast<unsigned>(bit)) != 0; }
  void SetFlag(int bit, bool on);
  bool IsSkinned() const { return TestFlag(kFlagSkinned); }
  bool IsTransparent() const { return TestFlag(kFlagTransparent); }
  bool IsParentDisabled() const { return TestFlag(kFlagParentDisabled); }
  bool IsHidden() const { return TestFlag(kFlagHidden); }
  void SetParentDisabled(bool on) { SetFlag(kFlagParentDisabled, on); }

  // Layout: anchors keep distances to the parent's edges (flags as the
  // alignment flags; exactly 0x44 removes them).
  void SetAnchors(int anchorFlags);

  // Input: the first enabled, visible child under a point (deep: the
  // deepest such descendant); null when none.
  TmyControl* ChildAt(int x, int y, bool deep);
  // Tab navigation: depth-first, in sibling order, after the current focus.
  bool FocusNext(TmyControl* from, bool forward);
  // A thread timer whose ticks reach DoOnTimer with the id returned.
  int StartTimer(int milliseconds);
  void StopTimer(int timerId);

  // Services.
  // Without a DC the control's own is used and released; without font and
  // DC the control's font, else DEFAULT_GUI_FONT. An empty text measures
  // "X" with width 0, so the result still carries the line height.
  BOOL GetTextExtent(TmyString text, SIZE* out, HFONT withFont = nullptr, HDC dc = nullptr);
  // MessageBoxA owned by the top-level window; the default caption is the
  // program's file name cut before its first ".".
  int MessageBox(TmyString text, UINT type, const char* caption = nullptr);
  // One trace line listing the region's rectangles.
  void DumpRegion(TmyString name, HRGN rgn);

  // Drawing from the control's style.
  void DrawFrame(HDC dc, RECT* r, int frameStyle = -1, int size = -1, int shadow = -1, int face = -1,
                 int colour = -1);
  int GetBorderWidth(int frameStyle = -1, int size = -1) const;
  COLORREF GetShadedFace(unsigned step, bool darker) const;
  void DrawText(HDC dc, RECT* r, TmyString text, int alignFlags, int colour = -1);

  // Events, raised by the DoOn... operations of their names.
  TmyEvent<void(TmyControl* sender)> OnDestroy;
  TmyEvent<void(TmyControl* sender, int timerId)> OnTimer;
  TmyEvent<void(TmyControl* sender, int x, int y)> OnDblClick;
  TmyEvent<void(TmyControl* sender, int keys, int x, int y)> OnMouseDown;
  TmyEvent<void(TmyControl* sender, int keys, int x, int y)> OnMouseUp;
  TmyEvent<void(TmyControl* sender, int keys, int x, int y)> OnMouseMove;
  TmyEvent<void(TmyControl* sender)> OnResize;
  TmyEvent<void(TmyControl* sender)> OnHover;
  TmyEvent<void(TmyControl* sender, HDC dc)> OnPaint;
  TmyEvent<void(TmyControl* sender, int keys, int x, int y)> OnRightDown;
  TmyEvent<void(TmyControl* sender, int keys, int x, int y)> OnRightUp;
  TmyEvent<void(TmyControl* sender, int key, int flags)> OnKeyDown;
  TmyEvent<void(TmyControl* sender, int key, int flags)> OnKeyUp;
  TmyEvent<void(TmyControl* sender, unsigned* character, int flags)> OnChar;
  TmyEvent<void(TmyControl* child, int* key, int flags)> OnChildKeyDown;
  TmyEvent<void(TmyControl* sender, bool gained)> OnFocus;
  TmyEvent<void(TmyControl* sender, int delta, int keys, int* passOn)> OnMouseWheel;

protected:
  // Paints one child at its place, clipped to the working region and to
  // the child's rectangle; the window origin is left at the child's.
  void PaintChild(HDC dc, TmyControl* child, HRGN working, POINT origin);

  void* timerEntry;
  // The system timers started through timerEntry and not stopped yet: they
  // go with the control, before its entry is given to the next one.
  std::vector<int> systemTimers;
  TmyControl* nextSibling;
  HFONT font;
  int textHeight;
  TmyStyleRef style;
  int hint;
  TmyControl* parent;
  TmyControl* firstChild;
  TmyControl* mouseTarget;
  TmySet flags;
  unsigned lastClickTime;
  int lastClickX;
  int lastClickY;
  RECT bounds;
  HCURSOR cursor;
  int alignMode;
  TmyAnchors* anchors;
  HWND handle;

private:
  enum : uint8_t { kAligning = 1, kAlignAgain = 2 };
  // One pass of AlignChildren.
  void AlignChildrenOnce();

  uint32_t controlId;
  uint8_t alignState = 0;  // kAligning while AlignChildren runs, kAlignAgain when asked again meanwhile
};
