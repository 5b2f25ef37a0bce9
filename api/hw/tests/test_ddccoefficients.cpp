// The committed coefficient sets of the DDC engines are what the generator
// writes today: the design runs again here and its text is compared with
// the data file, so a change to the FIR design, the limits or the tables
// cannot leave the two apart.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>

#include "ddccoefdesign.h"

namespace {

std::string ReadFile(const char* path) {
  std::string text;
  FILE* f = fopen(path, "rb");
  if (!f) return text;
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  fclose(f);
  return text;
}

TEST(DDCCoefficients, TheCommittedFileIsWhatTheGeneratorWrites) {
  // The generator writes through a text-mode output, so the file has CR LF
  // line ends; only the text counts.
  std::string committed = ReadFile(HALVEX_COEFFICIENT_FILE);
  std::erase(committed, '\r');
  ASSERT_FALSE(committed.empty()) << HALVEX_COEFFICIENT_FILE;
  bool ok = false;
  const std::string generated = halvex::ddcgen::CoefficientFile(&ok, nullptr);
  EXPECT_TRUE(ok) << "a row has no design within the limits";
  // The first differing line, rather than two files of 780 lines.
  size_t at = 0;
  while (at < committed.size() && at < generated.size() && committed[at] == generated[at]) ++at;
  const size_t line = std::count(committed.begin(), committed.begin() + at, '\n') + 1;
  EXPECT_EQ(at, committed.size()) << "line " << line << " differs; regenerate with ddccoefgen";
  EXPECT_EQ(generated.size(), committed.size());
}

}  // namespace
