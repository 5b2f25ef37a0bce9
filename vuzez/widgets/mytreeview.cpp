// TTreeView and TTreeNode: layout into rows, the two bars, double-buffered
// painting, keys and clicks, selection rules and sorting.
#include "mytreeview.h"

#include <algorithm>
#include <vector>

#include "myscrollbar.h"

namespace {

void Append(TmyList& list, void* item) { list.Insert(item, static_cast<unsigned>(-1)); }

TTreeNode* At(const TmyList& list, int i) { return static_cast<TTreeNode*>(list.GetItem(static_cast<unsigned>(i))); }

}  // namespace

int CompareByText(TTreeView*, TTreeNode* a, TTreeNode* b) {
  return lstrcmpiA(a->GetText().GetText(), b->GetText().GetText());
}

// ---------------------------------------------------------------------------
// Nodes

TTreeNode::TTreeNode(TTreeView* view, TTreeNode* parentNode, uintptr_t userData, int position)
    : data(userData),
      index(position),
      expanded(false),
      owner(view),
      parent(parentNode),
      textWidth(0),
      textHeight(0),
      level(parentNode ? parentNode->level + 1 : 0),
      itemIcon(0) {}

TTreeNode::~TTreeNode() {
  // The subtree goes bottom-up; the view hears of each node while it still
  // hangs below its parent but has no children left.
  // In order, each slot emptied once its node is gone, and the list cut at
  // the end: taking the first out each time would move all the rest.
  void** slots = children.GetItems();
  const int count = children.GetCount();
  for (int i = 0; i < count; ++i) {
    delete static_cast<TTreeNode*>(slots[i]);
    slots[i] = nullptr;
  }
  children.Clear();
  owner->OnNodeDeleted.Invoke(owner, this);
  text = TmyString();
}

const TmyList& TTreeNode::Siblings() const { return parent ? parent->children : owner->roots; }

void TTreeNode::SetText(const TmyString& newText) {
  text = newText;
  MeasureText();
  if (!parent || parent->expanded) owner->Relayout();
}

void TTreeNode::MeasureText() {
  HDC screen = ::GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, owner->GetFont());
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, text.GetText(), static_cast<int>(text.GetLength()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  textWidth = size.cx + 6;
  textHeight = size.cy;
}

void TTreeNode::SetExpanded(bool expand) {
  if (expanded == expand) return;
  bool allow = true;
  if (expand) owner->OnExpanding.Invoke(owner, this, &allow);
  else owner->OnCollapsing.Invoke(owner, this, &allow);
  if (!allow) return;
  expanded = expand;
  if (!expand && owner->selected && IsAncestorOf(owner->selected)) owner->SetSelected(this);
  if (expand) owner->OnExpanded.Invoke(owner, this);
  else owner->OnCollapsed.Invoke(owner, this);
  if (!parent || parent->expanded) owner->Relayout();
}

void TTreeNode::SetItemIcon(int flag) {
  if (itemIcon == flag) return;
  itemIcon = flag;
  owner->Invalidate();
}

bool TTreeNode::IsSelected() const { return owner->selected == this; }
void TTreeNode::MakeVisible() { owner->MakeVisible(this); }
void TTreeNode::Delete() { owner->DeleteNode(this); }

TTreeNode* TTreeNode::GetNextSibling() const {
  const TmyList& list = Siblings();
  return index + 1 < list.GetCount() ? At(list, index + 1) : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  const TmyList& list = Siblings();
  return index > 0 && index - 1 < list.GetCount() ? At(list, index - 1) : nullptr;
}

bool TTreeNode::IsAncestorOf(const TTreeNode* other) const {
  for (int i = 0; i < children.GetCount(); ++i) {
    TTreeNode* child = At(children, i);
    if (child == other || child->IsAncestorOf(other)) return true;
  }
  return false;
}

void TTreeNode::SortChildren(bool recursive, TTreeCompare compare) {
  owner->SortList(children, compare);
  if (recursive && children.GetCount() > 0) {
    ++owner->sortDepth;
    for (int i = 0; i < children.GetCount(); ++i) At(children, i)->SortChildren(true, compare);
    --owner->sortDepth;
  }
  if (owner->sortDepth == 0) owner->Relayout();
}

// ---------------------------------------------------------------------------
// The view

TTreeView::TTreeView(HWND parent, int x, int y, int width, int height)
    : TmyComponent("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, x, y, width, height, parent),
      selected(nullptr),
      rowHeight(16),
      folderBitmap(nullptr),
      openFolderBitmap(nullptr),
      itemBitmap(nullptr),
      folderSource(nullptr),
      openFolderSource(nullptr),
      itemSource(nullptr),
      sortDepth(0),
      paintBuffer(nullptr),
      bufferWidth(0),
      bufferHeight(0),
      rowArea{0, 0, 0, 0},
      pageRows(0),
      contentWidth(0),
      contentHeight(0),
      rowCount(0),
      vertScrollBar(nullptr),
      vertShown(false),
      horzScrollBar(nullptr),
      horzShown(false) {
  horzScrollBar = new Tmy_ScrollBar(this, false, 0, 0, 56, 16, 0);
  vertScrollBar = new Tmy_ScrollBar(this, true, 0, 0, 16, 56, 0);
  for (Tmy_ScrollBar* bar : {horzScrollBar, vertScrollBar}) {
    bar->SetMinThumbLength(16);
    bar->SetVisible(false);
    bar->OnChange.Bind(&TTreeView::OnScrollBarChange, this);
  }
  SetFlag(kFlagFocusable, true);
  UpdateScrollBars();
}

TTreeView::~TTreeView() {
  Clear();
  if (paintBuffer) DeleteObject(paintBuffer);
  delete folderBitmap;
  delete openFolderBitmap;
  delete itemBitmap;
}

void TTreeView::Relayout() {
  UpdateLayout();
  UpdateScrollBars();
  Invalidate();
}

TTreeNode* TTreeView::AddChild(TTreeNode* parentNode, const TmyString& text, uintptr_t userData) {
  if (parentNode && parentNode->owner != this) return nullptr;
  TmyList& list = parentNode ? parentNode->children : roots;
  TTreeNode* node = new TTreeNode(this, parentNode, userData, list.GetCount());
  Append(list, node);
  node->SetText(text);
  OnNodeAdded.Invoke(this, node);
  if (!selected) SetSelected(node);
  return node;
}

TTreeNode* TTreeView::AddSibling(TTreeNode* node, const TmyString& text, uintptr_t userData) {
  if (node && node->owner != this) return nullptr;
  return AddChild(node ? node->parent : nullptr, text, userData);
}

void TTreeView::DeleteNode(TTreeNode* node) {
  if (!node || node->owner != this) return;
  if (selected && (selected == node || node->IsAncestorOf(selected))) {
    TTreeNode* replacement = node->parent;
    if (!replacement) replacement = node->GetNextSibling();
    if (!replacement) replacement = node->GetPrevSibling();
    if (replacement) {
      SetSelected(replacement);
    } else {
      selected = nullptr;
      OnSelectionChanged.Invoke(this, nullptr);
    }
  }
  TmyList& list = node->parent ? node->parent->children : roots;
  const int position = list.IndexOf(node);
  delete node;
  if (position >= 0) list.Remove(static_cast<unsigned>(position));
  for (int i = 0; i < list.GetCount(); ++i) At(list, i)->index = i;
  Relayout();
}

void TTreeView::DeleteNodes(TTreeNode* const* nodes, int count) {
  std::vector<TTreeNode*> marked;
  for (int i = 0; i < count; ++i) {
    TTreeNode* node = nodes[i];
    if (!node || node->owner != this || node->doomed) continue;
    node->doomed = true;
    marked.push_back(node);
  }
  if (marked.empty()) return;
  // Only the highest marked node of a branch is taken out: the ones below
  // it go with it.
  auto highest = [](TTreeNode* node) {
    TTreeNode* top = nullptr;
    for (TTreeNode* p = node; p; p = p->parent)
      if (p->doomed) top = p;
    return top;
  };
  if (selected) {
    if (TTreeNode* top = highest(selected)) {
      // As DeleteNode: the parent, else a sibling that stays, after it and
      // then before it.
      TTreeNode* replacement = top->parent;
      const TmyList& list = top->Siblings();
      for (int i = top->index + 1; !replacement && i < list.GetCount(); ++i)
        if (!At(list, i)->doomed) replacement = At(list, i);
      for (int i = top->index - 1; !replacement && i >= 0; --i)
        if (!At(list, i)->doomed) replacement = At(list, i);
      if (replacement) {
        SetSelected(replacement);
      } else {
        selected = nullptr;
        OnSelectionChanged.Invoke(this, nullptr);
      }
    }
  }
  // Each list that loses nodes is walked once: the ones that stay close up
  // and are renumbered, the others are destroyed in their order.
  std::vector<TTreeNode*> parents;
  bool rootsLose = false;
  for (TTreeNode* node : marked) {
    if (highest(node) != node) continue;
    if (!node->parent) rootsLose = true;
    else parents.push_back(node->parent);
  }
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  auto compact = [](TmyList& list) {
    void** slots = list.GetItems();
    const int n = list.GetCount();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      auto* node = static_cast<TTreeNode*>(slots[i]);
      if (node->doomed) {
        delete node;
        slots[i] = nullptr;
      } else {
        node->index = kept;
        slots[kept++] = node;
      }
    }
    for (int i = n - 1; i >= kept; --i) list.Remove(static_cast<unsigned>(i));
  };
  for (TTreeNode* parent : parents) compact(parent->children);
  if (rootsLose) compact(roots);
  Relayout();
}

void TTreeView::Clear() {
  // The selection is let go before the nodes, so a node-deleted handler that
  // asks for it never reads a node already destroyed.
  const bool hadSelection = selected != nullptr;
  selected = nullptr;
  while (roots.GetCount() > 0) {
    delete At(roots, 0);
    roots.Remove(0);
  }
  visibleRows.Clear();
  if (hadSelection) OnSelectionChanged.Invoke(this, nullptr);
  Relayout();
}

void TTreeView::SetSelected(TTreeNode* node) {
  if (node == selected) return;
  if (!node && roots.GetCount() > 0) return;
  if (node && node->owner != this) return;
  selected = node;
  if (node) MakeVisible(node);
  OnSelectionChanged.Invoke(this, node);
}

int TTreeView::FirstRow() const { return vertShown ? static_cast<int>(vertScrollBar->GetPosition()) : 0; }
int TTreeView::HorzOffset() const { return horzShown ? static_cast<int>(horzScrollBar->GetPosition()) : 0; }

void TTreeView::MakeVisible(TTreeNode* node) {
  if (!node || node->owner != this) return;
  for (TTreeNode* p = node->parent; p; p = p->parent) p->expanded = true;
  UpdateLayout();
  UpdateScrollBars();
  if (vertShown) {
    const int first = FirstRow();
    int i = visibleRows.IndexOf(node);
    if (i < 0) i = first;
    if (i < first) vertScrollBar->SetPosition(i);
    else if (i >= first + pageRows) vertScrollBar->SetPosition(i - pageRows + 1);
  }
  Invalidate();
}

void TTreeView::SetBitmaps(TmyBitmapBase* folder, TmyBitmapBase* openFolder, TmyBitmapBase* item) {
  if (!folder || !openFolder || !item) return;
  folderSource = folder;
  openFolderSource = openFolder;
  itemSource = item;
  delete folderBitmap;
  delete openFolderBitmap;
  delete itemBitmap;
  folderBitmap = new TmyBitmapDD(folder->GetWidth(), folder->GetHeight());
  openFolderBitmap = new TmyBitmapDD(openFolder->GetWidth(), openFolder->GetHeight());
  itemBitmap = new TmyBitmapDD(item->GetWidth(), item->GetHeight());
  SetStyleValue(11, GetStyleValue(11));
  Relayout();
}

void TTreeView::SetStyleValue(int index, int value) {
  TmyControl::SetStyleValue(index, value);
  if (index != 11 || !folderBitmap) return;
  folderBitmap->TintFrom(folderSource, static_cast<COLORREF>(value), true);
  openFolderBitmap->TintFrom(openFolderSource, static_cast<COLORREF>(value), true);
  itemBitmap->TintFrom(itemSource, static_cast<COLORREF>(value), true);
  Invalidate();
}

void TTreeView::SortList(TmyList& list, TTreeCompare compare) {
  ++sortCount;
  if (list.GetCount() > 1) SortNodes(list, 0, list.GetCount() - 1, compare ? compare : CompareByText);
}

void TTreeView::SortNodes(TmyList& list, int lo, int hi, TTreeCompare compare) {
  while (lo < hi) {
    TTreeNode* pivot = At(list, (lo + hi) / 2);
    int i = lo, j = hi;
    do {
      while (compare(this, At(list, i), pivot) < 0) ++i;
      while (compare(this, At(list, j), pivot) > 0) --j;
      if (i <= j) {
        list.Swap(static_cast<unsigned>(i), static_cast<unsigned>(j));
        At(list, i)->index = i;
        At(list, j)->index = j;
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) SortNodes(list, lo, j, compare);
    lo = i;
  }
}

void TTreeView::SortRoots(bool recursive, TTreeCompare compare) {
  SortList(roots, compare);
  if (recursive) {
    ++sortDepth;
    for (int i = 0; i < roots.GetCount(); ++i) At(roots, i)->SortChildren(true, compare);
    --sortDepth;
  }
  Relayout();
}

void TTreeView::RowGeometry(const TTreeNode* node, int* glyphX, int* iconX, int* textX) const {
  const int w = IconWidth();
  int g, icon, t;
  if (w == 0) {
    g = 14 * node->level + 4 - HorzOffset();
    icon = g;
    t = g + 14;
  } else {
    g = (w + 4) * node->level + 4 - HorzOffset();
    icon = g + 14;
    t = icon + w + 4;
  }
  if (glyphX) *glyphX = g;
  if (iconX) *iconX = icon;
  if (textX) *textX = t;
}

TTreeNode* TTreeView::HitTest(int x, int y) {
  const POINT p = {x, y};
  if (!PtInRect(&rowArea, p) || y < 0) return nullptr;
  TTreeNode* node = GetRow(y / rowHeight + FirstRow());
  if (!node) return nullptr;
  int iconX = 0;
  RowGeometry(node, nullptr, &iconX, nullptr);
  return x >= iconX ? node : nullptr;
}

// ---------------------------------------------------------------------------
// Layout and bars

void TTreeView::LayoutSubtree(TTreeNode* node, int iconWidth, int* width, int* rows) {
  *width = node->textWidth + iconWidth + 22;
  *rows = 1;
  Append(visibleRows, node);
  if (!node->expanded) return;
  for (int i = 0; i < node->children.GetCount(); ++i) {
    int cw = 0, cr = 0;
    LayoutSubtree(At(node->children, i), iconWidth, &cw, &cr);
    cw += iconWidth ? iconWidth + 4 : 14;
    *rows += cr;
    if (cw > *width) *width = cw;
  }
}

void TTreeView::UpdateLayout() {
  ++layoutCount;
  const int w = IconWidth();
  visibleRows.Clear();
  int total = 0;
  contentWidth = 0;
  for (int i = 0; i < roots.GetCount(); ++i) {
    int width = 0, rows = 0;
    LayoutSubtree(At(roots, i), w, &width, &rows);
    total += rows;
    if (width > contentWidth) contentWidth = width;
  }
  contentWidth += 3;
  rowCount = total;
  contentHeight = rowCount * rowHeight;
}

void TTreeView::UpdateScrollBars() {
  const int64_t vertPos = vertShown ? vertScrollBar->GetPosition() : 0;
  const int64_t horzPos = horzShown ? horzScrollBar->GetPosition() : 0;
  RECT client = {0, 0, 0, 0};
  if (handle) ::GetClientRect(handle, &client);
  rowArea = client;
  vertShown = horzShown = false;
  if (rowArea.right < contentWidth) {
    rowArea.bottom -= horzScrollBar->GetBoundsHeight();
    horzShown = true;
  }
  if (rowArea.bottom < contentHeight) {
    rowArea.right -= vertScrollBar->GetBoundsWidth();
    vertShown = true;
    if (!horzShown && rowArea.right < contentWidth) {
      horzShown = true;
      rowArea.bottom -= horzScrollBar->GetBoundsHeight();
    }
  }
  pageRows = rowArea.bottom / rowHeight;
  horzScrollBar->SetBounds(0, rowArea.bottom, rowArea.right, horzScrollBar->GetBoundsHeight());
  vertScrollBar->SetBounds(rowArea.right, 0, vertScrollBar->GetBoundsWidth(), rowArea.bottom);
  if (vertShown) vertScrollBar->SetRange(0, rowCount, pageRows, vertPos, 0, 0);
  if (horzShown) horzScrollBar->SetRange(0, contentWidth, rowArea.right, horzPos, 0, 0);
  vertScrollBar->SetVisible(vertShown);
  horzScrollBar->SetVisible(horzShown);
}

void TTreeView::OnScrollBarChange(TmyControl*) { Invalidate(); }

void TTreeView::DoOnResize() {
  TmyControl::DoOnResize();
  UpdateScrollBars();
  Invalidate();
}

void TTreeView::SetFont(HFONT newFont) {
  TmyComponent::SetFont(newFont);
  Relayout();
}

int TTreeView::DoOnEraseBackground(HDC) { return 1; }

void TTreeView::DoOnFocus(bool gained) {
  TmyControl::DoOnFocus(gained);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Painting

void TTreeView::WMPaint(HDC dc) {
  const int width = GetBoundsWidth(), height = GetBoundsHeight();
  if (!paintBuffer || bufferWidth != width || bufferHeight != height) {
    if (paintBuffer) DeleteObject(paintBuffer);
    paintBuffer = CreateCompatibleBitmap(dc, width > 0 ? width : 1, height > 0 ? height : 1);
    bufferWidth = width;
    bufferHeight = height;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = SelectObject(memory, paintBuffer);
  HGDIOBJ oldPen = SelectObject(memory, GetStockObject(DC_PEN));
  HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(DC_BRUSH));
  HGDIOBJ oldFont = SelectObject(memory, GetFont());
  SetBkMode(memory, TRANSPARENT);
  ::SetTextColor(memory, static_cast<COLORREF>(GetTextColor()));

  SetDCPenColor(memory, static_cast<COLORREF>(GetFaceColor()));
  SetDCBrushColor(memory, static_cast<COLORREF>(GetFaceColor()));
  Rectangle(memory, 0, 0, width, height);

  if (rowCount > 0) {
    HRGN clip = CreateRectRgnIndirect(&rowArea);
    SelectClipRgn(memory, clip);
    DeleteObject(clip);
    const int w = IconWidth(), h = folderBitmap ? folderBitmap->GetHeight() : 0;
    int row = FirstRow();
    if (row > rowCount) row = rowCount;
    for (int y = 0; y < rowArea.bottom && row < rowCount; y += rowHeight, ++row) DrawNode(memory, y, GetRow(row), w, h);
    SelectClipRgn(memory, nullptr);
  }

  BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, oldFont);
  SelectObject(memory, oldBrush);
  SelectObject(memory, oldPen);
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  TmyControl::WMPaint(dc);
}

void TTreeView::DrawNode(HDC dc, int y, TTreeNode* node, int, int iconHeight) {
  int glyphX = 0, iconX = 0, textX = 0;
  RowGeometry(node, &glyphX, &iconX, &textX);
  if (node->children.GetCount() > 0) {
    SetDCPenColor(dc, kExpanderColor);
    const int dy = y + (rowHeight - 10) / 2;
    if (node->expanded) {
      SetDCBrushColor(dc, static_cast<COLORREF>(GetFaceColor()));
      const POINT points[3] = {{glyphX + 7, dy + 2}, {glyphX + 7, dy + 7}, {glyphX + 2, dy + 7}};
      Polygon(dc, points, 3);
    } else {
      SetDCBrushColor(dc, kExpanderColor);
      const POINT points[3] = {{glyphX + 3, dy + 1}, {glyphX + 7, dy + 5}, {glyphX + 3, dy + 9}};
      Polygon(dc, points, 3);
    }
  }
  TmyBitmapDD* icon = node->itemIcon ? itemBitmap : (node == selected ? openFolderBitmap : folderBitmap);
  if (icon) {
    const int diff = rowHeight - iconHeight;
    const int iconY = y + (diff >= 0 ? diff / 2 : -((1 - diff) / 2));  // toward minus infinity
    icon->TransparentDraw(dc, iconX, iconY, 0, 0, 0);
  }
  if (node == selected) {
    const COLORREF selection = static_cast<COLORREF>(GetStyleValue(9));
    SetDCPenColor(dc, selection);
    SetDCBrushColor(dc, selection);
    RECT r = {textX, y, textX + node->textWidth - 2, y + rowHeight};
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    if (::GetFocus() == handle) {
      SetBkColor(dc, selection);
      DrawFocusRect(dc, &r);
    }
  }
  RECT textRect = {textX + 2, y, textX + node->textWidth - 4, y + rowHeight};
  ::SetTextColor(dc, static_cast<COLORREF>(GetTextColor()));
  SetBkMode(dc, TRANSPARENT);
  ::DrawTextA(dc, node->text.GetText(), static_cast<int>(node->text.GetLength()), &textRect,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
}

// ---------------------------------------------------------------------------
// Input

void TTreeView::DoOnKeyDown(int key, int keyFlags) {
  if (!selected) {
    TmyControl::DoOnKeyDown(key, keyFlags);
    return;
  }
  TTreeNode* node = selected;
  const bool hasChildren = node->children.GetCount() > 0;
  switch (key) {
    case VK_LEFT:
      if (hasChildren && node->expanded) node->SetExpanded(false);
      else if (node->parent) SetSelected(node->parent);
      break;
    case VK_RIGHT:
      if (hasChildren) {
        if (node->expanded) SetSelected(At(node->children, 0));
        else node->SetExpanded(true);
      }
      break;
    case VK_UP: {
      const int i = visibleRows.IndexOf(node);
      if (i > 0) SetSelected(GetRow(i - 1));
      break;
    }
    case VK_DOWN: {
      const int i = visibleRows.IndexOf(node);
      if (i >= 0 && i + 1 < visibleRows.GetCount()) SetSelected(GetRow(i + 1));
      break;
    }
    case VK_ADD: node->SetExpanded(true); break;
    case VK_SUBTRACT: node->SetExpanded(false); break;
    default: TmyControl::DoOnKeyDown(key, keyFlags); break;
  }
}

void TTreeView::DoOnLButtonDown(int keys, int x, int y) {
  TmyControl::DoOnLButtonDown(keys, x, y);
  const POINT p = {x, y};
  if (!PtInRect(&rowArea, p) || y < 0) return;
  TTreeNode* node = GetRow(y / rowHeight + FirstRow());
  if (!node) return;
  int glyphX = 0;
  RowGeometry(node, &glyphX, nullptr, nullptr);
  if (x < glyphX) return;
  if (x <= glyphX + 13) node->SetExpanded(!node->expanded);
  else SetSelected(node);
}

void TTreeView::DoOnMouseWheel(int wheelParam, TmyControl*) { ScrollByWheel(static_cast<WPARAM>(wheelParam), 0); }

void TTreeView::ScrollByWheel(WPARAM wParam, LPARAM) {
  if (!vertShown) return;
  vertScrollBar->SetPosition(vertScrollBar->GetPosition() - static_cast<int16_t>(HIWORD(wParam)));
}
