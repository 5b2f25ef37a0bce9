// TmyStringList and TmyWStringList: the owning string lists of the class
// library. The two share one implementation over their character type; they
// differ in file names, the change event (narrow only) and binary search.
#include "mystringlist.h"
#include "myfile.h"
#include "mystaticorder.h"

#include <cstring>
#include <cwchar>
#include <type_traits>

namespace {

template <class C> struct Chars;
template <> struct Chars<char> {
  static int Compare(const char* a, const char* b) { return std::strcmp(a, b); }
  static unsigned Length(const char* s) { return unsigned(std::strlen(s)); }
};
template <> struct Chars<wchar_t> {
  static int Compare(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b); }
  static unsigned Length(const wchar_t* s) { return unsigned(std::wcslen(s)); }
};

// The operations common to both lists. L is the list, S its string, C the
// character; `changed` fires the list's event (nothing for the wide list).
template <class L, class S, class C>
struct Core {
  static S* At(const L* list, unsigned index) { return static_cast<S*>(list->GetItem(index)); }

  static void AppendLines(L* list, const C* text, unsigned length) {
    unsigned p = 0;
    while (p < length) {
      unsigned start = p;
      while (p < length && text[p] != 13 && text[p] != 10) ++p;
      unsigned end = p;
      if (p < length - 1 && text[p] == 13 && text[p + 1] == 10) ++p;
      ++p;
      S* line = new S(text + start, int(end - start));
      if (list->TmyList::Insert(line, unsigned(-1)) < 0) delete line;
    }
  }

  static int CopyText(const L* list, C* buffer, unsigned size) {
    int count = 0;
    unsigned room = size;
    for (int i = 0; i < list->GetCount(); ++i) {
      const S* s = At(list, unsigned(i));
      unsigned n = s->GetLength();
      if (room < n) {
        if (buffer) std::memcpy(buffer + count, s->GetText(), room * sizeof(C));
        return count + int(room);
      }
      if (buffer) std::memcpy(buffer + count, s->GetText(), n * sizeof(C));
      count += int(n);
      if (room == n) return count;
      if (buffer) buffer[count] = 13;
      ++count;
      if (room == n + 1) return count;
      if (buffer) buffer[count] = 10;
      ++count;
      room -= n + 2;
    }
    return count;
  }

  static void SortRange(L* list, int first, int last) {
    while (first < last) {
      int i = first, j = last;
      S pivot = *At(list, unsigned((first + last) / 2));
      do {
        while (Chars<C>::Compare(At(list, unsigned(i))->GetText(), pivot.GetText()) < 0) ++i;
        while (Chars<C>::Compare(At(list, unsigned(j))->GetText(), pivot.GetText()) > 0) --j;
        if (i <= j) {
          S t = *At(list, unsigned(i));
          *At(list, unsigned(i)) = *At(list, unsigned(j));
          *At(list, unsigned(j)) = t;
          ++i;
          --j;
        }
      } while (i <= j);
      if (first < j) SortRange(list, first, j);
      first = i;
    }
  }

  // Binary search with `compare(entry)` giving key <=> entry.
  template <class Cmp>
  static int Search(const L* list, int first, int last, Cmp compare) {
    int count = list->GetCount();
    if (count == 0) return -1;
    if (unsigned(first) >= unsigned(count)) first = 0;
    if (last < 0 || last >= count) last = count - 1;
    int low = first, high = last;
    while (low <= high) {
      int mid = (low + high) / 2;
      int c = compare(At(list, unsigned(mid)));
      if (c < 0)
        high = mid - 1;
      else if (c > 0)
        low = mid + 1;
      else
        return mid;
    }
    return -1;
  }

  template <class Changed>
  static int AddSorted(L* list, const S& s, Changed changed) {
    int low = 0, high = list->GetCount() - 1;
    while (low <= high) {
      int mid = (low + high) / 2;
      int c = Chars<C>::Compare(s.GetText(), At(list, unsigned(mid))->GetText());
      if (c == 0) {
        list->Add(s, mid);
        return mid;
      }
      if (c < 0)
        high = mid - 1;
      else
        low = mid + 1;
    }
    list->Add(s, low);
    changed();
    return low;
  }

  static S GetCommaText(const L* list) {
    S text;
    for (int i = 0; i < list->GetCount(); ++i) {
      if (i) text += C(',');
      text += At(list, unsigned(i))->Quoted(C('"'));
    }
    return text;
  }

  // Read where the items stand, from a position that only moves on: taking
  // each item off the front of the text would move the rest every time.
  // The rest is trimmed at both ends after every item, as a text that is cut
  // down would be: its end once trimmed stays where it is.
  static void SetCommaText(L* list, S text) {
    list->Clear(0);
    const C* t = text.GetText();
    unsigned p = 0, end = text.GetLength();
    auto blank = [t](unsigned i) { return unsigned(std::make_unsigned_t<C>(t[i])) <= 32; };
    auto trim = [&] {
      while (end > p && blank(end - 1)) --end;
      while (p < end && blank(p)) ++p;
    };
    while (p < end && blank(p)) ++p;
    while (p < end) {
      S item;
      if (t[p] == C('"')) {
        item = text.QuotedAt(C('"'), p, end, &p);
      } else {
        // No comma lies past the end: only blanks were cut from there.
        const int comma = text.FindChar(C(','), p);
        const unsigned stop = comma < 0 ? end : unsigned(comma);
        item = text.SubString(p, stop - p);
        p = stop;
      }
      list->Add(item, -1);
      trim();
      if (p < end && t[p] == C(',')) {
        ++p;
        trim();
        if (p == end) list->Add(S(), -1);
      }
      trim();
    }
  }

  static bool RemoveDuplicates(L* list) {
    bool any = false;
    if (list->GetCount() < 2) return false;
    for (int i = list->GetCount() - 1; i >= 1; --i) {
      if (*At(list, unsigned(i)) == *At(list, unsigned(i - 1))) {
        list->Delete(i);
        any = true;
      }
    }
    return any;
  }

  // Reads the whole file through a read-only mapping and appends its lines.
  template <class Open>
  static int Load(L* list, Open open) {
    list->Clear(0);
    HANDLE file = open();
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
      CloseHandle(file);
      return 0;
    }
    if (size == 0) {  // an empty file has no lines, and cannot be mapped
      CloseHandle(file);
      return 1;
    }
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
      CloseHandle(file);
      return 0;
    }
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
      CloseHandle(mapping);
      CloseHandle(file);
      return 0;
    }
    list->AddText(static_cast<const C*>(view), unsigned(size / sizeof(C)));
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
    return 1;
  }

  // Into a file beside the target that takes its place only when every
  // line was written (with append, after a copy of the old lines).
  template <class Name>
  static int Save(const L* list, const Name& fileName, bool append) {
    TmyFileReplacement file(fileName, append);
    static const C kLineEnd[2] = {13, 10};
    for (int i = 0; i < list->GetCount(); ++i) {
      const S* s = At(list, unsigned(i));
      if (!file.Write(s->GetText(), s->GetLength() * sizeof(C)) || !file.Write(kLineEnd, sizeof kLineEnd)) return 0;
    }
    return file.Commit() ? 1 : 0;
  }
};

using NarrowCore = Core<TmyStringList, TmyString, char>;
using WideCore = Core<TmyWStringList, TmyWString, wchar_t>;

}  // namespace

// --- TmyStringList -----------------------------------------------------------------

// Built early: lists may be read during the start-up of other globals.
TmyString TmyStringList::sEmpty __attribute__((init_priority(kStaticEmptyString)))(16);

TmyStringList::TmyStringList(int initialCount, int maxCount)
    : TmyList(unsigned(initialCount), unsigned(maxCount)) {
  RegisterTypeId(this, 82, "StringList");
}

// From the last entry: each removal from the front would move all the rest,
// and nobody is told of these removals.
TmyStringList::~TmyStringList() {
  OnChange.Reset();
  while (GetCount() > 0) Delete(GetCount() - 1);
}

void TmyStringList::Add(TmyString s, int index) {
  TmyString* copy = new TmyString(s);
  if (TmyList::Insert(copy, unsigned(index)) < 0) delete copy;
  Changed();
}

void* TmyStringList::Remove(unsigned index) {
  if (index >= unsigned(GetCount())) return nullptr;
  delete static_cast<TmyString*>(TmyList::Remove(index));
  Changed();
  return nullptr;
}

int TmyStringList::Delete(int index) {
  Remove(unsigned(index));
  return 0;
}

TmyString* TmyStringList::GetString(unsigned index) const {
  if (index >= unsigned(GetCount())) return &sEmpty;
  return static_cast<TmyString*>(GetItem(index));
}

int TmyStringList::SetString(unsigned index, TmyString value) {
  if (index >= unsigned(GetCount())) return 0;
  *static_cast<TmyString*>(GetItem(index)) = value;
  return 1;
}

void TmyStringList::Sort() {
  if (GetCount() < 2) return;
  SortRange(0, GetCount() - 1);
  Changed();
}

void TmyStringList::SortRange(int first, int last) { NarrowCore::SortRange(this, first, last); }

int TmyStringList::LoadFromFile(TmyString fileName) {
  return NarrowCore::Load(this, [&] {
    return CreateFileA(fileName.GetText(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  });
}

int TmyStringList::SaveToFile(TmyString fileName, bool append) { return NarrowCore::Save(this, fileName, append); }

void TmyStringList::AddText(const char* text, unsigned length) {
  NarrowCore::AppendLines(this, text, length);
  Changed();
}

int TmyStringList::CopyText(char* buffer, unsigned size) const { return NarrowCore::CopyText(this, buffer, size); }

int TmyStringList::BinarySearch(const char* key, int length, int first, int last) const {
  // The NUL takes part, so without a length the whole key must match.
  unsigned n = length == -1 ? unsigned(std::strlen(key)) + 1 : unsigned(length);
  return NarrowCore::Search(this, first, last, [&](const TmyString* entry) {
    unsigned m = entry->GetLength() + 1;
    return std::strncmp(key, entry->GetText(), n < m ? n : m);
  });
}

int TmyStringList::AddSorted(TmyString s) {
  return NarrowCore::AddSorted(this, s, [this] { Changed(); });
}

TmyString TmyStringList::GetCommaText() const { return NarrowCore::GetCommaText(this); }

void TmyStringList::SetCommaText(TmyString text) {
  NarrowCore::SetCommaText(this, text);
  Changed();
}

void TmyStringList::RemoveDuplicates() {
  if (NarrowCore::RemoveDuplicates(this)) Changed();
}

// --- TmyWStringList --------------------------------------------------------------------

TmyWString TmyWStringList::sEmpty __attribute__((init_priority(kStaticEmptyWString)))(16);

TmyWStringList::TmyWStringList(int initialCount, int maxCount)
    : TmyList(unsigned(initialCount), unsigned(maxCount)) {
  RegisterTypeId(this, 82, "StringList");
}

TmyWStringList::~TmyWStringList() {
  while (GetCount() > 0) Delete(GetCount() - 1);
}

void TmyWStringList::Add(TmyWString s, int index) {
  TmyWString* copy = new TmyWString(s);
  if (TmyList::Insert(copy, unsigned(index)) < 0) delete copy;
}

void* TmyWStringList::Remove(unsigned index) {
  if (index >= unsigned(GetCount())) return nullptr;
  delete static_cast<TmyWString*>(TmyList::Remove(index));
  return nullptr;
}

int TmyWStringList::Delete(int index) {
  Remove(unsigned(index));
  return 0;
}

TmyWString* TmyWStringList::GetString(unsigned index) const {
  if (index >= unsigned(GetCount())) return &sEmpty;
  return static_cast<TmyWString*>(GetItem(index));
}

int TmyWStringList::SetString(unsigned index, TmyWString value) {
  if (index >= unsigned(GetCount())) return 0;
  *static_cast<TmyWString*>(GetItem(index)) = value;
  return 1;
}

void TmyWStringList::Sort() {
  if (GetCount() < 2) return;
  SortRange(0, GetCount() - 1);
}

void TmyWStringList::SortRange(int first, int last) { WideCore::SortRange(this, first, last); }

int TmyWStringList::LoadFromFile(TmyWString fileName) {
  return WideCore::Load(this, [&] {
    return CreateFileW(fileName.GetText(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  });
}

int TmyWStringList::SaveToFile(TmyWString fileName, bool append) { return WideCore::Save(this, fileName, append); }

void TmyWStringList::AddText(const wchar_t* text, unsigned length) { WideCore::AppendLines(this, text, length); }

int TmyWStringList::CopyText(wchar_t* buffer, unsigned size) const {
  return WideCore::CopyText(this, buffer, size);
}

int TmyWStringList::BinarySearch(const wchar_t* key, int length, int first, int last) const {
  // Without a length, an entry matches when one text is a prefix of the other.
  unsigned n = length == -1 ? unsigned(std::wcslen(key)) : unsigned(length);
  return WideCore::Search(this, first, last, [&](const TmyWString* entry) {
    unsigned m = entry->GetLength();
    return std::wcsncmp(key, entry->GetText(), n < m ? n : m);
  });
}

int TmyWStringList::AddSorted(TmyWString s) { return WideCore::AddSorted(this, s, [] {}); }

TmyWString TmyWStringList::GetCommaText() const { return WideCore::GetCommaText(this); }

void TmyWStringList::SetCommaText(TmyWString text) { WideCore::SetCommaText(this, text); }

void TmyWStringList::RemoveDuplicates() { WideCore::RemoveDuplicates(this); }
