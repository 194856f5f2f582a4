/*
 * Checks how OSVersionFromInfo turns a host VersionInfo into a TOSVersion for each system kind,
 * and that a freshly opened machine reports XP with Service Pack 3. Each case gives the platform,
 * major and minor version, build field and service pack text, and expects the kind, version text,
 * build and full name.
 */
#include "support/OSVersion.h"

#include <gtest/gtest.h>

#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

struct VersionCase {
  const char* system;
  host::VersionInfo info;
  uint8_t kind;
  const char* versionText;
  int32_t build;
  const char* name;
};

TEST(OSVersion, DetectsEachSystemAsTheEngineAlwaysHas) {
  using host::VersionInfo;
  // For kWindows only the low 16 bits of the build field count, so 0x040003B6 gives 950. A nonzero
  // minor prints as two digits (1 gives "01"), and 0 prints as "0". The name pads the build to
  // four digits and adds the service pack after one space with trailing blanks removed, so " A "
  // gives "2222  A". NT 6.0 and 6.1 fall into the 2000 and XP kinds.
  const VersionCase cases[] = {
      {"Win32s", {VersionInfo::kWin32s, 1, 30, 0x01E, ""}, osWin32s, "1.30", 30, "Windows 32s 1.30.0030"},
      {"95", {VersionInfo::kWindows, 4, 0, 0x040003B6, ""}, osWin95, "4.0", 950, "Windows 95 4.0.0950"},
      {"95 OSR2", {VersionInfo::kWindows, 4, 0, 0x04000457, " B"}, osWin95, "4.0", 1111,
       "Windows 95 4.0.1111  B"},
      {"98", {VersionInfo::kWindows, 4, 10, 0x040A07CE, " "}, osWin98, "4.10", 1998,
       "Windows 98 4.10.1998"},
      {"98 SE", {VersionInfo::kWindows, 4, 10, 0x040A08AE, " A "}, osWin98, "4.10", 2222,
       "Windows 98 4.10.2222  A"},
      {"Me", {VersionInfo::kWindows, 4, 90, 0x045A0BB8, " "}, osWinMe, "4.90", 3000,
       "Windows Me 4.90.3000"},
      {"NT 4.0", {VersionInfo::kNt, 4, 0, 1381, "Service Pack 6"}, osWinNT, "4.0", 1381,
       "Windows NT 4.0.1381 Service Pack 6"},
      {"2000", {VersionInfo::kNt, 5, 0, 2195, "Service Pack 4"}, osWin2000, "5.0", 2195,
       "Windows 2000 5.0.2195 Service Pack 4"},
      {"XP", {VersionInfo::kNt, 5, 1, 2600, "Service Pack 3"}, osWinXP, "5.01", 2600,
       "Windows XP 5.01.2600 Service Pack 3"},
      {"Vista counts as 2000", {VersionInfo::kNt, 6, 0, 6002, "Service Pack 2"}, osWin2000, "6.0",
       6002, "Windows 2000 6.0.6002 Service Pack 2"},
      {"7 counts as XP", {VersionInfo::kNt, 6, 1, 7601, ""}, osWinXP, "6.01", 7601,
       "Windows XP 6.01.7601"},
  };
  for (const VersionCase& c : cases) {
    const TOSVersion version = OSVersionFromInfo(c.info);
    EXPECT_EQ(version.Kind, c.kind) << c.system;
    EXPECT_EQ(version.Major, static_cast<int32_t>(c.info.major)) << c.system;
    EXPECT_EQ(version.Minor, static_cast<int32_t>(c.info.minor)) << c.system;
    EXPECT_EQ(version.VersionText, c.versionText) << c.system;
    EXPECT_EQ(version.Build, c.build) << c.system;
    // ServicePack keeps the text as given, blanks included; only Name is trimmed.
    EXPECT_EQ(version.ServicePack, c.info.csdVersion) << c.system;
    EXPECT_EQ(version.Name, c.name) << c.system;
  }
}

class OSVersionOfMachine : public test::MachineFixture {};

TEST_F(OSVersionOfMachine, AFreshMachineIsXpServicePack3) {
  const TOSVersion version = GetOSVersion();
  EXPECT_EQ(version.Kind, osWinXP);
  EXPECT_EQ(version.Name, "Windows XP 5.01.2600 Service Pack 3");
}

}  // namespace
}  // namespace tessaly
