// tessaly_test_unpackage PACKAGE FOLDER [PASSWORD]: writes a built package's cabinets as plain
// cabinet files into FOLDER (one path per line on stdout), for the command tests to hand to
// cabextract and gcab.
#include <cstdio>
#include <optional>
#include <string>

#include "tests/authoring/PackageTestSupport.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: tessaly_test_unpackage PACKAGE FOLDER [PASSWORD]\n", stderr);
    return 2;
  }
  std::optional<std::string> password;
  if (argc == 4) password = argv[3];
  const auto paths = tessaly::builder::testing::ExtractCabinets(argv[1], argv[2], password);
  if (paths.empty()) {
    std::fprintf(stderr, "tessaly_test_unpackage: '%s' is not a package\n", argv[1]);
    return 1;
  }
  for (const std::string& path : paths) std::printf("%s\n", path.c_str());
  return 0;
}
