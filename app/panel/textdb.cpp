// Band table and broadcast schedules: see textdb.h.
#include "textdb.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// A schedule larger than this is not a schedule; it is refused rather than
// allocated (both are read at every start).
constexpr uint64_t kMaxScheduleBytes = 512u << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number of MHz ("7.2", "14") as Hz, rounded; text that does not
// start with a number gives 0, and a number beyond 32 bits gives the top.
uint32_t MegahertzToHz(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  double value = 0;
  bool digits = false;
  for (; i < text.size() && IsDigit(text[i]); ++i, digits = true) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && IsDigit(text[i]); ++i, scale /= 10, digits = true) value += (text[i] - '0') * scale;
  }
  if (!digits) return 0;
  const double hz = value * 1000000.0 + 0.5;
  return hz >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(hz);
}

// The whole kHz of the digits at p (stopping at the first other character or
// at end) in Hz, saturated at the largest 32-bit frequency.
int32_t KilohertzToHz(const char* p, const char* end) {
  constexpr int64_t kTop = std::numeric_limits<int32_t>::max();
  int64_t khz = 0;
  for (; p < end && IsDigit(*p); ++p) {
    khz = khz * 10 + (*p - '0');
    if (khz * 1000 > kTop) return static_cast<int32_t>(kTop);
  }
  return static_cast<int32_t>(khz * 1000);
}

// A field of `width` columns at p with its trailing blanks removed (or, when
// `controls`, every trailing character up to code 32).
TmyDB_Text Field(const char* p, uint32_t width, bool controls) {
  while (width > 0) {
    const unsigned char c = static_cast<unsigned char>(p[width - 1]);
    if (controls ? c > 32 : !IsBlank(static_cast<char>(c))) break;
    --width;
  }
  return {p, width};
}

// The text from `start` to the last non-blank character of columns
// [first, last] counted from `origin`; empty when there is none at or after
// `start`.
TmyDB_Text TextUpTo(const char* origin, const char* start, uint32_t last) {
  const ptrdiff_t from = start - origin;
  ptrdiff_t stop = last;
  while (stop >= from && IsBlank(origin[stop])) --stop;
  return {start, stop >= from ? static_cast<uint32_t>(stop - from + 1) : 0u};
}

// The byte after the next line feed at or after p, or end.
const char* NextLine(const char* p, const char* end) {
  const void* lf = p < end ? memchr(p, '\n', static_cast<size_t>(end - p)) : nullptr;
  return lf ? static_cast<const char*>(lf) + 1 : end;
}

const char* FirstDigit(const char* p, const char* end) {
  while (p < end && !IsDigit(*p)) ++p;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// Band table

void ParseBands(std::string_view text, TmyTypeList<Band>* bands) {
  size_t pos = 0;
  for (int index = 0; pos < text.size(); ++index) {
    size_t stop = pos;
    while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
    const std::string_view line = text.substr(pos, stop - pos);
    pos = stop;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n' && (pos == stop || text[pos - 1] == '\r')) ++pos;
    if (index == 0) continue;  // the heading
    auto* band = new Band;
    const size_t first = line.find(',');
    const size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    band->start = MegahertzToHz(line.substr(0, first));
    band->end = first == std::string_view::npos ? band->start : MegahertzToHz(line.substr(first + 1, second - first - 1));
    const std::string_view name = second == std::string_view::npos ? line : line.substr(second + 1);
    band->name = TmyString(name.data(), static_cast<int>(name.size()));
    if (bands->Insert(band, ~0u) < 0) delete band;
  }
}

bool LoadBands(const char* path, TmyTypeList<Band>* bands) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool read = GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) <= kMaxScheduleBytes;
  if (read && size.QuadPart > 0) {
    char* text = static_cast<char*>(malloc(static_cast<size_t>(size.QuadPart)));
    DWORD got = 0;
    read = text && ReadFile(file, text, static_cast<DWORD>(size.QuadPart), &got, nullptr);
    // A short read keeps the lines that were read.
    if (read) ParseBands(std::string_view(text, got), bands);
    free(text);
  }
  CloseHandle(file);
  return read;
}

int FindBand(const TmyTypeList<Band>& bands, uint32_t f, int first, int last) {
  while (first <= last) {
    const int middle = first + (last - first) / 2;
    const Band* band = bands.Get(static_cast<unsigned>(middle));
    if (!band) return -1;
    if (f > band->end) first = middle + 1;
    else if (f < band->start) last = middle - 1;
    else return middle;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Schedules

TmyDB::~TmyDB() { free(buffer); }

void TmyDB::SetText(std::string_view text) {
  free(buffer);
  buffer = static_cast<char*>(malloc(text.size() + 1));
  size = 0;
  if (!buffer) return;
  memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  size = static_cast<uint32_t>(text.size());
}

bool TmyDB::Load(const char* path) {
  free(buffer);
  buffer = nullptr;
  size = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length{};
  bool ok = GetFileSizeEx(file, &length) && static_cast<uint64_t>(length.QuadPart) <= kMaxScheduleBytes;
  if (ok) {
    buffer = static_cast<char*>(malloc(static_cast<size_t>(length.QuadPart) + 1));
    DWORD got = 0;
    ok = buffer && ReadFile(file, buffer, static_cast<DWORD>(length.QuadPart), &got, nullptr) &&
         got == static_cast<DWORD>(length.QuadPart);
    if (ok) {
      buffer[got] = 0;
      size = got;
    } else {
      free(buffer);
      buffer = nullptr;
    }
  }
  CloseHandle(file);
  return ok;
}

void TmyDB::AddItem(TmyDB_Item* item) {
  if (const TmyDB_Item* last = items.Get(static_cast<unsigned>(items.GetCount() - 1))) {
    if (last->frequency == item->frequency && last->columnA.View() == item->columnA.View() &&
        last->columnB.View() == item->columnB.View()) {
      delete item;
      return;
    }
  }
  if (items.Insert(item, ~0u) < 0) delete item;
}

void TmyDB::Lookup(int frequency, int halfWidth, TmyList* out) const {
  out->Clear();
  const int64_t low = static_cast<int64_t>(frequency) - halfWidth;
  const int64_t high = static_cast<int64_t>(frequency) + halfWidth;
  int lo = 0, hi = items.GetCount() - 1, hit = -1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int64_t at = items.Get(static_cast<unsigned>(mid))->frequency;
    if (high < at) hi = mid - 1;
    else if (at < low) lo = mid + 1;
    else {
      hit = mid;
      break;
    }
  }
  if (hit < 0) return;
  for (int i = hit; i >= 0 && items.Get(static_cast<unsigned>(i))->frequency >= low; --i)
    out->Insert(items.Get(static_cast<unsigned>(i)), 0);
  for (int i = hit + 1; i < items.GetCount() && items.Get(static_cast<unsigned>(i))->frequency <= high; ++i)
    out->Insert(items.Get(static_cast<unsigned>(i)), ~0u);
}

// EiBi: two separator lines of equals signs end the heading; the columns of
// a record count from the first digit of its frequency.
void TmyDB::ParseEiBiBuffer() {
  if (!buffer) return;
  const char* const end = buffer + size;
  const char* p = buffer;
  // A separator line is long, so testing every 20th byte finds it.
  auto separator = [&]() {
    for (; p + 4 <= end; p += 20)
      if (memcmp(p, "====", 4) == 0) {
        p = NextLine(p, end);
        return true;
      }
    p = end;
    return false;
  };
  if (!separator() || !separator()) return;
  while (p < end && *p == '\n') ++p;
  constexpr ptrdiff_t kRecord = 67;  // columns 0 to 66
  for (const char* line = p; end - line > 60;) {
    const char* d = FirstDigit(line, end);
    if (end - d < kRecord) break;  // the record's columns would reach past the file
    auto* item = new TmyDB_Item;
    item->line = line;
    item->frequencyText = TextUpTo(d, d, 13);
    item->frequency = KilohertzToHz(d, end);
    item->columnA = Field(d + 30, 4, false);
    item->columnB = Field(d + 34, 25, false);
    item->columnC = Field(d + 63, 4, true);
    AddItem(item);
    line = NextLine(d + 66, end);
  }
}

// HFCC: comment lines beginning with ";" head the file; the columns of a
// record count from the start of its line.
void TmyDB::ParseHFCCBuffer() {
  if (!buffer) return;
  const char* const end = buffer + size;
  const char* line = buffer;
  while (line < end && *line == ';') line = NextLine(line, end);
  while (end - line > 122) {
    const char* d = FirstDigit(line, end);
    if (d == end) break;
    auto* item = new TmyDB_Item;
    item->line = line;
    item->frequencyText = TextUpTo(line, d, 5);
    item->frequency = KilohertzToHz(d, end);
    item->columnA = Field(line + 113, 4, false);
    item->columnB = Field(line + 117, 4, false);
    item->columnC = Field(line + 56, 4, true);
    AddItem(item);
    line = NextLine(line + 120, end);
  }
}

TmyDB* TmyDB::ParseEiBi(const char* path) {
  auto* db = new TmyDB;
  if (db->Load(path)) db->ParseEiBiBuffer();
  return db;
}

TmyDB* TmyDB::ParseHFCC(const char* path) {
  auto* db = new TmyDB;
  if (db->Load(path)) db->ParseHFCCBuffer();
  return db;
}

TmyDB* TmyDB::ParseEiBiText(std::string_view text) {
  auto* db = new TmyDB;
  db->SetText(text);
  db->ParseEiBiBuffer();
  return db;
}

TmyDB* TmyDB::ParseHFCCText(std::string_view text) {
  auto* db = new TmyDB;
  db->SetText(text);
  db->ParseHFCCBuffer();
  return db;
}
