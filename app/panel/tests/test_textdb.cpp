// The band table and the two broadcast-schedule formats as the panel reads
// them, on small fixtures of our own in the schedules' column layouts: the
// fields of a record, headings, consecutive duplicates, the frequency
// look-up, and damaged files that must end the parse inside the buffer.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "textdb.h"

namespace {

// A line of `width` blanks with the texts at their columns.
std::string Columns(std::initializer_list<std::pair<int, std::string>> fields, size_t width) {
  std::string line(width, ' ');
  for (const auto& [column, text] : fields) line.replace(static_cast<size_t>(column), text.size(), text);
  return line;
}

// An EiBi record: columns count from the frequency's first digit, which may
// follow blanks.
std::string EiBi(const std::string& khz, const std::string& a, const std::string& b, const std::string& c,
                 int lead = 0) {
  return std::string(static_cast<size_t>(lead), ' ') + Columns({{0, khz}, {30, a}, {34, b}, {63, c}}, 67) + "\n";
}

const char kEiBiHeading[] =
    "Broadcast schedule fixture\n"
    "=============================================================================\n"
    "kHz:75      Time(UTC):93  Days:59  ITU:49 Station:201 Lng:49\n"
    "=============================================================================\n"
    "\n";

// An HFCC record: columns count from the line's start.
std::string HFCC(const std::string& khz, const std::string& a, const std::string& b, const std::string& c) {
  return Columns({{0, khz}, {56, c}, {113, a}, {117, b}}, 125) + "\n";
}

std::string TempPath(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

struct Bands {
  TmyTypeList<Band> list;
  explicit Bands(const std::string& text) { ParseBands(text, &list); }
  const Band& operator[](unsigned i) const { return *list.Get(i); }
};

std::vector<int32_t> Frequencies(const TmyList& list) {
  std::vector<int32_t> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(static_cast<TmyDB_Item*>(list.GetItem(i))->frequency);
  return out;
}

// Every field of every item lies inside the database's own text.
void ExpectFieldsInside(const TmyDB& db) {
  const std::string_view text = db.GetText();
  for (int i = 0; i < db.GetCount(); ++i) {
    const TmyDB_Item* item = db.GetItem(static_cast<unsigned>(i));
    for (const TmyDB_Text* field : {&item->frequencyText, &item->columnA, &item->columnB, &item->columnC}) {
      if (field->length == 0) continue;
      ASSERT_GE(field->text, text.data());
      ASSERT_LE(field->text + field->length, text.data() + text.size());
    }
  }
}

}  // namespace

TEST(BandTable, LinesGiveBandsInFileOrder) {
  Bands bands(
      "Start,End,Name\r\n"
      "7.0,7.2,40 m\r\n"
      "14.0,14.35,20 m, amateur\n"  // commas after the second belong to the name
      "3.5,3.8\r"                   // one comma: the name is the whole line
      "9.5\n"                       // none: start and end from the whole line
      "\n"                          // an empty line: 0 to 0, no name
      "abc,21.45,x\n");             // a start that is no number
  ASSERT_EQ(bands.list.GetCount(), 6);
  struct Want {
    uint32_t start, end;
    const char* name;
  } want[] = {{7000000, 7200000, "40 m"}, {14000000, 14350000, "20 m, amateur"}, {3500000, 3800000, "3.5,3.8"},
              {9500000, 9500000, "9.5"},   {0, 0, ""},                             {0, 21450000, "x"}};
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ(bands[i].start, want[i].start) << i;
    EXPECT_EQ(bands[i].end, want[i].end) << i;
    EXPECT_EQ(bands[i].name, want[i].name) << i;
  }
  EXPECT_EQ(Bands("Start,End,Name\n").list.GetCount(), 0) << "the heading alone";
  EXPECT_EQ(Bands("").list.GetCount(), 0);
  EXPECT_EQ(Bands("h\n99999,1e3,big\n")[0].start, 0xFFFFFFFFu) << "beyond 32 bits saturates";
}

TEST(BandTable, LoadsTheShippedFormatAndFindsBandsByHalving) {
  const std::string path = TempPath("hx-bands.csv");
  std::ofstream(path, std::ios::binary) << "Start (MHz),End (MHz),Name\n2.3,2.495,120 m\n3.2,3.4,90 m\n"
                                           "3.9,4.0,75 m\n4.75,5.06,60 m\n5.9,6.2,49 m\n";
  TmyTypeList<Band> bands;
  ASSERT_TRUE(LoadBands(path.c_str(), &bands));
  DeleteFileA(path.c_str());
  ASSERT_EQ(bands.GetCount(), 5);
  const int last = bands.GetCount() - 1;
  struct Case {
    uint32_t f;
    int band;
  } cases[] = {{2300000, 0}, {2495000, 0}, {2495001, -1}, {3300000, 1}, {3999999, 2},
               {5060000, 3}, {5900000, 4}, {6200000, 4},  {6200001, -1}, {100, -1}};
  for (const Case& c : cases) EXPECT_EQ(FindBand(bands, c.f, 0, last), c.band) << c.f;
  EXPECT_EQ(FindBand(bands, 3300000, 2, 1), -1) << "an empty range";
  EXPECT_EQ(FindBand(bands, 3300000, 1, 1), 1) << "a one-band range is tested like any other";
  TmyTypeList<Band> none;
  EXPECT_FALSE(LoadBands(TempPath("hx-no-such-bands.csv").c_str(), &none));
  EXPECT_EQ(none.GetCount(), 0);
}

TEST(BandTable, TheShippedTableIsAscendingWithoutOverlaps) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string defs(path);
  defs = defs.substr(0, defs.rfind('\\') + 1) + "Defs\\Bands.csv";  // built beside the program
  TmyTypeList<Band> bands;
  ASSERT_TRUE(LoadBands(defs.c_str(), &bands)) << defs;
  ASSERT_GT(bands.GetCount(), 20);
  for (unsigned i = 0; i < static_cast<unsigned>(bands.GetCount()); ++i) {
    EXPECT_LT(bands.Get(i)->start, bands.Get(i)->end) << i;
    EXPECT_GT(bands.Get(i)->name.GetLength(), 0u) << i;
    if (i > 0) {
      EXPECT_LT(bands.Get(i - 1)->end, bands.Get(i)->start) << i;
    }
    EXPECT_EQ(FindBand(bands, bands.Get(i)->start / 2 + bands.Get(i)->end / 2, 0, bands.GetCount() - 1),
              static_cast<int>(i));
  }
}

TEST(EiBiSchedule, RecordsGiveTheirColumns) {
  std::string text = kEiBiHeading;
  text += EiBi("6055.5", "0000", "Radio Fixture One", "E");
  text += EiBi("6070", "1200", std::string(25, 'B'), "F", 3);  // a full station column and leading blanks
  text += EiBi("6080", "ABCD", "Next Field Intact", "G\r");
  text += std::string(70, ' ') + "\n";  // padding, so the records above are all more than 60 bytes from the end
  std::unique_ptr<TmyDB> db(TmyDB::ParseEiBiText(text));
  ASSERT_EQ(db->GetCount(), 3);
  const TmyDB_Item* one = db->GetItem(0);
  EXPECT_EQ(one->frequency, 6055000) << "a fraction is dropped";
  EXPECT_EQ(one->frequencyText.View(), "6055.5");
  EXPECT_EQ(one->columnA.View(), "0000");
  EXPECT_EQ(one->columnB.View(), "Radio Fixture One");
  EXPECT_EQ(one->columnC.View(), "E");
  EXPECT_EQ(one->stamp, 0u);
  EXPECT_EQ(one->line, db->GetText().data() + sizeof kEiBiHeading - 1);
  const TmyDB_Item* two = db->GetItem(1);
  EXPECT_EQ(two->frequency, 6070000);
  EXPECT_EQ(two->columnA.View(), "1200") << "a field filling its columns";
  EXPECT_EQ(two->columnB.View(), std::string(25, 'B')) << "keeps the next field's first letter";
  EXPECT_EQ(db->GetItem(2)->columnA.View(), "ABCD");
  EXPECT_EQ(db->GetItem(2)->columnC.View(), "G") << "control characters trimmed";
  EXPECT_EQ(db->GetText(), text) << "the file's bytes are never overwritten";
}

TEST(EiBiSchedule, DamagedFilesEndTheParseInsideTheBuffer) {
  const std::string record = EiBi("7300", "0100", "Station", "E");
  struct Case {
    const char* what;
    std::string text;
    int items;
  } cases[] = {
      {"no second separator", std::string("====================\n") + record + record + record, 0},
      {"no separator", record + record + record, 0},
      // The last record starts 61 bytes before the end, but its first digit
      // comes after 30 blanks: its columns would reach past the file.
      {"a record cut short", kEiBiHeading + record + std::string(30, ' ') + "7310" + std::string(27, ' '), 1},
      {"no digit before the end", kEiBiHeading + record + std::string(80, ' '), 1},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TmyDB> db(TmyDB::ParseEiBiText(c.text));
    EXPECT_EQ(db->GetCount(), c.items) << c.what;
    ExpectFieldsInside(*db);
  }
}

TEST(HFCCSchedule, RecordsDuplicatesAndHeading) {
  std::string text = ";HFCC fixture heading\n;second line\n";
  text += HFCC("5905", "ABCD", "EFGH", "ENG");  // fields filling their columns, back to back
  text += HFCC("5905", "ABCD", "EFGH", "FRA");  // a consecutive duplicate: columnC does not count
  text += HFCC("5910", "XY", "Z", "GER\t");
  text += HFCC("5905", "ABCD", "EFGH", "ENG");  // the same again after another line: kept
  text += HFCC("9999999999", "S", "T", "U");    // an unbounded frequency saturates
  text += std::string(130, ' ') + "\n";
  std::unique_ptr<TmyDB> db(TmyDB::ParseHFCCText(text));
  ASSERT_EQ(db->GetCount(), 4);
  const TmyDB_Item* first = db->GetItem(0);
  EXPECT_EQ(first->frequency, 5905000);
  EXPECT_EQ(first->frequencyText.View(), "5905");
  EXPECT_EQ(first->columnA.View(), "ABCD");
  EXPECT_EQ(first->columnB.View(), "EFGH") << "the field after a full one keeps its first letter";
  EXPECT_EQ(first->columnC.View(), "ENG");
  EXPECT_EQ(db->GetItem(1)->columnC.View(), "GER");
  EXPECT_EQ(db->GetItem(1)->columnB.View(), "Z");
  EXPECT_EQ(db->GetItem(2)->frequency, 5905000);
  EXPECT_EQ(db->GetItem(3)->frequency, std::numeric_limits<int32_t>::max());
  ExpectFieldsInside(*db);
}

TEST(ScheduleLookup, ReturnsTheItemsWithinTheWidthInOrder) {
  std::string text;
  for (const char* khz : {"9480", "9494", "9495", "9500", "9500", "9505", "9506", "9600"})
    text += HFCC(khz, "A", std::string("S") + khz, "");
  text += HFCC("9999999999", "A", "top", "");  // saturated to the largest frequency
  text += std::string(130, ' ') + "\n";
  std::unique_ptr<TmyDB> db(TmyDB::ParseHFCCText(text));
  ASSERT_EQ(db->GetCount(), 8) << "the second 9500 line repeats the first";
  TmyList out;
  db->Lookup(9500000, 5000, &out);
  EXPECT_EQ(Frequencies(out), (std::vector<int32_t>{9495000, 9500000, 9505000}));
  db->Lookup(9480000, 0, &out);
  EXPECT_EQ(Frequencies(out), (std::vector<int32_t>{9480000})) << "the list is emptied first";
  db->Lookup(9550000, 1000, &out);
  EXPECT_TRUE(Frequencies(out).empty()) << "between items";
  db->Lookup(std::numeric_limits<int>::max(), 1000, &out);
  EXPECT_EQ(Frequencies(out), (std::vector<int32_t>{std::numeric_limits<int32_t>::max()})) << "no wrap at the top";
  db->Lookup(0, std::numeric_limits<int>::max(), &out);
  EXPECT_EQ(out.GetCount(), 8);
  TmyDB empty;
  empty.Lookup(9500000, 5000, &out);
  EXPECT_EQ(out.GetCount(), 0);
}

TEST(ScheduleFiles, AreReadWholeAndMissingFilesGiveEmptyDatabases) {
  const std::string path = TempPath("hx-eibi.txt");
  std::string text = kEiBiHeading + EiBi("11700", "0300", "Fixture Radio", "E") + std::string(70, ' ') + "\n";
  std::ofstream(path, std::ios::binary) << text;
  std::unique_ptr<TmyDB> db(TmyDB::ParseEiBi(path.c_str()));
  EXPECT_EQ(db->GetCount(), 1);
  EXPECT_EQ(db->GetText(), text);
  DeleteFileA(path.c_str());
  std::unique_ptr<TmyDB> missing(TmyDB::ParseHFCC(TempPath("hx-no-such-hfcc.txt").c_str()));
  EXPECT_EQ(missing->GetCount(), 0);
}

// Both parsers and the band reader over mutated fixtures: whatever the bytes,
// no crash and every field inside the buffer.
TEST(ScheduleFuzz, MutatedFilesStayInsideTheirBuffers) {
  std::string eibi = kEiBiHeading, hfcc = ";h\n", bands = "Start,End,Name\n";
  for (int i = 0; i < 6; ++i) {
    eibi += EiBi(std::to_string(5900 + i * 5), "0000", "Station " + std::to_string(i), "E", i % 3);
    hfcc += HFCC(std::to_string(5900 + i * 5), "A", "B" + std::to_string(i), "ENG");
    bands += std::to_string(i) + ".1," + std::to_string(i) + ".9,band " + std::to_string(i) + "\n";
  }
  std::mt19937 random(20261228);
  const char alphabet[] = "=;\n\r 0123456789.,\t\x01";
  for (int round = 0; round < 3000; ++round) {
    for (std::string* seed : {&eibi, &hfcc, &bands}) {
      std::string text = *seed;
      const int edits = 1 + static_cast<int>(random() % 8);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = random() % text.size();
        switch (random() % 3) {
          case 0: text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
          case 1: text.erase(at, 1 + random() % 40); break;
          default: text.resize(at); break;
        }
      }
      if (seed == &bands) {
        TmyTypeList<Band> list;
        ParseBands(text, &list);
        continue;
      }
      std::unique_ptr<TmyDB> db(seed == &eibi ? TmyDB::ParseEiBiText(text) : TmyDB::ParseHFCCText(text));
      ExpectFieldsInside(*db);
      if (HasFatalFailure()) return;
    }
  }
}
