// The program's static objects: built in their fixed order before main and
// destroyed in reverse at exit (seen by probe objects placed between the
// steps), the colour schemes at start, the host link, and the plug-in host
// and recorder lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "k418hostlink.h"
#include "kvpserver.h"
#include "myapplication.h"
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

}  // namespace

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
