// The memory CSV export and import (see k418memory.h): one field table, one
// number form in each direction.
#include <windows.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "k418memory.h"
#include "mystringlist.h"

namespace {

const char kHeader[] =
    "Folder,Callsign,Description,Frequency,Mode,Bandwidth,Level squelch,Noise squelch,voice squelch,"
    "Audio filter low, Audio filter high, Audio filter de-emphasis";

// Both directions hold at most this many lines, the header included.
constexpr int kMaxLines = 0x40000;

// value / 10^exponent with the trailing zeros of the fraction and then a
// bare point removed, and the unit: 14200000 with 6 gives "14.2MHz".
TmyString ScaledText(uint64_t value, unsigned exponent, const char* unit) {
  char digits[32];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  while (n <= static_cast<int>(exponent)) digits[n++] = '0';
  TmyString text;
  for (int i = n - 1; i >= static_cast<int>(exponent); --i) text += digits[i];
  int last = 0;  // the lowest fraction digit that is not 0
  while (last < static_cast<int>(exponent) && digits[last] == '0') ++last;
  if (last < static_cast<int>(exponent)) {
    text += '.';
    for (int i = static_cast<int>(exponent) - 1; i >= last; --i) text += digits[i];
  }
  return text + unit;
}

TmyString Decimal(int64_t value) {
  TmyString text;
  text.Format("%I64d", value);
  return text;
}

// A number at the start of a field, as far as it reads ("14.2MHz" reads as
// 14.2); false when nothing reads or the value is not finite.
bool ReadReal(const TmyString& field, double* value) {
  const char* text = field.GetText();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// A decimal value scaled into an unsigned field below `limit`: anything
// that does not read or falls outside the field reads as 0. The product is
// nudged away from zero by far less than a unit before it is truncated, so
// that 2.85 kHz gives 2850 Hz however the decimal fraction is held.
constexpr double kNudge = 1.0 + 1e-12;
constexpr double kLimit32 = 4294967296.0, kLimit64 = 18446744073709551616.0;
uint64_t ScaledUnsigned(const TmyString& field, double scale, double round, double limit) {
  double v;
  if (!ReadReal(field, &v)) return 0;
  v = round != 0.0 ? v * scale + round : v * scale * kNudge;
  if (!(v >= 0.0) || v >= limit) return 0;
  return static_cast<uint64_t>(v);
}

int64_t ScaledSigned(const TmyString& field, double scale, double min, double max) {
  double v;
  if (!ReadReal(field, &v)) return 0;
  v = std::trunc(v * scale * kNudge);
  if (!(v >= min && v <= max)) return 0;
  return static_cast<int64_t>(v);
}

// A decimal integer in min to max; 0 otherwise.
int64_t Integer(const TmyString& field, int64_t min, int64_t max) {
  const char* text = field.GetText();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || v < min || v > max) return 0;
  return v;
}

}  // namespace

TmyString MemoryItemToCSV(TmyString* out, const TMemoryItem* item) {
  const TMemoryItemData& d = item->Data;
  TmyStringList fields(16, 0);
  fields.Add(GetMemoryFolderPath(nullptr, item->GetFolder()), -1);
  fields.Add(item->GetCallsign(), -1);
  fields.Add(item->GetDescription(), -1);
  fields.Add(ScaledText(d.frequency, 6, "MHz"), -1);
  fields.Add(MemoryModeName(d.mode), -1);
  fields.Add(ScaledText(d.bandwidth, 3, "kHz"), -1);
  const bool squelch = (d.flags & kMemoryHasSquelch) && (d.squelchFlags & 1);
  fields.Add(squelch && (d.squelchFlags & 2) ? Decimal(d.levelSquelch) : TmyString(), -1);
  fields.Add(squelch && (d.squelchFlags & 4) ? Decimal(d.noiseSquelch) : TmyString(), -1);
  fields.Add(squelch && (d.squelchFlags & 8) ? Decimal(d.voiceSquelch) : TmyString(), -1);
  const bool filter = (d.flags & kMemoryHasFilter) && d.audioFilterOn;
  fields.Add(filter ? ScaledText(d.audioFilterLow, 3, "kHz") : TmyString(), -1);
  fields.Add(filter ? ScaledText(d.audioFilterHigh, 3, "kHz") : TmyString(), -1);
  TmyString deEmphasis;
  if (filter) {
    // Tenths with exactly one decimal, the sign kept for -0.5 as well.
    const int64_t tenths = d.deEmphasis;
    const uint64_t magnitude = tenths < 0 ? static_cast<uint64_t>(-tenths) : static_cast<uint64_t>(tenths);
    deEmphasis.Format("%s%I64u.%u", tenths < 0 ? "-" : "", magnitude / 10, static_cast<unsigned>(magnitude % 10));
  }
  fields.Add(deEmphasis, -1);
  TmyString line = fields.GetCommaText();
  if (out) *out = line;
  return line;
}

void ExportFolderCSV(const TMemoryFolder* folder, TmyStringList* lines) {
  for (int i = 0; i < folder->GetItemCount(); ++i) {
    if (lines->GetCount() >= kMaxLines) return;
    lines->Add(MemoryItemToCSV(nullptr, folder->GetItem(i)), -1);
  }
  for (int i = 0; i < folder->GetFolderCount(); ++i) ExportFolderCSV(folder->GetFolder(i), lines);
}

bool ExportMemoryCSVFile(TMemory* memory, const TmyString& fileName) {
  TmyStringList lines(1024, kMaxLines);
  lines.Add(kHeader, -1);
  ExportFolderCSV(memory->GetRoot(), &lines);
  return lines.SaveToFile(fileName, false) != 0;
}

namespace {

// The sub-folders of the groups that an import's paths pass through, by
// exact name (the first of a name, as a search in list order finds it) and
// by FolderNameKey (the names CreateFolder would refuse beside them), each
// group's filled once, when a path first enters it: a search of the
// siblings for every new group would make many groups quadratic.
class TFolderIndex {
public:
  explicit TFolderIndex(TMemory* memory) : Memory(memory) {}

  // The sub-folder of folder that the part names: the first of that exact
  // name, else a new one (announced without OnMemoryModified), else one
  // whose name differs only in case; null past the depth limit.
  TMemoryFolder* Enter(TMemoryFolder* folder, const TmyString& whole) {
    // The part as the file would hold it: two long names that share their
    // first 32 characters are one group, not two of one name.
    const TmyString part = MemoryFolderName(whole);
    Names& names = Of(folder);
    const std::string exact(part.GetText());
    auto found = names.exact.find(exact);
    if (found != names.exact.end()) return found->second;
    std::string key = FolderNameKey(part);
    auto folded = names.folded.find(key);
    if (folded != names.folded.end()) return folded->second;
    TMemoryFolder* made = Memory->CreateMatchedFolder(folder, part, true);
    if (!made) return nullptr;
    Created = true;
    names.exact.emplace(exact, made);
    names.folded.emplace(std::move(key), made);
    return made;
  }

  // The folders' run of announcements ends with one OnMemoryModified.
  void Finish() {
    if (Created) Memory->AnnounceModified();
    Created = false;
  }

private:
  struct Names {
    std::unordered_map<std::string, TMemoryFolder*> exact, folded;
  };
  Names& Of(TMemoryFolder* folder) {
    auto at = Index.find(folder);
    if (at != Index.end()) return at->second;
    Names& names = Index[folder];
    for (int i = 0; i < folder->GetFolderCount(); ++i) {
      TMemoryFolder* sub = folder->GetFolder(i);
      names.exact.emplace(std::string(sub->GetName().GetText()), sub);
      names.folded.emplace(FolderNameKey(sub->GetName()), sub);
    }
    return names;
  }

  TMemory* Memory;
  std::unordered_map<TMemoryFolder*, Names> Index;
  bool Created = false;
};

TMemoryFolder* EnterFolderPath(TFolderIndex* index, TMemoryFolder* start, const TmyString& path) {
  TMemoryFolder* folder = start;
  unsigned from = 0;
  for (;;) {
    int slash = path.FindChar('/', from);
    unsigned end = slash < 0 ? path.GetLength() : static_cast<unsigned>(slash);
    // Refused: past the depth limit the path ends here.
    TMemoryFolder* next = index->Enter(folder, path.SubString(from, end - from));
    if (!next) return folder;
    folder = next;
    if (slash < 0) return folder;
    from = end + 1;
  }
}

}  // namespace

TMemoryFolder* CreateMemoryFolderPath(TMemory* memory, TMemoryFolder* start, const TmyString& path, int flag) {
  (void)flag;
  TFolderIndex index(memory);
  TMemoryFolder* folder = EnterFolderPath(&index, start, path);
  index.Finish();
  return folder;
}

int ImportMemoryCSVLines(TMemory* memory, TmyStringList* lines) {
  TMemoryFolder* root = memory->GetRoot();
  const TmyString rootName = root->GetName();
  const TmyString rootPrefix = rootName + "/";
  TmyStringList fields(16, 0);
  TFolderIndex index(memory);
  int added = 0;
  for (int n = 0; n < lines->GetCount() && n < kMaxLines; ++n) {
    fields.SetCommaText(*lines->GetString(static_cast<unsigned>(n)));
    auto field = [&fields](int number) { return *fields.GetString(static_cast<unsigned>(number - 1)); };

    TmyString path = field(1);
    if (path == rootName) path = TmyString();
    else if (path.GetLength() >= rootPrefix.GetLength() && path.SubString(0, rootPrefix.GetLength()) == rootPrefix)
      path.DeleteFirst(rootPrefix.GetLength());
    TMemoryFolder* folder = path.GetLength() ? EnterFolderPath(&index, root, path) : root;

    TMemoryItemData zero = {};
    TMemoryItem* item = memory->AddItem(folder, &zero, false);
    TMemoryItemData& d = item->Data;
    SetMemoryText(d.callsign, 32, field(2));
    SetMemoryText(d.description, 64, field(3));
    d.frequency = ScaledUnsigned(field(4), 1e6, 0.5, kLimit64);
    const TmyString mode = field(5);
    for (uint32_t code = 0; code < kMemoryModeNameCount; ++code)
      if (mode == gMemoryModeNames[code]) {
        d.mode = code;
        d.flags |= kMemoryHasMode;
        break;
      }
    d.bandwidth = static_cast<uint32_t>(ScaledUnsigned(field(6), 1000.0, 0.0, kLimit32));
    d.flags |= kMemoryHasBandwidth;
    struct Squelch { int number; uint8_t bit; };
    for (const Squelch& s : {Squelch{7, 2}, Squelch{8, 4}, Squelch{9, 8}}) {
      const TmyString text = field(s.number);
      if (!text.GetLength()) continue;
      if (s.number == 7) d.levelSquelch = static_cast<int16_t>(Integer(text, -32768, 32767));
      else if (s.number == 8) d.noiseSquelch = static_cast<uint16_t>(Integer(text, 0, 65535));
      else d.voiceSquelch = static_cast<uint16_t>(Integer(text, 0, 65535));
      d.flags |= kMemoryHasSquelch;
      d.squelchFlags |= static_cast<uint8_t>(1 | s.bit);
    }
    for (int number = 10; number <= 12; ++number) {
      const TmyString text = field(number);
      if (!text.GetLength()) continue;
      d.flags |= kMemoryHasFilter;
      d.audioFilterOn = 1;
      if (number == 10) d.audioFilterLow = static_cast<uint32_t>(ScaledUnsigned(text, 1000.0, 0.0, kLimit32));
      else if (number == 11) d.audioFilterHigh = static_cast<uint32_t>(ScaledUnsigned(text, 1000.0, 0.0, kLimit32));
      else d.deEmphasis = static_cast<int32_t>(ScaledSigned(text, 10.0, -2147483648.0, 2147483647.0));
    }
    ++added;
  }
  index.Finish();
  return added;
}

int ImportMemoryCSVFile(TMemory* memory, const TmyString& fileName) {
  TmyStringList lines(1024, kMaxLines);
  if (!lines.LoadFromFile(fileName)) return 0;
  if (lines.GetCount()) {
    TmyString first = *lines.GetString(0);
    first.Trim();
    if (first.GetLength() >= 6 && first.SubString(0, 6).ToLower() == "folder") lines.Delete(0);
  }
  return ImportMemoryCSVLines(memory, &lines);
}
