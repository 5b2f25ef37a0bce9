// The single-line text fields every edit of the program is built on:
// TmyEdit wraps the system's "EDIT" window and adds a unit text in its frame;
// Tmy_Edit is the windowless twin, a complete editor drawn by its parent
// (caret, selection, scrolling, clipboard, input-method text, password).
#pragma once

#include <windows.h>
#include <imm.h>

#include "mycomponent.h"

class TmyEdit : public TmyComponent {
public:
  // A child "EDIT" window of the given style, adopted by the component.
  TmyEdit(HWND parent, int x, int y, int width, int height, DWORD style);
  ~TmyEdit() override;

  void WMPaint(HDC dc) override;
  void DoOnResize() override;
  void DoOnFocus(bool gained) override;
  void Invalidate() override;
  void SetFont(HFONT newFont) override;
  int DoOnCommand(WPARAM wParam) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The frame (window coordinates, r the whole window) and the unit area.
  virtual void PaintFrame(HDC dc, RECT* r);
  virtual void PaintUnit(HDC dc);
  virtual void DoOnChange();
  virtual void SetUnit(TmyString text);
  virtual int GetUnitWidth() { return unitWidth; }
  virtual void SetUnitWidth(int width);
  virtual void SetReadOnly(bool readOnly);
  virtual bool IsReadOnly();
  // The client rectangle inset by the border, widened by the unit area.
  virtual void GetEditRect(RECT* r);

  TmyString GetUnit() const { return unit; }
  void SetPasswordChar(char c);
  char GetPasswordChar();
  void SetMaxLength(int n);
  int GetMaxLength();
  // The start of the selection; its end through the pointer.
  int GetSelection(int* end);
  // An end of -1 selects nothing (the caret at start).
  void SetSelection(int start, int end);

  // Sent by the unit painting with a newly measured unit width.
  static constexpr UINT kMsgUnitWidth = 0x47A;
  static constexpr int kMargin = 1;

  TmyEvent<void(TmyControl* sender)> OnChange;

protected:
  // SetWindowPos with SWP_FRAMECHANGED: the non-client area is computed and
  // painted again.
  void RelayFrame();

  TmyString unit;
  int unitWidth;
};

class Tmy_Edit : public TmyControl {
public:
  // Alignment flags of AlignInRect for the text (0x41: left, vertically
  // centred; the number edits pass 0x42).
  Tmy_Edit(TmyControl* parent, int x, int y, int width, int height, int alignment);
  ~Tmy_Edit() override;

  void DoOnTextInput(TmyWString text) override;
  void WMPaint(HDC dc) override;
  void DoOnMouseMove(int keys, int x, int y) override;
  void DoOnDblClick(int x, int y) override;
  void DoOnKeyDown(int key, int keyFlags) override;
  void DoOnChar(unsigned* character, int keyFlags) override;
  void DoOnResize() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnFocus(bool gained) override;
  void DoOnTimer(int timerId) override;
  void SetFont(HFONT newFont) override;
  void SetStyleValue(int index, int value) override;

  // Toggles the XOR caret line on the DC (null: the control's own).
  virtual void DrawCaret(HDC dc);
  virtual bool IsMeasureNeeded() { return measureNeeded; }
  virtual void UpdateCaretPosition();
  virtual void ReserveCharWidths(unsigned count);
  // The text's extent; each character's advance into widths.
  virtual SIZE MeasureText(HDC dc, HFONT withFont, TmyWString shown, int* widths);
  virtual void DoOnChange();
  virtual void PaintSelection(HDC dc, const RECT* area);
  virtual void PaintUnit(HDC dc);
  // Hides a drawn caret, then with show draws it and starts blinking; x
  // (unless -1) is the caret's new column.
  virtual void ShowCaret(bool show, int x);
  virtual void SetUnit(TmyString text);
  virtual int GetUnitWidth() { return unitWidth; }
  virtual void SetUnitWidth(int width);
  virtual void RequestMeasure();
  virtual void SetReadOnly(bool on);
  virtual bool IsReadOnly() { return readOnly; }
  virtual void SetCharCase(int letterCase);
  // The character index under x; nearest: the right half of a character
  // counts as the place after it.
  virtual unsigned CharIndexAtX(int x, bool nearest);
  // Pixels from the text's start to the character at index.
  virtual int XOfChar(unsigned index);
  virtual void SetAlignment(int flags);
  virtual bool CopyToClipboard();
  virtual bool PasteFromClipboard();

  void SetText(TmyString newText);
  TmyString GetText() const { return text.ToNarrow(); }
  TmyWString GetWideText() const { return text; }
  // 0: no limit.
  void SetMaxLength(unsigned n);
  unsigned GetMaxLength() const { return maxLength; }
  // An anchor of -1 selects nothing; both are cut to the text.
  bool SetSelection(unsigned caret, unsigned anchor);
  unsigned GetSelection(unsigned* anchorOut = nullptr) const {
    if (anchorOut) *anchorOut = anchor;
    return caret;
  }
  // The one editing operation: the selection becomes the text given.
  void ReplaceSelection(TmyWString inserted);
  void SetFileNameFilter(bool on) { fileNameFilter = on; }
  void SetPasswordChar(char c);
  char GetPasswordChar() const { return passwordChar; }
  int GetCharCase() const { return letterCase; }
  int GetAlignment() const { return alignment; }
  TmyString GetUnit() const { return unit; }
  TmyWString GetCompositionText() const { return composition; }

  // State the painting works from, for owners that lay things out beside
  // the text and for tests.
  int GetCaretX() const { return caretX; }
  bool IsCaretDrawn() const { return caretDrawn; }
  int GetScrollOffset() const { return scrollOffset; }
  POINT GetTextOrigin() const { return origin; }
  SIZE GetTextExtentSize() const { return extent; }
  int GetBlinkTimer() const { return blinkTimer; }
  // The text area: the client rectangle without the unit.
  void GetTextArea(RECT* r);

  TmyEvent<void(TmyControl* sender)> OnChange;

  static constexpr int kBlinkMs = 500;

protected:
  // The displayed string: the mask, or the text and the composition.
  TmyWString DisplayedText() const;
  // The measured text placed in the text area (inset by 1) by the alignment.
  void PlaceText();
  // The window whose input context the field switches off (its nearest
  // window-backed ancestor).
  HWND FocusWindow();
  // A password field keeps the input method away from the focused window.
  void BlockInputMethod(bool block);

  char pending[5];
  unsigned pendingCount;
  TmyString unit;
  TmyWString text;
  TmyWString composition;
  int alignment;
  int unitWidth;
  bool readOnly;
  unsigned maxLength;
  unsigned caret;
  unsigned anchor;
  char passwordChar;
  int caretX;
  int blinkTimer;
  bool fileNameFilter;
  bool measureNeeded;
  bool caretStale;
  int letterCase;
  bool caretDrawn;
  int scrollOffset;
  POINT origin;
  SIZE extent;
  int* widths;
  unsigned widthCapacity;
  // Entries of widths that hold measured characters.
  unsigned measuredCount;
  // The input context taken off the focus window while a password field
  // has the focus, and that window.
  HIMC savedContext;
  HWND blockedWindow;
};
