// The folders the program reads its definition files from (see appfolders.h).
#include "appfolders.h"

#include "myapplication.h"

namespace {

// Set only by tests, before anything reads it; empty means the default.
TmyString& WorkingDefsOverride() {
  static TmyString folder;
  return folder;
}

TmyString& DocumentsOverride() {
  static TmyString folder;
  return folder;
}

TmyString& ProgramFolderOverride() {
  static TmyString folder;
  return folder;
}

}  // namespace

TmyString GetWorkingDefsFolder() {
  const TmyString& folder = WorkingDefsOverride();
  return folder.GetLength() ? folder : TmyString(".\\Defs\\");
}

void SetWorkingDefsFolder(const TmyString& folder) { WorkingDefsOverride() = folder; }

TmyString GetDocumentsFolder() {
  if (DocumentsOverride().GetLength()) return DocumentsOverride();
  TmyString path;
  return GetMyDocumentsPath(path);
}

void SetDocumentsFolder(const TmyString& folder) { DocumentsOverride() = folder; }

TmyString GetProgramFolder() {
  if (ProgramFolderOverride().GetLength()) return ProgramFolderOverride();
  TmyString path = gApplication.GetParam(0).ExtractFilePath();
  // The path part keeps its backslash; the folder is named without it.
  if (path.GetLength() && path.GetText()[path.GetLength() - 1] == '\\') path = path.SubString(0, path.GetLength() - 1);
  return path;
}

void SetProgramFolder(const TmyString& folder) { ProgramFolderOverride() = folder; }
