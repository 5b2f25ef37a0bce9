// TTreeView: the custom-drawn, windowed tree of the memory manager's folder
// pane. Rows of equal height with an expander glyph, a tinted icon and a
// text; one node selected; two windowless scroll bars of its own.
#pragma once

#include <cstdint>

#include "mybitmap.h"
#include "mycomponent.h"

class TTreeView;
class TTreeNode;
class Tmy_ScrollBar;

// Negative when a sorts before b, 0 when equal, positive otherwise.
using TTreeCompare = int (*)(TTreeView* view, TTreeNode* a, TTreeNode* b);
// The default order: lstrcmpiA of the texts (no numeric order of digits).
int CompareByText(TTreeView* view, TTreeNode* a, TTreeNode* b);

class TTreeNode {
public:
  virtual ~TTreeNode();
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  TmyString GetText() const { return text; }
  // Stored without a test for change; measured; relaid out when visible.
  void SetText(const TmyString& newText);
  void MeasureText();
  void SetExpanded(bool expand);
  bool IsExpanded() const { return expanded; }
  void SetItemIcon(int flag);
  int IsItemIcon() const { return itemIcon; }
  bool IsSelected() const;
  void MakeVisible();
  void Delete();
  TTreeNode* GetFirstChild() const { return GetChild(0); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  // True when other lies anywhere below this node.
  bool IsAncestorOf(const TTreeNode* other) const;
  void SortChildren(bool recursive, TTreeCompare compare);

  uintptr_t GetData() const { return data; }
  int GetIndex() const { return index; }
  int GetLevel() const { return level; }
  TTreeNode* GetParent() const { return parent; }
  TTreeView* GetOwner() const { return owner; }
  int GetChildCount() const { return children.GetCount(); }
  // Null outside the children.
  TTreeNode* GetChild(int i) const {
    return static_cast<unsigned>(i) < static_cast<unsigned>(children.GetCount())
               ? static_cast<TTreeNode*>(children.GetItem(static_cast<unsigned>(i)))
               : nullptr;
  }
  int GetTextWidth() const { return textWidth; }

private:
  friend class TTreeView;
  TTreeNode(TTreeView* view, TTreeNode* parentNode, uintptr_t userData, int position);
  const TmyList& Siblings() const;

  uintptr_t data;
  TmyString text;
  int index;
  bool expanded;
  TTreeView* owner;
  TTreeNode* parent;
  TmyList children;
  int textWidth;
  int textHeight;
  int level;
  int itemIcon;
  bool doomed = false;  // marked for TTreeView::DeleteNodes
};

class TTreeView : public TmyComponent {
public:
  TTreeView(HWND parent, int x, int y, int width, int height);
  ~TTreeView() override;

  void WMPaint(HDC dc) override;
  void DoOnKeyDown(int key, int keyFlags) override;
  void DoOnResize() override;
  void DoOnLButtonDown(int keys, int x, int y) override;
  void DoOnFocus(bool gained) override;
  void SetFont(HFONT newFont) override;
  void SetStyleValue(int index, int value) override;
  int DoOnEraseBackground(HDC dc) override;
  // The wheel over the view scrolls it, one row per notch.
  void DoOnMouseWheel(int wheelParam, TmyControl* sender) override;
  virtual void ScrollByWheel(WPARAM wParam, LPARAM lParam);

  // Null for a parent of another view.
  TTreeNode* AddChild(TTreeNode* parentNode, const TmyString& text, uintptr_t userData);
  // Appended at the end of the list that holds node (the roots for null).
  TTreeNode* AddSibling(TTreeNode* node, const TmyString& text, uintptr_t userData);
  void DeleteNode(TTreeNode* node);
  // Several nodes (and what lies below each) in one pass: the selection
  // moves as DeleteNode moves it, each list that loses nodes is closed up
  // once and the view is laid out once, so removing n nodes costs time
  // linear in n and in the lists they leave.
  void DeleteNodes(TTreeNode* const* nodes, int count);
  void Clear();
  void SetSelected(TTreeNode* node);
  TTreeNode* GetSelected() const { return selected; }
  TTreeNode* GetFirstRoot() const { return GetRoot(0); }
  TTreeNode* GetRoot(int i) const {
    return static_cast<unsigned>(i) < static_cast<unsigned>(roots.GetCount())
               ? static_cast<TTreeNode*>(roots.GetItem(static_cast<unsigned>(i)))
               : nullptr;
  }
  int GetRootCount() const { return roots.GetCount(); }
  void MakeVisible(TTreeNode* node);
  // The sources are the caller's and must outlive the view.
  void SetBitmaps(TmyBitmapBase* folder, TmyBitmapBase* openFolder, TmyBitmapBase* item);
  void SortRoots(bool recursive, TTreeCompare compare);
  // The node whose row holds the point at or right of its icon; else null.
  TTreeNode* HitTest(int x, int y);
  Tmy_ScrollBar* GetHorzScrollBar() const { return horzScrollBar; }
  Tmy_ScrollBar* GetVertScrollBar() const { return vertScrollBar; }

  // How often the rows were laid out and a list of nodes sorted since the
  // view was made: what a change costs, read by the tests.
  int GetLayoutCount() const { return layoutCount; }
  int GetSortCount() const { return sortCount; }
  int GetRowHeight() const { return rowHeight; }
  int GetRowCount() const { return rowCount; }
  int GetPageRows() const { return pageRows; }
  int GetContentWidth() const { return contentWidth; }
  const RECT& GetRowArea() const { return rowArea; }
  bool IsVertShown() const { return vertShown; }
  bool IsHorzShown() const { return horzShown; }
  // Row r of the display, null outside.
  TTreeNode* GetRow(int r) const {
    return static_cast<unsigned>(r) < static_cast<unsigned>(visibleRows.GetCount())
               ? static_cast<TTreeNode*>(visibleRows.GetItem(static_cast<unsigned>(r)))
               : nullptr;
  }
  // Left edges of the glyph, the icon and the text of a node's row.
  void RowGeometry(const TTreeNode* node, int* glyphX, int* iconX, int* textX) const;

  TmyEvent<void(TmyControl* sender, TTreeNode* node)> OnNodeDeleted;
  TmyEvent<void(TmyControl* sender, TTreeNode* node)> OnSelectionChanged;
  TmyEvent<void(TmyControl* sender, TTreeNode* node, bool* allow)> OnExpanding;
  TmyEvent<void(TmyControl* sender, TTreeNode* node)> OnExpanded;
  TmyEvent<void(TmyControl* sender, TTreeNode* node, bool* allow)> OnCollapsing;
  TmyEvent<void(TmyControl* sender, TTreeNode* node)> OnCollapsed;
  TmyEvent<void(TmyControl* sender, TTreeNode* node)> OnNodeAdded;

  static constexpr COLORREF kExpanderColor = 0xE0E0E0;

private:
  friend class TTreeNode;
  void UpdateLayout();
  void LayoutSubtree(TTreeNode* node, int iconWidth, int* width, int* rows);
  void UpdateScrollBars();
  void Relayout();
  void DrawNode(HDC dc, int y, TTreeNode* node, int iconWidth, int iconHeight);
  void SortNodes(TmyList& list, int lo, int hi, TTreeCompare compare);
  void SortList(TmyList& list, TTreeCompare compare);
  void DestroyNode(TTreeNode* node);
  void OnScrollBarChange(TmyControl* sender);
  int IconWidth() const { return folderBitmap ? folderBitmap->GetWidth() : 0; }
  int FirstRow() const;
  int HorzOffset() const;

  TTreeNode* selected;
  TmyList roots;
  int rowHeight;
  TmyBitmapDD* folderBitmap;
  TmyBitmapDD* openFolderBitmap;
  TmyBitmapDD* itemBitmap;
  TmyBitmapBase* folderSource;
  TmyBitmapBase* openFolderSource;
  TmyBitmapBase* itemSource;
  TmyList visibleRows;
  int sortDepth;
  int layoutCount = 0;
  int sortCount = 0;
  HBITMAP paintBuffer;
  int bufferWidth;
  int bufferHeight;
  RECT rowArea;
  int pageRows;
  int contentWidth;
  int contentHeight;
  int rowCount;
  Tmy_ScrollBar* vertScrollBar;
  bool vertShown;
  Tmy_ScrollBar* horzScrollBar;
  bool horzShown;
};
