// TmyBrowseBtn: the dialog behind the button and the edit it fills.
#include "mybrowsebtn.h"

#include "myedit.h"
#include "myfile.h"

#include <commdlg.h>
#include <shlobj.h>

// The edit must not be null: its parent and bounds are read here to place the button against its
// right edge at the same height. Each constructor sets one edit pointer and clears the other,
// which Click relies on.
TmyBrowseBtn::TmyBrowseBtn(TmyEdit* edit, const char* filterList, int dialogMode, int width)
    : Tmy_Btn2("Browse", edit->GetParent(), edit->GetRight(), edit->GetTop(), width, edit->GetBoundsHeight()),
      windowedEdit(edit),
      windowlessEdit(nullptr),
      mode(dialogMode),
      filter(filterList) {}

TmyBrowseBtn::TmyBrowseBtn(Tmy_Edit* edit, const char* filterList, int dialogMode, int width)
    : Tmy_Btn2("Browse", edit->GetParent(), edit->GetRight(), edit->GetTop(), width, edit->GetBoundsHeight()),
      windowedEdit(nullptr),
      windowlessEdit(edit),
      mode(dialogMode),
      filter(filterList) {}

TmyBrowseBtn::~TmyBrowseBtn() = default;

// Returns the extension of the first pattern that follows a NUL: "Text\0*.txt;*.log\0\0" gives
// "txt". At most three characters are kept, so "*.html" gives "htm". A null list gives an empty
// string.
TmyString TmyBrowseBtn::DefaultExtension(const char* list) {
  if (!list) return TmyString();
  // Entries end with a NUL and the list with a second one: the scan stops
  // there and never reads past it.
  for (const char* p = list;; ++p) {
    if (*p) continue;
    if (!p[1]) return TmyString();
    if (p[1] == '*' && p[2] == '.') {
      const char* ext = p + 3;
      int n = 0;
      while (n < 3 && ext[n] && ext[n] != ';') ++n;
      // "*.*" names no extension, and the search ends here without trying later patterns.
      if (n == 1 && ext[0] == '*') return TmyString();
      return TmyString(ext, n);
    }
  }
}

void TmyBrowseBtn::Click() {
  const TmyString extension = DefaultExtension(filter);
  // The cast gives both branches the common type TmyControl*, which the conditional needs.
  TmyControl* edit = windowedEdit ? static_cast<TmyControl*>(windowedEdit) : windowlessEdit;
  const TmyString path = windowedEdit ? windowedEdit->GetText() : windowlessEdit->GetText();
  TmyControl* top = edit->GetTopLevelWindow();
  HWND owner = top ? top->GetHandle() : nullptr;
  // The button stays disabled while the dialog is open. Each case, an unknown mode included, falls
  // through to the enabling at the end.
  SetEnabled(false);
  TmyString result;
  switch (mode) {
    case kSave:
      result = SaveFileDialog(owner, filter, path, "Save file", extension,
                              OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR | OFN_HIDEREADONLY);
      break;
    case kOpen:
      result = OpenFileDialog(owner, filter, path, "Open file", extension,
                              OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY);
      break;
    case kFolder: result = BrowseForFolder(owner, path, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, ""); break;
    default: break;
  }
  // An empty result leaves the text of the edit as it was.
  if (result.GetLength() > 0) {
    if (windowedEdit) windowedEdit->SetText(result);
    else windowlessEdit->SetText(result);
  }
  SetEnabled(true);
}
