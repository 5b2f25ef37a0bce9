// The diagnostic report with receivers on the device-I/O boundary: the text
// of each receiver's block, the FPGA line only from hardware 0x0200 on, the
// calibration in ppm from the EEPROM word.
// GCC 12 takes the card spec's default EEPROM, built from a temporary spec
// inside the inlined AddCard, for a dangling pointer.
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#include <string>
#include <vector>

#include "cardsfixture.h"
#include "diagreport.h"

namespace cards {
namespace {

std::string Report() {
  const uint32_t n = WriteDiagnosticReport(nullptr, 0);
  std::vector<char> text(n + 1);
  EXPECT_EQ(WriteDiagnosticReport(text.data(), n + 1), n);
  return std::string(text.data());
}

TEST_F(Cards, ReportListsEveryReceiverWithItsConfiguration) {
  const sim::TEepromSpec older{.HardwareVersion = 0x01FF, .FirmwareVersion = 0x0305, .Serial = "13E01001", .Flags = 0x17};
  const sim::TEepromSpec newer{.HardwareVersion = 0x0286, .Serial = "13E01002", .Calibration = 1000001500, .Flags = 0x15};
  AddCard(older);
  AddCard(newer);
  const std::string text = Report();
  const std::string first = "1. receiver\n    Device path:    " + sim.Path(0) +
                            "\n    Serial number:  13E01001\n    Interface:      PCIe\n    EEPROM version: 1\n"
                            "    HW version:     01FF\n    FW version:     0305\n    Flags:          00000017\n"
                            "    Calibration:    0.000 ppm\n\n";
  const std::string second = "2. receiver\n    Device path:    " + sim.Path(1) +
                             "\n    Serial number:  13E01002\n    Interface:      PCIe\n    EEPROM version: 1\n"
                             "    HW version:     0286\n    FW version:     0305\n    Flags:          00000015\n"
                             "    Calibration:    1.500 ppm\n    Lattice:        ";
  EXPECT_NE(text.find("HalvexAPI diagnostic report - begin\n\nPath:    "), std::string::npos);
  EXPECT_NE(text.find(first + "2. receiver"), std::string::npos) << text;
  EXPECT_NE(text.find(second), std::string::npos) << text;
  const size_t total = text.find("\nTotal receivers found: 2\n\nHalvexAPI diagnostic report - end\n");
  ASSERT_NE(total, std::string::npos) << text;
  EXPECT_EQ(text.substr(total), "\nTotal receivers found: 2\n\nHalvexAPI diagnostic report - end\n");
}

}  // namespace
}  // namespace cards
