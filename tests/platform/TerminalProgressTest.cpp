/*
 * Tests the one-line terminal progress bar by writing to a temporary file and reading back the
 * exact bytes. Each change redraws the whole line in place, repeated calls with the same values
 * write nothing, and the destructor ends the line. When it is built as not being a terminal,
 * nothing is written at all.
 */
#include "platform/TerminalProgress.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::host {
namespace {

std::string Contents(std::FILE* file) {
  // The flush pushes buffered output into the file, and the rewind starts reading from the
  // beginning.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(TerminalProgress, RedrawsTheLineInPlaceOnlyOnChange) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    TerminalProgress progress(file, true);
    progress.Show("Preparing", 0);
    progress.Show("Preparing", 0);  // unchanged: not drawn again
    progress.Show("Preparing", 50);
    progress.Show("Preparing", 140);  // clamped
  }  // the destructor ends the line
  // The bar has 30 cells and the percentage is right-aligned in three columns; at 50% that is 15
  // '#' followed by 15 '.'.
  const std::string bar0 = "Preparing [" + std::string(30, '.') + "]   0%";
  const std::string bar50 = "Preparing [" + std::string(15, '#') + std::string(15, '.') + "]  50%";
  const std::string bar100 = "Preparing [" + std::string(30, '#') + "] 100%";
  // Each draw starts with a carriage return and ends with the erase-to-end-of-line escape; the
  // repeated 0% call adds nothing.
  EXPECT_EQ(Contents(file), "\r" + bar0 + "\x1b[K\r" + bar50 + "\x1b[K\r" + bar100 + "\x1b[K\n");
  std::fclose(file);
}

TEST(TerminalProgress, WritesNothingWhenNotATerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The second argument false means neither Show nor Finish may write.
    TerminalProgress progress(file, false);
    progress.Show("Preparing", 30);
    progress.Finish();
  }
  EXPECT_EQ(Contents(file), "");
  std::fclose(file);
}

}  // namespace
}  // namespace tessaly::host
