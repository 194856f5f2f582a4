#include "platform/HostFile.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "tests/testing/TempFolder.h"

namespace tessaly::host {
namespace {

class HostFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& data) {
    path_ = temp_.path() + "/file";
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
    return path_;
  }

  test::TempFolder temp_;
  std::string path_;
};

TEST_F(HostFileTest, ReadsUpToTheLimit) {
  // Longer than one read of the implementation, so that the limit also applies across reads.
  const std::string content = "MZ" + std::string(10000, 'x') + "end";
  struct Case {
    size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {0, ""},
      {2, "MZ"},
      {5000, content.substr(0, 5000)},
      {content.size(), content},
      {content.size() + 1, content},
      {std::string::npos, content},
  };
  const std::string path = Write(content);
  for (const Case& c : cases) {
    const std::optional<std::string> read = ReadHostFile(path, c.limit);
    ASSERT_TRUE(read.has_value()) << c.limit;
    EXPECT_EQ(*read, c.expected) << c.limit;
  }
}

TEST_F(HostFileTest, FailsOnlyForWhatCannotBeRead) {
  EXPECT_EQ(ReadHostFile(temp_.path() + "/missing"), std::nullopt);
  EXPECT_EQ(ReadHostFile(temp_.path()), std::nullopt);  // a folder opens, but reading it fails
  EXPECT_EQ(ReadHostFile(Write("")), std::string());
  // The kernel reports a size of 0 for /proc files: they are read to their end all the same.
  const std::optional<std::string> status = ReadHostFile("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("\nUmask:"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::host
