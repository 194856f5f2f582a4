/*
 * Shared helpers for the toolbox's commands. They write a command's stderr report and turn it into
 * one of the fixed exit statuses, read a whole host file as raw bytes, pass a replacement on to
 * the platform's atomic writer, write to stdout with a checked flush, and tell XML text from
 * encrypted data.
 */
#include "tools/tessaly/CommandSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/AtomicFile.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

int ReportUsageError(std::string_view command, std::string_view problem, std::string_view usage) {
  // "%.*s" takes each view's length as an int, so every string_view prints exactly its own
  // characters and needs no terminating zero.
  std::fprintf(stderr, "tessaly %.*s: %.*s\n\n%.*s", static_cast<int>(command.size()), command.data(),
               static_cast<int>(problem.size()), problem.data(), static_cast<int>(usage.size()),
               usage.data());
  return kExitUsage;
}

int ReportFailure(std::string_view command, std::string_view message) {
  std::fprintf(stderr, "tessaly %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(message.size()), message.data());
  return kExitFailure;
}

std::optional<std::string> ReadHostFile(const std::string& path) {
  std::error_code error;
  // A folder is turned away before any open is tried. The error_code overload keeps an unreadable
  // path from throwing here; it then simply falls through to the open.
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() marks a real read error; reaching the end of the file sets only eof and fail, so a
    // complete read still succeeds.
    if (in.bad()) return std::nullopt;
    return content;
  } catch (const std::ios_base::failure&) {  // a read error below the stream buffer
    return std::nullopt;
  }
}

host::Status ReplaceHostFile(const std::string& path, std::string_view data) {
  return host::ReplaceHostFileAtomically(path, data);
}

bool WriteStandardOutput(std::string_view data) {
  // The flush is checked as well as the byte count, so an error that shows only when the buffered
  // bytes reach the stream is still reported as false.
  return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() && std::fflush(stdout) == 0;
}

bool LooksLikeXml(std::string_view text) {
  // For example, a BOM followed by "  <db>" is cut to "  <db>", whose first non-blank is '<'. An
  // empty or all-blank text gives false.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

}  // namespace tessaly::tools
