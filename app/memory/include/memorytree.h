// The group side of the memory manager: the tree pane TMemoryTreeView (the
// groups and, with "Show all" down, their memories; it creates, renames and
// deletes groups and keeps its expanded groups, selection and toggle in the
// registry), the group name dialog TFolderEditWindow and the modal group
// chooser TMemoryTreeWindow behind ChooseMemoryFolder.
#pragma once

#include <map>
#include <vector>

#include "k418memory.h"
#include "mycomponent.h"
#include "myevent.h"

class TK418windowData;
class TmyBitmap32;
class Tmy_Btn2;
class Tmy_Edit;
class Tmy_Label;
class TTreeNode;
class TTreeView;

// What a tree node shows: a group (type 1) or a memory (type 0).
struct TMemoryNodeRecord {
  uint8_t type;
  void* pointer;
  TMemoryFolder* Folder() const { return type == 1 ? static_cast<TMemoryFolder*>(pointer) : nullptr; }
  TMemoryItem* Item() const { return type == 0 ? static_cast<TMemoryItem*>(pointer) : nullptr; }
};

// Groups before memories; groups by name (lstrcmpA), then id; memories
// without callsign first (by frequency), then by callsign, then id.
int CompareMemoryNodes(TTreeView* view, TTreeNode* a, TTreeNode* b);

class TMemoryTreeView : public TmyComponent, public TMemoryCallback {
public:
  TMemoryTreeView(TMemory* memory, TmyString keyPath, DWORD style, DWORD exStyle, int x, int y, int width,
                  int height, HWND parent);
  ~TMemoryTreeView() override;

  void DoOnResize() override;
  void OnItemAdded(TMemoryItem* item) override;
  void OnItemChanged(TMemoryItem* item) override;
  void OnItemDeleted(TMemoryItem* item) override;
  void OnFolderContentChanged(TMemoryFolder* folder) override;
  void OnFolderDeleted(TMemoryFolder* folder) override;
  void OnMemoryModified(TMemory* memory) override;
  void OnMemoryLoaded(TMemory* memory) override;

  TMemoryNodeRecord* GetSelection();
  void SelectFolder(TMemoryFolder* folder);
  void SetButtonsVisible(bool visible);
  void Rebuild();
  void SortAll();
  void SortChildren(TTreeNode* node, bool recursive);
  static TmyString GetItemNodeText(const TMemoryItem* item);

  // Raised on every selection change of the tree, with the node's record
  // (null without a node).
  TmyEvent<void(TmyControl* sender, TMemoryNodeRecord* record)> OnSelect;

  void OnButtonClick(TmyControl* sender);
  void OnNodeSelected(TmyControl* sender, TTreeNode* node);
  void OnNodeDeleted(TmyControl* sender, TTreeNode* node);

  // For the tests and the windows.
  TTreeView* GetView() const { return View; }
  Tmy_Btn2* GetNewButton() const { return NewButton; }
  Tmy_Btn2* GetEditButton() const { return EditButton; }
  Tmy_Btn2* GetDeleteButton() const { return DeleteButton; }
  Tmy_Btn2* GetShowAllButton() const { return ShowAllButton; }
  TTreeNode* FindFolderNode(TMemoryFolder* folder) const;
  TTreeNode* FindItemNode(TMemoryItem* item) const;
  static constexpr int kButtonHeight = 20;

private:
  TTreeNode* AddFolderNode(TTreeNode* parent, TMemoryFolder* folder);
  TTreeNode* AddItemNode(TTreeNode* parent, TMemoryItem* item);
  void AddItemNodes(TTreeNode* node);
  void RemoveItemNodes(TTreeNode* node);
  void SaveSettings();
  void CollectExpanded(TTreeNode* node);
  void NewGroup();
  void EditGroup();
  void DeleteGroup();
  // The nodes of deleted memories, gone from the memory-node map and
  // pointing at nothing, taken out of the view together once the
  // database's call ends (a group's deletion tells of each memory apart).
  void RemoveDeletedNodes();
  std::vector<TTreeNode*> DeletedNodes;

  TmyString KeyPath;
  bool ButtonsVisible = true;
  TTreeView* View = nullptr;
  Tmy_Btn2* NewButton = nullptr;
  Tmy_Btn2* EditButton = nullptr;
  Tmy_Btn2* DeleteButton = nullptr;
  Tmy_Btn2* ShowAllButton = nullptr;
  std::vector<uint32_t> ExpandedIds;
  std::map<TMemoryFolder*, TTreeNode*> FolderNodes;
  std::map<TMemoryItem*, TTreeNode*> ItemNodes;
  uint32_t SelectedId = 0xFFFFFFFFu;
  int SelectedType = 1;
  TmyBitmap32* Bitmaps[3] = {};
};

// The group name dialog's refusal of a name holding the path separator.
inline constexpr const char kFolderNameSlashText[] = "Group name cannot contain the character \"/\".";

// The group name dialog: result 2 confirmed, 1 cancelled, -1 closed.
class TFolderEditWindow : public TmyComponent {
public:
  // group: the one renamed, or null for a new group under parent.
  TFolderEditWindow(TMemoryFolder* group, TMemoryFolder* parent, TmyString title, HWND owner);
  ~TFolderEditWindow() override;
  // Builds, runs and deletes the dialog; the trimmed name through name.
  static int Run(TMemoryFolder* group, TMemoryFolder* parent, TmyString title, HWND owner, TmyString* name);

  void DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) override;
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override;
  void OnOkClick(TmyControl* sender);
  void OnCancelClick(TmyControl* sender);
  TmyString GetName() const;

  Tmy_Edit* GetEdit() const { return Edit; }
  Tmy_Btn2* GetOkButton() const { return OkButton; }
  Tmy_Btn2* GetCancelButton() const { return CancelButton; }

private:
  TMemoryFolder* Group;
  TMemoryFolder* Parent;
  HFONT Font = nullptr;
  Tmy_Label* Label = nullptr;
  Tmy_Edit* Edit = nullptr;
  Tmy_Btn2* OkButton = nullptr;
  Tmy_Btn2* CancelButton = nullptr;
};

// The modal group chooser: result 1 with a chosen node, 2 cancelled.
class TMemoryTreeWindow : public TmyComponent {
public:
  TMemoryTreeWindow(TMemory* memory, TMemoryFolder* preselected, TmyString title, HWND owner,
                    TK418windowData* data);
  ~TMemoryTreeWindow() override;

  void DoOnResize() override;
  void DoOnChildKeyDown(TmyControl* child, int* key, int keyFlags) override;
  void DoOnUserMessage(int id, WPARAM wParam, LPARAM lParam) override;
  void OnOkClick(TmyControl* sender);
  void OnCancelClick(TmyControl* sender);

  TMemoryTreeView* GetTree() const { return Tree; }
  Tmy_Btn2* GetOkButton() const { return OkButton; }
  Tmy_Btn2* GetCancelButton() const { return CancelButton; }

private:
  HFONT Font = nullptr;
  TMemoryTreeView* Tree = nullptr;
  Tmy_Btn2* OkButton = nullptr;
  Tmy_Btn2* CancelButton = nullptr;
};

// The chosen group, or null when the chooser was cancelled or closed. Its
// tree keeps its state under the settings key + "\MemoryManager\FolderDialog\Tree".
TMemoryFolder* ChooseMemoryFolder(TMemory* memory, TMemoryFolder* preselected, TmyString title, HWND owner,
                                  TK418windowData* data);
