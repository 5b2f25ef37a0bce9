// The text table: the language file or the built-in English texts parsed
// into gTextTable (see texttable.h).
#include "texttable.h"

#include <cwctype>

#include "appfolders.h"
#include "mystaticorder.h"
#include "texttable_english.h"

TmyStringList gTextTable __attribute__((init_priority(kStaticTextTable)))(0, 0);

namespace {

// The "=" that ends a key stands at position 0 to 3: keys are at most
// three characters, so five-digit numbers never reach the range check.
constexpr int kMaxKeyLength = 3;

// The key as "%ld" reads it: leading white space, an optional sign, then
// digits up to the first other character; no digits read as 0.
long ReadKey(const wchar_t* key, int length) {
  int i = 0;
  while (i < length && std::iswspace(key[i])) ++i;
  bool negative = false;
  if (i < length && (key[i] == L'+' || key[i] == L'-')) {
    negative = key[i] == L'-';
    ++i;
  }
  long value = 0;
  for (; i < length && key[i] >= L'0' && key[i] <= L'9'; ++i) value = value * 10 + (key[i] - L'0');
  return negative ? -value : value;
}

// Every "[CRLF]" becomes a CR LF pair.
TmyWString ExpandLineBreaks(TmyWString text) {
  static const wchar_t kMarker[] = L"[CRLF]";
  constexpr int kMarkerLength = 6;
  for (int at = text.Find(kMarker, kMarkerLength, 0); at >= 0; at = text.Find(kMarker, kMarkerLength, at + 2))
    text = text.Replace(unsigned(at), kMarkerLength, TmyWString(L"\r\n"));
  return text;
}

// Stores each valid "id=text" line as the entry of its id, growing the
// table with empty entries up to it; later lines for an id win.
void ParseLines(const TmyWStringList& lines, TmyStringList& table) {
  for (int n = 0; n < lines.GetCount(); ++n) {
    const TmyWString& line = *lines.GetString(unsigned(n));
    int equals = line.FindChar(L'=', 0);
    if (equals < 0 || equals > kMaxKeyLength) continue;
    long id = ReadKey(line.GetText(), equals);
    if (id < 0 || id > kMaxTextId) continue;
    while (table.GetCount() <= id) table.Add(TmyString(""), -1);
    TmyWString text = ExpandLineBreaks(line.SubString(unsigned(equals) + 1, line.GetLength()));
    table.SetString(unsigned(id), TmyString(text.GetText(), 0, int(text.GetLength())));
  }
}

void SplitEnglishTexts(TmyWStringList& lines) {
  for (const TEnglishTextBlock& block : kEnglishTextBlocks) lines.AddText(block.text, block.length);
}

}  // namespace

void LoadTextTable() {
  gTextTable.Clear(0);
  TmyWStringList lines(0, 0);
  TmyString path = GetWorkingDefsFolder() + "Language.txt";
  bool fromFile = GetFileAttributesA(path.GetText()) != INVALID_FILE_ATTRIBUTES;
  if (fromFile) {
    // A file that cannot be read (an empty one too) leaves no lines, and
    // the English texts below fill the whole table.
    lines.LoadFromFile(TmyWString(path.GetText(), 0, -1));
  } else {
    SplitEnglishTexts(lines);
  }
  ParseLines(lines, gTextTable);
  if (!fromFile) return;

  // Ids beyond the file's highest one keep their English text; gaps below
  // it stay empty, as the translator left them.
  TmyWStringList englishLines(0, 0);
  SplitEnglishTexts(englishLines);
  TmyStringList english(0, 0);
  ParseLines(englishLines, english);
  while (english.GetCount() > gTextTable.GetCount())
    gTextTable.Add(*english.GetString(unsigned(gTextTable.GetCount())), -1);
}
