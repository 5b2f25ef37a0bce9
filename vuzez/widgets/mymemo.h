// TmyMemo: a multi-line text field on the system's edit window, framed in
// the widget set's style, with an optional program-drawn vertical bar that
// follows the text. The help window shows its pages in one.
#pragma once

#include "mycomponent.h"

class TmyScrollBar;

class TmyMemo : public TmyComponent {
public:
  // The style is applied without WS_VISIBLE; the memo then shows itself.
  TmyMemo(HWND parent, int x, int y, int width, int height, DWORD style);
  ~TmyMemo() override;

  void SetFont(HFONT newFont) override;
  int DoOnCommand(WPARAM wParam) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  virtual void PaintNonClient();
  virtual void DoOnChange();
  // On: a bar 16 pixels wide at the right edge in the colour (-1: the
  // style's), the text kept clear of it; once there, only its colour
  // changes. Off: no bar, no right margin.
  virtual void SetScrollBar(bool show, int colour);
  virtual TmyScrollBar* GetScrollBar() { return scrollBar; }
  virtual int GetLineCount();
  virtual int GetLineLength(int line);
  virtual TmyString GetLine(int line);
  // At most size - 1 characters and the terminating zero; 0 when size < 2.
  virtual int GetLine(int line, char* buffer, WORD size);
  // The text and a line break at the end of the text.
  virtual void AddLine(TmyString text);
  virtual void Append(const char* text);
  virtual void InsertText(int pos, TmyString text);
  virtual void InsertText(int pos, const char* text);
  virtual void ReplaceLine(int line, TmyString text);
  virtual void ReplaceLine(int line, const char* text);
  virtual void SetReadOnly(bool readOnly);
  // The ES_READONLY bit of the window style as it stands.
  virtual int IsReadOnly();
  virtual void SetRightMargin(int pixels);
  // The whole text; the bar is brought up to date.
  virtual LRESULT SetText(const char* text);
  void SetText(TmyString text) override { SetText(text.GetText()); }
  // 0 when the edit reports no selection.
  virtual int GetSelection(int* start, int* length);
  virtual void SetSelection(int start, int length);
  virtual void ReplaceSelection(TmyString text);
  virtual void ReplaceSelection(const char* text);

  int GetLineIndex(int line);
  void SetLimit(int characters);
  void Clear() { SetText(""); }
  // Returns the column.
  int PosToLineColumn(int pos, int* column, int* line);
  int GetCaret(int* column, int* line);
  void SetCaret(int column, int line);
  // Returns y.
  int GetCharPos(int pos, int* x, int* y);
  // Character offset in the low word, line in the high word.
  int CharFromPos(WORD x, WORD y);

  TmyEvent<void(TmyControl* sender)> OnChange;
  // The bar was brought up to date or moved the text.
  TmyEvent<void(TmyControl* sender)> OnScroll;

  static constexpr WPARAM kChanged = 0x03000000;   // EN_CHANGE in the high word
  static constexpr WPARAM kScrolled = 0x06020000;  // EN_VSCROLL in the high word
  static constexpr int kScrollBarWidth = 16;

private:
  void UpdateScrollBar();
  void BarMoved(TmyControl* sender);
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageA(handle, message, wParam, lParam); }

  TmyScrollBar* scrollBar;
};
