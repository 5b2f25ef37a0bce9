// The panel's frequency look-ups: the band table ("Bands.csv") that names the
// band of the tuned frequency, and the broadcast schedules in the fixed-column
// text formats of EiBi ("eibi.txt") and HFCC ("hfcc.txt") that list the
// stations near it.
//
// A schedule is read with one read into one buffer and parsed in place: its
// items keep start and length of each field inside that buffer, so nothing is
// copied and no byte of the file is overwritten (a field that fills its
// columns stays intact, and so does the field after it).
#pragma once

#include <cstdint>
#include <string_view>

#include "mylist.h"
#include "mystring.h"

// One row of the band table.
struct Band {
  uint32_t start = 0;  // lower edge, Hz
  uint32_t end = 0;    // upper edge, Hz
  TmyString name;      // as written in the file
};

// Appends the bands of a "Bands.csv" file in file order (line 0 is its
// heading). A file that cannot be opened appends nothing; false then.
bool LoadBands(const char* path, TmyTypeList<Band>* bands);
// Appends the bands of the file's text (for the file above and for tests).
void ParseBands(std::string_view text, TmyTypeList<Band>* bands);
// Index of the band in bands[first..last] that holds f (both edges belong to
// the band), by halving the range: the table is ascending and without
// overlaps. -1 for an empty range or a frequency between bands.
int FindBand(const TmyTypeList<Band>& bands, uint32_t f, int first, int last);

// A field of a schedule line: its bytes in the database's buffer.
struct TmyDB_Text {
  const char* text = "";
  uint32_t length = 0;
  std::string_view View() const { return {text, length}; }
  TmyString String() const { return TmyString(text, static_cast<int>(length)); }
};

// One schedule line.
struct TmyDB_Item {
  const char* line = nullptr;  // start of the source line
  int32_t frequency = 0;       // Hz: the whole kHz of frequencyText times 1000
  TmyDB_Text frequencyText;    // first column of the station list
  TmyDB_Text columnA;          // second column
  TmyDB_Text columnB;          // third column
  TmyDB_Text columnC;          // kept with the item, not shown
  uint32_t stamp = 0;          // 0 when parsed; the station list's refresh tick
};

// One broadcast-schedule database. Its items are in file order, which the
// published schedules keep ascending in frequency.
class TmyDB {
public:
  TmyDB() = default;
  ~TmyDB();
  TmyDB(const TmyDB&) = delete;
  TmyDB& operator=(const TmyDB&) = delete;

  // A database filled from a file of that format; empty when the file is
  // missing or unreadable, or its layout ends the parse early.
  static TmyDB* ParseEiBi(const char* path);
  static TmyDB* ParseHFCC(const char* path);
  // The same from text already in memory (copied into the buffer).
  static TmyDB* ParseEiBiText(std::string_view text);
  static TmyDB* ParseHFCCText(std::string_view text);

  // Reads the whole file into the buffer; false (buffer empty) when it does
  // not open or cannot be read whole.
  bool Load(const char* path);
  // Appends the item, or deletes it when it repeats the last item's
  // frequency, columnA and columnB. Ownership passes either way.
  void AddItem(TmyDB_Item* item);
  // Fills `out` (not owning; emptied first) with every item whose frequency
  // lies in [frequency - halfWidth, frequency + halfWidth], ascending.
  void Lookup(int frequency, int halfWidth, TmyList* out) const;

  int GetCount() const { return items.GetCount(); }
  std::string_view GetText() const { return {buffer ? buffer : "", size}; }
  TmyDB_Item* GetItem(unsigned index) const { return items.Get(index); }

private:
  void SetText(std::string_view text);
  void ParseEiBiBuffer();
  void ParseHFCCBuffer();

  char* buffer = nullptr;  // the file's bytes and one terminating zero
  uint32_t size = 0;       // bytes of the file
  TmyTypeList<TmyDB_Item> items;
};
