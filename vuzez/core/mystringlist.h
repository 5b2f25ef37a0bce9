// Owning string lists: TmyStringList (narrow, with a change event) and
// TmyWStringList (UTF-16). Both split text into lines, load and save text
// files (CR LF after every line, no byte-order mark), keep sorted lists and
// convert to and from comma-separated quoted text.
#pragma once

#include "myevent.h"
#include "mylist.h"
#include "mystring.h"
#include "mywstring.h"

class TmyStringList : public TmyList {
public:
  // Room for initialCount entries, never more than maxCount (0: no limit).
  TmyStringList(int initialCount, int maxCount);
  ~TmyStringList() override;

  // Inserts a copy at index (-1 or past the end appends); fires OnChange.
  virtual void Add(TmyString s, int index);
  // Removes and deletes the entry; fires OnChange. Past the end: nothing.
  int Delete(int index);
  // The list's own Remove: deletes the string (every removal, TmyList::Clear
  // included, goes through here); always null.
  void* Remove(unsigned index) override;

  // The stored string itself; past the end a shared empty string that
  // callers must never assign to.
  TmyString* GetString(unsigned index) const;
  int SetString(unsigned index, TmyString value);

  void Sort();
  void SortRange(int first, int last);
  // Replaces the contents by the file's lines; 1, or 0 when the file cannot
  // be opened, sized or mapped. An empty file is an empty list (1).
  int LoadFromFile(TmyString fileName);
  // Every entry followed by CR LF (with append, after the file's old
  // bytes); 1, or 0 when anything failed, the old file then as it was.
  int SaveToFile(TmyString fileName, bool append);
  // Appends the lines of a block (CR, LF and CR LF end lines; the block need
  // not be NUL-terminated); fires OnChange once.
  void AddText(const char* text, unsigned length);
  // Every entry followed by CR LF, cut after size characters, no NUL; with a
  // null buffer only counts. Returns the number of characters.
  int CopyText(char* buffer, unsigned size) const;
  int BinarySearch(const char* key, int length = -1, int first = -1, int last = -1) const;
  int AddSorted(TmyString s);
  TmyString GetCommaText() const;
  void SetCommaText(TmyString text);
  void RemoveDuplicates();

  // Fires after every change of the contents; the sender is the list.
  TmyEvent<void(TmyObject* sender)> OnChange;

private:
  void Changed() { OnChange.Invoke(this); }
  static TmyString sEmpty;
};

class TmyWStringList : public TmyList {
public:
  TmyWStringList(int initialCount, int maxCount);
  ~TmyWStringList() override;

  virtual void Add(TmyWString s, int index);
  int Delete(int index);
  void* Remove(unsigned index) override;

  TmyWString* GetString(unsigned index) const;
  int SetString(unsigned index, TmyWString value);

  void Sort();
  void SortRange(int first, int last);
  // Reads UTF-16 little-endian code units; a byte-order mark stays in the
  // first line.
  int LoadFromFile(TmyWString fileName);
  int SaveToFile(TmyWString fileName, bool append);
  // length in characters.
  void AddText(const wchar_t* text, unsigned length);
  int CopyText(wchar_t* buffer, unsigned size) const;
  int BinarySearch(const wchar_t* key, int length = -1, int first = -1, int last = -1) const;
  int AddSorted(TmyWString s);
  TmyWString GetCommaText() const;
  void SetCommaText(TmyWString text);
  void RemoveDuplicates();

private:
  static TmyWString sEmpty;
};
