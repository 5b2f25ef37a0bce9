// The memory manager: TMemoryWindow, the resizable window with the group
// tree on the left, a splitter and the item list TMemoryContent (a sortable
// six-column grid with "New frequency", "Edit", "Delete", "Copy", "Move" and
// "Tune"). The main window opens one on its menu command.
#pragma once

#include "k418memory.h"
#include "memorytree.h"
#include "mycomponent.h"
#include "myevent.h"

class TK418windowData;
class Tmy_Btn2;
class TmySplitter2;
class TmyStringGrid;
struct TmyGridCellInfo;

class TMemoryContent : public TmyComponent, public TMemoryCallback {
public:
  TMemoryContent(TMemory* memory, DWORD style, DWORD exStyle, int x, int y, int width, int height, HWND parent,
                 TK418windowData* data);
  ~TMemoryContent() override;

  void DoOnResize() override;
  void OnFolderContentChanged(TMemoryFolder* folder) override;

  void ShowFolder(TMemoryFolder* folder);
  void ShowItem(TMemoryItem* item);
  void SelectItem(TMemoryItem* item);
  void Refresh();
  void Sort();
  void NewItem();
  void EditItem();
  void DeleteSelectedItem();
  void MoveOrCopySelectedItem(TmyControl* button);
  void TuneItem();
  void ClickNew();

  // Bound by the main window to the receiver panel.
  TmyEvent<void(TMemoryItem* item)> OnTune;
  TmyEvent<void(TMemoryItemData* record)> OnFillData;

  // For the tests.
  TmyStringGrid* GetGrid() const { return Grid; }
  Tmy_Btn2* GetButton(int index) const { return Buttons[index]; }
  int GetListCount() const { return Items.GetCount(); }
  TMemoryItem* GetListItem(int index) const {
    return static_cast<TMemoryItem*>(Items.GetItem(static_cast<unsigned>(index)));
  }
  uint32_t GetSelectedId() const { return SelectedId; }
  TMemoryFolder* GetListedFolder() const { return Folder; }
  // The text of a memory's cell in a column.
  static TmyString CellText(const TMemoryItem* item, int column);

private:
  void OnButtonClick(TmyControl* sender);
  void OnGridSelect(TmyControl* sender);
  void OnGridHeaderClick(TmyControl* sender, int column);
  void OnGridDblClick(TmyControl* sender, int x, int y);
  void OnGridRightDown(TmyControl* sender, int keys, int x, int y);
  void OnDrawCell(TmyControl* sender, TmyGridCellInfo* info);
  void EvaluateSelection();
  void FillCells();
  // Sort's two halves: the list in order, then its texts and selection.
  void SortItems();
  void ShowSorted();
  TMemoryItem* SelectedItem() const;

  TK418windowData* Data;
  TMemoryFolder* Folder = nullptr;
  TMemoryItem* Item = nullptr;
  TMemory* Memory;
  uint32_t SelectedId = 0xFFFFFFFFu;
  TmyStringGrid* Grid = nullptr;
  TmyList Items;  // TMemoryItem*, not owned, in display order
  Tmy_Btn2* Buttons[6] = {};
};

// The six columns' comparisons of the list's sort (negative: a first in
// ascending order).
int CompareMemoryItems(const TMemoryItem* a, const TMemoryItem* b, int column);

class TMemoryWindow : public TmyComponent {
public:
  TMemoryWindow(TMemory* memory, HWND parent, TK418windowData* data);
  ~TMemoryWindow() override;

  void Select(TMemoryFolder* group, TMemoryItem* item);
  void Reload();
  void OnTreeSelect(TmyControl* sender, TMemoryNodeRecord* record);
  // F2 to F12 recall the memory that holds the key.
  void DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  TMemoryTreeView* GetTree() const { return Tree; }
  TMemoryContent* GetContent() const { return Content; }
  TmySplitter2* GetSplitter() const { return Splitter; }

  // Raised for F2 to F12 with the memory that holds the key (null: none);
  // the main window binds it to the receiver panel.
  TmyEvent<void(TMemoryItem* item)> OnHotKey;

private:
  TmyString KeyPath;
  TMemoryTreeView* Tree = nullptr;
  TmySplitter2* Splitter = nullptr;
  TMemoryContent* Content = nullptr;
  TK418windowData* Data;
  TMemory* Memory;
  HFONT Font = nullptr;
};
