// The program's static objects: built in their fixed order before main and
// destroyed in reverse at exit (seen by probe objects placed between the
// steps), the colour schemes at start, the host link, and the plug-in host
// and recorder lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "k418hostlink.h"
#include "kvpserver.h"
#include "myapplication.h"
#include "mycomponent.h"
#include "mymodalwindows.h"
#include "mystaticorder.h"
#include "mystyles.h"
#include "texttable.h"
#include "recorders.h"

static_assert(kStaticDefaultStyles < kStaticCurrentStyles && kStaticCurrentStyles < kStaticTextTable &&
              kStaticTextTable < kStaticRecorders && kStaticRecorders < kStaticHostLink &&
              kStaticHostLink < kStaticTraceClock && kStaticTraceClock < kStaticModalDisable &&
              kStaticModalDisable < kStaticModalWindows && kStaticModalWindows < kStaticComponentInvalidate &&
              kStaticComponentInvalidate < kStaticEmptyWString && kStaticEmptyWString < kStaticEmptyString &&
              kStaticEmptyString < kStaticApplication && kStaticApplication < kStaticPluginHosts);

namespace {

// Plain static storage: the probes write to it before any constructor runs.
char gTrace[128];
unsigned gTraceLength;

void Put(char c) {
  if (gTraceLength + 1 < sizeof gTrace) gTrace[gTraceLength++] = c;
}

// Notes at construction and at destruction which colour schemes exist (their
// entries are null in static storage before and after their lifetime).
struct Probe {
  explicit Probe(char tag) : tag(tag) { Note('+'); }
  ~Probe() {
    Note('-');
    // After gtest: a wrong exit order ends the program with a failure code.
    if (tag == 'a' && std::string(gTrace).find("-b11 -a10") == std::string::npos) {
      std::fprintf(stderr, "exit order wrong: %s\n", gTrace);
      std::_Exit(3);
    }
  }
  void Note(char sign) {
    Put(sign);
    Put(tag);
    Put(gDefaultStyles.Get(0) ? '1' : '0');
    Put(gCurrentStyles.Get(0) ? '1' : '0');
    Put(' ');
  }
  char tag;
};

// Between the default and the current scheme, and after the plug-in hosts.
Probe gProbeA __attribute__((init_priority(kStaticDefaultStyles + 5)))('a');
Probe gProbeB __attribute__((init_priority(kStaticPluginHosts + 5)))('b');

// The sixty style blocks of both schemes as they stand when the exit reaches
// the current scheme, and which of them the exit has freed since: the global
// deallocation functions below mark them.
constexpr int kBlocks = 2 * TmyStyleScheme::kCount;
const void* gBlocks[kBlocks];
bool gBlockFreed[kBlocks];
bool gWatchFrees;

void NoteFree(void* p) {
  if (!gWatchFrees || !p) return;
  for (int i = 0; i < kBlocks; ++i) gBlockFreed[i] |= gBlocks[i] == p;
}

// Destroyed just before the current scheme: starts watching.
struct BlockWatch {
  ~BlockWatch() {
    for (int i = 0; i < TmyStyleScheme::kCount; ++i) {
      gBlocks[i] = gCurrentStyles.Get(i)->GetBlock();
      gBlocks[TmyStyleScheme::kCount + i] = gDefaultStyles.Get(i)->GetBlock();
    }
    gWatchFrees = true;
  }
};
// Destroyed after the default scheme, the last of the program's objects.
struct BlockCheck {
  ~BlockCheck() {
    gWatchFrees = false;
    int freed = 0;
    for (bool f : gBlockFreed) freed += f;
    if (freed != kBlocks) {
      std::fprintf(stderr, "%d of the %d style blocks were freed at exit\n", freed, kBlocks);
      std::_Exit(4);
    }
  }
};
BlockCheck gBlockCheck __attribute__((init_priority(kStaticDefaultStyles - 5)));
BlockWatch gBlockWatch __attribute__((init_priority(kStaticCurrentStyles + 5)));

// Class ids seen right after the application object was built, of objects
// built before it and of the application itself.
struct RegistryProbe {
  RegistryProbe()
      : textTable(GetTypeId(&gTextTable, nullptr)),
        traceClock(GetTypeId(&gTraceClock, nullptr)),
        modalWindows(GetTypeId(&gModalWindows, nullptr)),
        invalidateLock(GetTypeId(&gComponentInvalidate, nullptr)),
        application(GetTypeId(&gApplication, nullptr)) {}
  int textTable, traceClock, modalWindows, invalidateLock, application;
};
RegistryProbe gRegistryProbe __attribute__((init_priority(kStaticApplication + 5)));

}  // namespace

// Plain heap functions, so that the frees at exit can be watched.
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  NoteFree(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  NoteFree(p);
  std::free(p);
}

TEST(StaticOrder, ObjectsBuiltBeforeTheApplicationAreNotRegistered) {
  EXPECT_EQ(gRegistryProbe.textTable, 0);
  EXPECT_EQ(gRegistryProbe.traceClock, 0);
  EXPECT_EQ(gRegistryProbe.modalWindows, 0);
  EXPECT_EQ(gRegistryProbe.invalidateLock, 0);
  EXPECT_EQ(gRegistryProbe.application, 34) << "the application registers itself";
  // Objects built later register their classes.
  TmyStringList later(16, 1024);
  EXPECT_EQ(GetTypeId(&later, nullptr), 82);
  TmyCriticalSection lock("later");
  EXPECT_EQ(GetTypeId(&lock, nullptr), 35);
}

TEST(StaticOrder, ObjectsAreBuiltInTheirOrderBeforeMain) {
  EXPECT_EQ(std::string(gTrace, 10), "+a10 +b11 ") << "a sees only the defaults, b both schemes";
}

TEST(ColourSchemes, CurrentStylesStartEqualToTheDefaults) {
  int checked = 0;
  for (int i = 0; i < TmyStyleScheme::kCount; ++i) {
    TmyStyleRef* current = gCurrentStyles.Get(i);
    ASSERT_NE(current, nullptr) << i;
    TmyStyleRef* defaults = gDefaultStyles.Find(current->GetName().GetText());
    ASSERT_NE(defaults, nullptr) << current->GetName().GetText();
    EXPECT_NE(current->GetBlock(), defaults->GetBlock()) << "a copy, not shared";
    ASSERT_EQ(current->GetValueCount(), defaults->GetValueCount());
    for (int v = 0; v < current->GetValueCount(); ++v) EXPECT_EQ(current->GetValue(v), defaults->GetValue(v));
    ++checked;
  }
  EXPECT_EQ(checked, 30);
  EXPECT_EQ(gDefaultStyles.Get(0)->GetName(), TmyString("Panel"));
  EXPECT_EQ(gDefaultStyles.Get(29)->GetName(), TmyString("Inner border"));
  EXPECT_EQ(gCurrentStyles.Get(0)->GetName(), TmyString("Edits"));
  TmyStyleRef* lists = gCurrentStyles.Find("String lists");
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->GetValueCount(), 12);
  EXPECT_EQ(lists->GetValue(9), 0xCD4643);
  EXPECT_EQ(lists->GetValue(11), 0xFFC4C7);
  EXPECT_EQ(gDefaultStyles.Find("Panel")->GetValue(kStyleTextShadow), 127);
  EXPECT_EQ(gDefaultStyles.Find("S-Meter")->GetValue(kStyleShadow), 160);
  EXPECT_EQ(static_cast<unsigned>(gDefaultStyles.Find("Knob")->GetValue(kStyleExtra)), 0xFF000000u);
  EXPECT_EQ(gDefaultStyles.Find("nothing"), nullptr);
}

TEST(ColourSchemes, ChangingTheCurrentSchemeLeavesTheDefaultsAndRestoringCopiesThemBack) {
  TmyStyleRef* current = gCurrentStyles.Find("Buttons");
  current->SetValue(kStyleFace, 0x123456, false);
  EXPECT_EQ(gDefaultStyles.Find("Buttons")->GetValue(kStyleFace), 0x701010);
  gCurrentStyles.CopyFrom(&gDefaultStyles);
  EXPECT_EQ(current->GetValue(kStyleFace), 0x701010);
}

TEST(ProgramObjects, HostLinkTextTableAndLists) {
  EXPECT_EQ(gHostLink.GetHostWindow(), nullptr);
  EXPECT_TRUE(gHostLink.IsNotHosted());
  EXPECT_EQ(gHostLink.GetWindows()->GetCount(), 0);
  EXPECT_EQ(gHostLink.GetLastTitle(), TmyString(""));
  EXPECT_EQ(gRecorders.GetCount(), 0);

  EXPECT_EQ(gPluginHosts.GetCount(), 0);
  auto* first = new TmyCustomKVPserver;
  auto* second = new TmyCustomKVPserver;
  ASSERT_EQ(gPluginHosts.GetCount(), 2);
  EXPECT_EQ(gPluginHosts.Get(1), second);
  delete first;
  ASSERT_EQ(gPluginHosts.GetCount(), 1);
  EXPECT_EQ(gPluginHosts.Get(0), second);
  gPluginHosts.Delete(0);  // the list's own deletion takes it out first
  EXPECT_EQ(gPluginHosts.GetCount(), 0);
}
