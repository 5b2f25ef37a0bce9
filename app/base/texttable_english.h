// The built-in English text table as the program carries it: UTF-16 text in
// the language file's line format, in eight blocks read one after another.
// The arrays are generated at build time from the files in texttable/.
#pragma once

struct TEnglishTextBlock {
  const wchar_t* text;
  unsigned length;  // 16-bit units, no terminator counted
};

constexpr int kEnglishTextBlockCount = 10;
extern const TEnglishTextBlock kEnglishTextBlocks[kEnglishTextBlockCount];
