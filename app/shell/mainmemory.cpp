// The main window's memories: the memory file at start and exit, the CSV
// export and import, and the receiver's power state the scanner asks for.
#include "demodUnit.h"
#include "k418memory.h"
#include "k418netclient.h"
#include "k418netserver.h"
#include "keptfiles.h"
#include "mainUnit.h"
#include "memorywindow.h"
#include "scannerwindow.h"
#include "mybutton.h"
#include "myfile.h"
#include "panelUnit.h"
#include "rmtserver.h"
#include "texttable.h"
#include "usermemoryfile.h"

void TK418window::NoteKeptFile(const TmyString& path, const TmyString& keptAs) {
  if (!KeptFileNotice.GetLength()) PostUserMessage(kKeptFileMessage, 0, 0);
  else KeptFileNotice += "\r\n\r\n";
  KeptFileNotice += FileKeptText(path, keptAs);
}

void TK418window::LoadMemories() {
  const TmyString file = UserMemoryFileName(&data);
  data.MemoryFileKept = kMemoryFileRead;
  data.MemoryKeptNoticeGiven = false;
  const TMemory::LoadResult result = data.Memory->LoadFile(file);
  data.MemoryPrintAtStart = MemoryImagePrint(data.Memory);
  if (result != TMemory::LoadResult::Refused) {
    // Groups the paths cannot carry are named to the user, not split
    // silently by the next CSV export.
    const TmyString names = MemoryFolderSlashNotice(data.Memory->GetRoot());
    if (names.GetLength()) {
      if (!KeptFileNotice.GetLength()) PostUserMessage(kKeptFileMessage, 0, 0);
      else KeptFileNotice += "\r\n\r\n";
      KeptFileNotice += names;
    }
  }
  switch (result) {
    case TMemory::LoadResult::Whole:
      return;
    case TMemory::LoadResult::Refused:
      // There but refused (a newer version, another file): kept where it is;
      // no save replaces it while nothing was stored meanwhile.
      if (!FileExists(file)) return;
      data.MemoryFileKept = kMemoryFileRefused;
      NoteKeptFile(file, file);
      return;
    case TMemory::LoadResult::Cut: {
      // What was read is the database; the file itself goes aside, so that
      // no save of the partial tree replaces the memories it still holds.
      const TmyString aside = SetFileAside(file);
      if (!aside.GetLength()) data.MemoryFileKept = kMemoryFileCut;
      NoteKeptFile(file, aside.GetLength() ? aside : file);
      return;
    }
  }
}

void TK418window::SaveMemories() {
  if (!data.Memory) return;
  if (SaveUserMemoryFile(&data, true) || data.MemoryFileKept != kMemoryFileCut) return;
  // The file stays as the start found it: what changed since is lost, and
  // the user hears it unless a change was already refused with a word.
  if (!data.MemoryKeptNoticeGiven && MemoryImagePrint(data.Memory) != data.MemoryPrintAtStart)
    MessageBox(MemorySaveFailedText(), MB_OK | MB_ICONWARNING);
}

TmyString TK418window::MemorySaveFailedText() const {
  return TmyString(TableText(kMemoryNotSavedText)) + "\r\n" + UserMemoryFileName(&data);
}

void TK418window::ExportMemoryCSV(const TmyString& fileName) { ExportMemoryCSVFile(data.Memory, fileName); }

void TK418window::ImportMemoryCSV(const TmyString& fileName) { ImportMemoryCSVFile(data.Memory, fileName); }

namespace {
bool IsCsvName(const TmyString& fileName) { return fileName.ExtractFileExt().ToLower() == "csv"; }
}  // namespace

bool TK418window::SaveMemoriesTo(const TmyString& fileName) {
  if (!fileName.GetLength()) return true;
  if (IsCsvName(fileName)) return ExportMemoryCSVFile(data.Memory, fileName);
  return data.Memory->Save(fileName);
}

bool TK418window::LoadMemoriesFrom(const TmyString& fileName) {
  if (!fileName.GetLength()) return true;
  bool loaded = true;
  TMemory::LoadResult result = TMemory::LoadResult::Refused;
  if (IsCsvName(fileName)) ImportMemoryCSV(fileName);
  else loaded = (result = data.Memory->LoadFile(fileName)) == TMemory::LoadResult::Whole;
  if (MemoryWindow) MemoryWindow->Reload();
  if (result != TMemory::LoadResult::Refused) {
    const TmyString names = MemoryFolderSlashNotice(data.Memory->GetRoot());
    if (names.GetLength()) MessageBox(names, MB_OK | MB_ICONWARNING);
  }
  return loaded;
}

bool TK418window::IsPowerOn() { return PowerButton && PowerButton->IsDown(); }

void TK418window::ShowMemoryWindow() {
  if (!MemoryWindow) {
    MemoryWindow = new TMemoryWindow(data.Memory, handle, &data);
    MemoryWindow->OnDestroy.Bind(&TK418window::OnMemoryWindowDestroyed, this);
    if (Panel) {
      MemoryWindow->GetContent()->OnTune.Bind(&TK418Panel::TuneToMemoryItem, Panel);
      MemoryWindow->GetContent()->OnFillData.Bind(&TK418Panel::FillMemoryData, Panel);
      MemoryWindow->OnHotKey.Bind(&TK418Panel::TuneToMemoryItem, Panel);
    }
  }
  HWND window = MemoryWindow->GetHandle();
  MemoryWindow->SetVisible(true);
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetActiveWindow(window);
  SetForegroundWindow(window);
  MemoryWindow->Select(nullptr, nullptr);
}

void TK418window::OnMemoryWindowDestroyed(TmyControl* sender) {
  if (sender == MemoryWindow) MemoryWindow = nullptr;
  if (sender == ScannerWindow) ScannerWindow = nullptr;
}

void TK418window::ShowScannerWindow() {
  if (!ScannerWindow) {
    ScannerWindow = new TScannerWindow(&data);
    ScannerWindow->OnDestroy.Bind(&TK418window::OnMemoryWindowDestroyed, this);
    ScannerWindow->OnSendScanList.Bind(&TK418window::SendScanListToServer, this);
    ScannerWindow->OnSendSquelch.Bind(&TK418window::SendScannerSquelch, this);
    ScannerWindow->OnSendResults.Bind(&TK418window::SendScannerResults, this);
    ScannerWindow->OnSendScanState.Bind(&TK418window::SendScanStateToPeers, this);
  }
  HWND window = ScannerWindow->GetHandle();
  ScannerWindow->SetVisible(true);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // While clients are served the window comes up without taking the
  // keyboard from the window the operator works in.
  if (data.Server && data.Server->HasClients()) return;
  SetActiveWindow(window);
  SetForegroundWindow(window);
}

void TK418window::SendScanListToServer(const TScannerItem* items, int count, int direction, unsigned flags) {
  if (data.Client && count > 0) data.Client->SendScanList(unsigned(count), items, direction, int(flags));
}

void TK418window::SendScannerSquelch() {
  TK418virtDemod* active = Panel ? Panel->GetActiveChannel() : nullptr;
  if (data.Server && active) data.Server->SendSquelch(active->GetChannelIndex());
}

void TK418window::SendScannerResults() {
  TK418virtDemod* active = Panel ? Panel->GetActiveChannel() : nullptr;
  if (data.Server && active) data.Server->SendDemodResults(active->GetChannelIndex(), true);
}

void TK418window::SendScanStateToPeers(uint32_t state, int index) {
  if (data.Client && data.Client->IsLinkUp())
    data.Client->SendScanState(int(state), index);
  else if (NetServer)
    NetServer->SendScanState(int(state), index);
}

void TK418window::ReceiveScanList(int count, const TScannerItem* items, int direction, unsigned flags) {
  if (!ScannerWindow) ShowScannerWindow();
  ScannerWindow->AddRemoteItems(count, items, direction, flags);
}

void TK418window::ReceiveScanSignal(int index) {
  if (ScannerWindow) ScannerWindow->OnSignalFound(index);
}

void TK418window::ReceiveScanStep(int index) {
  if (!ScannerWindow) return;
  if (data.ScannerState == 2) ScannerWindow->Resume();
  else ScannerWindow->TuneToItem(index, false);
}
