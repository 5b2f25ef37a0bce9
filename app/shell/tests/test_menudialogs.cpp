// HALVEX_GUI_TEST: the main window and its dialogs are real windows on the
// shared desktop.
// The main menu's settings dialogs run from their items: each is answered
// from inside its modal loop (values typed into its edits as key messages,
// lists picked, the run ended as " OK " or "Cancel"), and what it stored is
// read back from the state block, the channels and the receiver double.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <functional>
#include <string>
#include <vector>

#include "apidouble.h"
#include "demodUnit.h"
#include "fakeclientlink.h"
#include "mainUnit.h"
#include "menudialogtesting.h"
#include "mycombobox.h"
#include "myfloatedit.h"
#include "myintedit.h"
#include "mylabel.h"
#include "mystyles.h"
#include "panelUnit.h"
#include "texttable.h"
#include "windowfixture.h"

namespace {

// The window is not opened in SetUp. Each test calls Open itself with its number of channels, so
// it can first write the settings that the window should find when it opens.
class MenuDialogsTest : public TMenuDialogFixture {
protected:
  void SetUp() override { PrepareDialogs("hxmdlg"); }
  // RX1 on a carrier at 15 MHz in the band's middle, RX2 beside it with a
  // notch, RX3 at 10 MHz outside the band.
  void OpenBandWithAChannelOutside();
};

}  // namespace

// The edits show 20 for each stored block, so 5 and 10 blocks read 100 and 200. The test drives
// each edge into the other and checks that the dialog keeps them at least one block apart by
// moving the edge that was not typed.
TEST_F(MenuDialogsTest, AudioBufferingActsAtOncePushesTheOtherEdgeAndRestoresOnCancel) {
  Open(0);
  TK418windowData* data = window->GetData();
  data->AudioMinBlocks = 5;
  data->AudioMaxBlocks = 10;
  Run(kMenuBuffering, [data](TK418MenuDialog* d) {
    auto* min = static_cast<Tmy_IntEdit*>(d->GetControl(0));
    auto* max = static_cast<Tmy_IntEdit*>(d->GetControl(1));
    EXPECT_EQ(min->GetValue(), 100);
    EXPECT_EQ(max->GetValue(), 200);
    EXPECT_EQ(std::string(d->GetText().GetText()), "Audio buffering");
    // 200 is 10 blocks, which is where the maximum already stands, so the maximum has to move on
    // to 11 blocks and its edit to 220.
    Type(min, "200");
    EXPECT_EQ(data->AudioMinBlocks, 10u) << "live";
    EXPECT_EQ(max->GetValue(), 220);
    EXPECT_EQ(data->AudioMaxBlocks, 11u);
    // The same push downwards: 100 is 5 blocks, below the minimum of 10, so the minimum drops to 4
    // blocks and shows 80.
    Type(max, "100");
    EXPECT_EQ(data->AudioMaxBlocks, 5u);
    EXPECT_EQ(min->GetValue(), 80) << "the minimum pushed below";
    EXPECT_EQ(data->AudioMinBlocks, 4u);
    Cancel(d);
  });
  // Both edges were changed, one by typing and one by the push, so Cancel has to put back the pair
  // and not just the edit typed into.
  EXPECT_EQ(data->AudioMinBlocks, 5u);
  EXPECT_EQ(data->AudioMaxBlocks, 10u);
  // This run starts from the restored 5 and 10 blocks. 400 is 20 blocks, well clear of the
  // minimum, so no push takes part in the result.
  Run(kMenuBuffering, [](TK418MenuDialog* d) {
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(1)), "400");
    Ok(d);
  });
  EXPECT_EQ(data->AudioMaxBlocks, 20u) << "OK keeps the live values";
}

// The list joins three ranges: indexes 0 to 8 are 10 to 90 Hz, 9 to 107 are 100 to 9900 Hz in
// steps of 100, and 108 to 157 are 1 to 50 kHz. That makes 9 + 99 + 50 = 158 entries, and the
// entries checked sit at the seams between the ranges.
TEST_F(MenuDialogsTest, TuningStepsListTheirEntriesAndAStepNoEntryMatchesIsKept) {
  Open(0);
  TK418windowData* data = window->GetData();
  data->TuneStep0 = 25;
  data->TuneStep1 = 9000;
  data->TuneStep2 = 10;
  Run(kMenuTuningStep, [](TK418MenuDialog* d) {
    ASSERT_EQ(d->GetControlCount(), 3);
    auto* first = static_cast<Tmy_ComboBox*>(d->GetControl(0));
    auto* second = static_cast<Tmy_ComboBox*>(d->GetControl(1));
    auto* third = static_cast<Tmy_ComboBox*>(d->GetControl(2));
    ASSERT_EQ(first->GetCount(), 158u);
    struct Entry {
      int index;
      const char* text;
    } entries[] = {{0, "0.01 kHz"}, {8, "0.09 kHz"}, {9, "0.1 kHz"}, {18, "1.0 kHz"}, {107, "9.9 kHz"},
                   {108, "1 kHz"}, {157, "50 kHz"}};
    for (const Entry& e : entries) EXPECT_EQ(std::string(first->GetItem(e.index).GetText()), e.text) << e.index;
    // 25 Hz falls between the entries for 20 and 30 Hz. The list then has no selection and an
    // empty text, and OK must treat that as no change.
    EXPECT_EQ(first->GetItemIndex(), -1) << "25 Hz is no entry";
    EXPECT_EQ(std::string(first->GetText().GetText()), "");
    // 9000 Hz occurs twice, as "9.0 kHz" in the second range and as "9 kHz" in the third. The
    // earlier entry is the one selected.
    EXPECT_EQ(std::string(second->GetText().GetText()), "9.0 kHz");
    EXPECT_EQ(std::string(third->GetText().GetText()), "0.01 kHz");
    // Index 108 is 1 kHz, so 11 entries further on is 12 kHz, stored as 12000 Hz.
    third->SetItemIndex(108 + 11);
    Ok(d);
  });
  EXPECT_EQ(data->TuneStep0, 25u) << "kept, not 0 Hz";
  EXPECT_EQ(data->TuneStep1, 9000u);
  EXPECT_EQ(data->TuneStep2, 12000u);
}

// The edit takes a signed number of kHz, while the state block holds an unsigned number of Hz and
// a separate inversion flag. "-10000" therefore becomes 10000000 with the flag set, and the menu
// item is marked for a nonzero offset of either sign.
TEST_F(MenuDialogsTest, DisplayOffsetStoresTheMagnitudeWithInversionAndTheMark) {
  Open(0);
  TK418windowData* data = window->GetData();
  auto checked = [this] { return window->IsMenuChecked(kMenuDisplayOffset); };
  struct Case {
    const char* typed;
    uint64_t magnitude;
    int inverted;
    // The order of the cases matters: 0 follows a negative offset, so it also shows that the
    // inversion flag and the mark are cleared again, not just left unset.
    bool mark;
  } cases[] = {{"-10000", 10000000, 1, true}, {"0", 0, 0, false}, {"2500", 2500000, 0, true}};
  for (const Case& c : cases) {
    Run(kMenuDisplayOffset, [&c](TK418MenuDialog* d) {
      Type(static_cast<Tmy_FrequencyEdit*>(d->GetControl(0)), c.typed);
      Ok(d);
    });
    EXPECT_EQ(data->DisplayOffset, c.magnitude) << c.typed;
    EXPECT_EQ(data->SignalInverted, c.inverted) << c.typed;
    EXPECT_EQ(checked(), c.mark) << c.typed;
  }
  // The edit opens with the last stored offset, and GetValue gives Hz although the typing is in
  // kHz. Had Cancel stored the -1, the magnitude would be 1000 and the flag 1, so both checks
  // below would notice.
  Run(kMenuDisplayOffset, [](TK418MenuDialog* d) {
    EXPECT_EQ(static_cast<Tmy_FrequencyEdit*>(d->GetControl(0))->GetValue(), 2500000);
    Type(static_cast<Tmy_FrequencyEdit*>(d->GetControl(0)), "-1");
    Cancel(d);
  });
  EXPECT_EQ(data->DisplayOffset, 2500000u) << "cancel changes nothing";
  EXPECT_EQ(data->SignalInverted, 0);
}

namespace {

// The shown frequencies of the band and of the three channels, with each
// channel's place in the band and its notch.
struct TTuning {
  uint64_t ddc;
  int64_t freq[3];
  int32_t rel[3];
  int32_t notch[3];
};

// Takes a snapshot that can be compared field by field before and after a change. The entries of a
// channel that does not exist stay zero, so the function also works with fewer than three
// channels.
TTuning ReadTuning(TK418window* window) {
  TTuning t = {};
  t.ddc = window->GetData()->DDCFrequency;
  for (int p = 0; p < 3; ++p) {
    TK418virtDemod* demod = window->GetPanel()->GetDemod(p);
    if (!demod) continue;
    t.freq[p] = demod->GetSettings()->Freq;
    t.rel[p] = demod->GetRelativeFrequency();
    t.notch[p] = demod->GetSettings()->NotchFreq;
  }
  return t;
}

// The frequencies the plug-ins are told (first value of notice 0x0800).
struct TFrequencyNotices {
  // The values in the order they arrived, so back() is what a plug-in was told last. Notices with
  // other codes are dropped.
  std::vector<int32_t> frequencies;
  void Record(uint32_t code, int32_t a, int32_t, void*) {
    if (code == 0x0800) frequencies.push_back(a);
  }
};

// Writes the frequency as the eight raw bytes of an int64_t under the fixture's registry key.
// Channels count from 0 here, so channel 0 is the one the messages call RX1. It has to run before
// Open for the window to start with the value.
void StoreChannelFrequency(const std::string& key, int channel, int64_t hz) {
  HKEY stored;
  const std::string demod = key + "\\Panel1\\Demod " + std::to_string(channel);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, demod.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stored, nullptr), 0);
  RegSetValueExA(stored, "Freq", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&hz), sizeof hz);
  RegCloseKey(stored);
}

// The stored frequencies come first and Open after them, because the window takes them over while
// it opens. The notch is set last since it needs a live channel. RX2 ends up 5 kHz above the
// middle of the band and RX3 5 MHz below it.
void MenuDialogsTest::OpenBandWithAChannelOutside() {
  StorePanelDDCFrequency(15000000);
  StoreChannelFrequency(key, 0, 15000000);
  StoreChannelFrequency(key, 1, 15005000);
  StoreChannelFrequency(key, 2, 10000000);
  Open(3);
  ASSERT_EQ(window->GetData()->RXCount, 3u);
  window->GetPanel()->GetDemod(1)->SetNotchFrequency(1500);
}

}  // namespace

// An offset is a matter of display only: the band and each channel shift by the same amount, so a
// channel's place in the band, its notch and the frequency the receiver is tuned to must not
// change. RX3 matters most here, as it must keep its distance although the band does not contain
// it.
TEST_F(MenuDialogsTest, ADisplayOffsetMovesOnlyTheShownFrequenciesOfTheBandAndEveryChannel) {
  // A fatal assertion in a helper only leaves the helper. This wrapper ends the test as well,
  // before it works on a window that was set up halfway.
  ASSERT_NO_FATAL_FAILURE(OpenBandWithAChannelOutside());
  TK418windowData* data = window->GetData();
  const TTuning start = ReadTuning(window);
  ASSERT_EQ(start.ddc, 15000000u);
  ASSERT_EQ(start.freq[0], 15000000);
  ASSERT_EQ(start.freq[2], 10000000) << "RX3 lies outside the band";
  ASSERT_EQ(start.notch[1], 1500);
  uint32_t tuned = 0;
  ASSERT_TRUE(device->GetDDC1Frequency(&tuned));
  ASSERT_EQ(tuned, 15000000u);
  TFrequencyNotices notices;
  // Bound after the window is open, so what was announced during opening is not recorded.
  window->OnPluginNotify.Bind(&TFrequencyNotices::Record, &notices);

  // Offsets in kHz, larger than the tuned frequency, small, and back to none.
  for (int64_t offset : {100000000LL, 0LL, 1000000LL, 0LL}) {
    // The edit wants kHz, so 100000000 Hz is typed as "100000". With it the band shows 115 MHz
    // while the receiver stays at 15 MHz.
    Run(kMenuDisplayOffset, [offset](TK418MenuDialog* d) {
      Type(static_cast<Tmy_FrequencyEdit*>(d->GetControl(0)), std::to_string(offset / 1000));
      Ok(d);
    });
    ASSERT_EQ(data->DisplayOffset, uint64_t(offset));
    const TTuning now = ReadTuning(window);
    // The comparison is with the snapshot taken before the loop, not with the previous pass, so an
    // error that builds up over several changes of offset shows too.
    EXPECT_EQ(now.ddc, start.ddc + uint64_t(offset)) << offset;
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(now.freq[p], start.freq[p] + offset) << "RX" << p + 1 << " at offset " << offset;
      EXPECT_EQ(now.rel[p], start.rel[p]) << "RX" << p + 1 << " at offset " << offset;
      EXPECT_EQ(now.notch[p], start.notch[p]) << "RX" << p + 1 << " at offset " << offset;
    }
    ASSERT_TRUE(device->GetDDC1Frequency(&tuned));
    EXPECT_EQ(tuned, 15000000u) << "the receiver stays tuned where it was, offset " << offset;
    ASSERT_FALSE(notices.frequencies.empty());
    EXPECT_EQ(notices.frequencies.back(), int32_t(start.freq[0] + offset)) << "the plug-ins hear RX1's shown frequency";
  }
  // The recorder is a local of this test while the window belongs to the fixture, so the binding
  // has to go before the recorder does.
  window->OnPluginNotify.Reset();
}

namespace {

// A client link that keeps, at each display offset it sends, the tuning of
// the band and the channels and where the receiver is tuned.
class TTuningAtOffsetLink : public TFakeClientLink {
public:
  // Neither the window nor the device is owned here; both have to outlive the link.
  TTuningAtOffsetLink(TK418window* window, IHalvexDevice* device) : window(window), device(device) {}
  // The state is read inside the call because that is the moment that counts: what the window
  // holds after the command has finished would not show what was true when the offset went out.
  // The three vectors grow together, so one index describes one send.
  void SendDisplayOffset() override {
    offsets.push_back(window->GetData()->DisplayOffset);
    tunings.push_back(ReadTuning(window));
    uint32_t hz = 0;
    device->GetDDC1Frequency(&hz);
    receiver.push_back(hz);
  }
  TK418window* window;
  IHalvexDevice* device;
  std::vector<uint64_t> offsets;
  std::vector<TTuning> tunings;
  std::vector<uint32_t> receiver;
};

}  // namespace

TEST_F(MenuDialogsTest, FactoryDefaultsOnANetworkClientClearTheOffsetWithoutMovingTheBandOrAChannel) {
  // Then an offset of 10 MHz, so the band shows 25 MHz, inside the 32 MHz
  // range.
  ASSERT_NO_FATAL_FAILURE(OpenBandWithAChannelOutside());
  TK418windowData* data = window->GetData();
  const TTuning start = ReadTuning(window);
  ASSERT_EQ(start.ddc, 15000000u);
  ASSERT_EQ(start.freq[2], 10000000) << "RX3 lies outside the band";
  // Typed in kHz: 10000 is 10 MHz, which moves the shown band from 15 to 25 MHz.
  Run(kMenuDisplayOffset, [](TK418MenuDialog* d) {
    Type(static_cast<Tmy_FrequencyEdit*>(d->GetControl(0)), "10000");
    Ok(d);
  });
  ASSERT_EQ(data->DisplayOffset, 10000000u);
  ASSERT_EQ(ReadTuning(window).ddc, 25000000u);

  // The link below is a local, so the window's own one is kept here and put back as soon as the
  // command has run, with the connected flag cleared first.
  TK418NetClientLink* own = data->Client;
  TTuningAtOffsetLink link(window, device);
  data->Client = &link;
  // With this flag set the command finds a connected client and sends through the link.
  data->ClientLinkConnected = 1;
  window->RunMenuCommand(kMenuFactoryDefaults);
  data->ClientLinkConnected = 0;
  data->Client = own;

  // What the server is told: no offset, with the band and every channel
  // back on the receiver's own scale where they were, and the receiver
  // still tuned there.
  ASSERT_FALSE(link.offsets.empty());
  // The first send is the one examined. An offset of 0 together with a band still at 25 MHz would
  // mean that the offset was cleared before the frequencies were moved back.
  EXPECT_EQ(link.offsets.front(), 0u);
  const TTuning& sent = link.tunings.front();
  EXPECT_EQ(sent.ddc, start.ddc);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(sent.freq[p], start.freq[p]) << "RX" << p + 1;
    EXPECT_EQ(sent.rel[p], start.rel[p]) << "RX" << p + 1;
    EXPECT_EQ(sent.notch[p], start.notch[p]) << "RX" << p + 1;
  }
  EXPECT_EQ(link.receiver.front(), 15000000u) << "the receiver stays tuned where it was";
}

// The edits show half of what is stored, so 1000 and 200 appear as 500 and 100, and 750 and 300
// are stored as 1500 and 600. The channels of the receiver double must get the doubled values too,
// not the typed ones.
TEST_F(MenuDialogsTest, AMSRangesAreStoredAndSentDoubledToEveryChannel) {
  Open(3);
  TK418windowData* data = window->GetData();
  data->AMSrangeTune = 1000;
  data->AMSrangeLock = 200;
  Run(kMenuAMSRange, [](TK418MenuDialog* d) {
    EXPECT_EQ(static_cast<Tmy_IntEdit*>(d->GetControl(0))->GetValue(), 500);
    EXPECT_EQ(static_cast<Tmy_IntEdit*>(d->GetControl(1))->GetValue(), 100);
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(0)), "750");
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(1)), "300");
    Ok(d);
  });
  EXPECT_EQ(data->AMSrangeTune, 1500u);
  EXPECT_EQ(data->AMSrangeLock, 600u);
  for (uint32_t ch = 0; ch < 3; ++ch) {
    TDoubleChannel* channel = DoubleChannel(device, ch);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->captureRange[0], 1500u) << ch;
    EXPECT_EQ(channel->captureRange[1], 600u) << ch;
  }
}

TEST_F(MenuDialogsTest, MemorySearchRangesAndVSCValuesAreStoredOnOK) {
  Open(0);
  TK418windowData* data = window->GetData();
  Run(kMenuMemorySearch, [](TK418MenuDialog* d) {
    ASSERT_EQ(d->GetControlCount(), 2);
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(0)), "4000");
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(1)), "250");
    Ok(d);
  });
  EXPECT_EQ(data->TextDB_SearchRange, 4000u);
  EXPECT_EQ(data->MemorySearchRange, 250u);

  // Empties the call log here, so the check at the end sees just the calls made while this dialog
  // ran.
  ClearDoubleCalls();
  Run(kMenuVSCSetup, [](TK418MenuDialog* d) {
    // Four labels, one for each edit. The two status lines would come on top of these.
    EXPECT_EQ(d->GetLabels().size(), 4u) << "no VSC output on: no status lines";
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(0)), "44100");
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(1)), "24000");
    // The buffer size is typed as a fraction and stored as a thousand times that, so 0.25 becomes
    // 250.
    Type(static_cast<Tmy_FloatEdit*>(d->GetControl(2)), "0.25");
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(3)), "7");
    Ok(d);
  });
  EXPECT_EQ(data->VSC_SR_Audio, 44100u);
  EXPECT_EQ(data->VSC_SR_IF, 24000u);
  EXPECT_EQ(data->VSC_BuffSize, 250u);
  EXPECT_EQ(data->VSC_BuffCount, 7u);
  EXPECT_TRUE(DoubleCalls().empty()) << "nothing restarted";
}

TEST_F(MenuDialogsTest, VSCSetUpShowsTheStatusLinesOfAnOutputThatIsOnAndRestartsIt) {
  Open(1);
  TK418virtDemod* demod = window->GetPanel()->GetDemod(0);
  ASSERT_NE(demod, nullptr);
  // The first argument picks one of the channel's two outputs and the second switches it on or
  // off. Just the one picked by true is switched here, and the other must still be off after the
  // dialog.
  demod->UseVSC(true, true);
  ASSERT_TRUE(demod->IsVSCOn(true));
  Run(kMenuVSCSetup, [demod](TK418MenuDialog* d) {
    ASSERT_EQ(d->GetLabels().size(), 6u);
    const std::string used = d->GetLabels()[4]->GetText().GetText();
    const std::string rate = d->GetLabels()[5]->GetText().GetText();
    // rfind with position 0 can match only at the start, so this tests the fixed beginning of the
    // line. The numbers after it are compared below.
    EXPECT_EQ(used.rfind("VSC buffers used: ", 0), 0u) << used;
    EXPECT_EQ(rate.rfind("VSC input calculated: ", 0), 0u) << rate;
    // The channel's own status lines, word for word.
    TmyString line1, line2;
    ASSERT_TRUE(demod->GetVSCStatusLines(&line1, &line2));
    EXPECT_EQ(used, line1.GetText());
    EXPECT_EQ(rate, line2.GetText());
    Type(static_cast<Tmy_IntEdit*>(d->GetControl(0)), "22050");
    Ok(d);
  });
  EXPECT_EQ(window->GetData()->VSC_SR_Audio, 22050u);
  EXPECT_TRUE(demod->IsVSCOn(true)) << "switched on again with the new rate";
  EXPECT_FALSE(demod->IsVSCOn(false));
  // Turns the output off again before the fixture takes the window down.
  demod->UseVSC(true, false);
}

// Each output has a label and a list, the RX row before the VSC row, so one channel gives two of
// each.
TEST_F(MenuDialogsTest, AudioOutputShowsOneRXAndOneVSCRowForOneChannel) {
  Open(1);
  TK418virtDemod* demod = window->GetPanel()->GetDemod(0);
  ASSERT_NE(demod, nullptr);
  Run(kMenuAudioOutput, [](TK418MenuDialog* d) {
    ASSERT_EQ(d->GetControlCount(), 2);
    ASSERT_EQ(d->GetLabels().size(), 2u);
    EXPECT_EQ(std::string(d->GetLabels()[0]->GetText().GetText()), "RX 1");
    EXPECT_EQ(std::string(d->GetLabels()[1]->GetText().GetText()), "VSC 1");
    auto* vsc = static_cast<Tmy_ComboBox*>(d->GetControl(1));
    EXPECT_GE(vsc->GetCount(), 2u) << "the mapper, then the null device's outputs";
    EXPECT_EQ(vsc->GetItemIndex(), 0);
    // Entry 0 is the mapper, so entry 1 stands for wave device 0. That is why the index stored
    // below is 0 and the stored name is compared with the capabilities of device 0.
    vsc->SetItemIndex(1);
    Ok(d);
  });
  EXPECT_EQ(demod->GetSettings()->SecWaveOutIndex, 0);
  WAVEOUTCAPSA caps = {};
  ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(demod->GetSettings()->SecWaveOut, caps.szPname);
}

TEST_F(MenuDialogsTest, AboutShowsTheVersionAndSerialAndClosesWithItsKeys) {
  Open(0);
  // Each key gets a run of its own, because a run ends with the first key that closes the box.
  for (int key : {VK_ESCAPE, VK_RETURN, VK_SPACE}) {
    Run(kMenuAbout, [key](TK418MenuDialog* d) {
      ASSERT_EQ(d->GetLabels().size(), 2u);
      EXPECT_EQ(std::string(d->GetLabels()[0]->GetText().GetText()), "Version 1.0.0.0\r\nSerial number WIDE0032");
      EXPECT_GT(d->GetLabels()[1]->GetText().GetLength(), 10u);
      RECT client;
      GetClientRect(d->GetHandle(), &client);
      EXPECT_EQ(client.right, 394);
      EXPECT_EQ(client.bottom, 300);
      // The key itself has to end the run, so no Ok or Cancel follows. SendMessageA returns after
      // the box has handled the key, and the modal result can be checked straight away.
      SendMessageA(d->GetHandle(), WM_KEYDOWN, WPARAM(key), 1);
      EXPECT_NE(d->GetModalResult(), 0) << key;
    });
  }
}

// The box's colours are its own: the scheme's "Panel" entry, which the main
// window and every panel share (and "Save color scheme" writes), keeps the
// user's colours through and after the box.
TEST_F(MenuDialogsTest, AboutColoursItselfAndNeverTheSchemesPanelEntry) {
  Open(0);
  TmyStyleRef* entry = gCurrentStyles.Find("Panel");
  ASSERT_NE(entry, nullptr);
  // The style table is global and outlives the window, so the entry's colours are noted here and
  // written back at the end. Otherwise later tests in the same process would run with this test's
  // colours.
  const int face = entry->GetValue(kStyleFace), text = entry->GetValue(kStyleText);
  entry->SetValue(kStyleFace, 0x123456, false);
  entry->SetValue(kStyleText, 0x0A0B0C, false);
  // This is the ground for the checks that follow: if the window did not read its colour from the
  // entry, its colour staying the same would prove nothing about the box.
  ASSERT_EQ(window->GetFaceColor(), 0x123456) << "the main window shares the entry";
  Run(kMenuAbout, [this](TK418MenuDialog* d) {
    EXPECT_EQ(d->GetFaceColor(), 0x340707);
    EXPECT_EQ(d->GetPanel()->GetFaceColor(), 0x340707);
    EXPECT_EQ(d->GetPanel()->GetTextColor(), 0xFFCCCC);
    EXPECT_EQ(window->GetFaceColor(), 0x123456) << "while the box is up";
    Ok(d);
  });
  EXPECT_EQ(entry->GetValue(kStyleFace), 0x123456);
  EXPECT_EQ(entry->GetValue(kStyleText), 0x0A0B0C);
  EXPECT_EQ(window->GetFaceColor(), 0x123456);
  EXPECT_EQ(window->GetTextColor(), 0x0A0B0C);
  entry->SetValue(kStyleFace, face, false);
  entry->SetValue(kStyleText, text, false);
}
