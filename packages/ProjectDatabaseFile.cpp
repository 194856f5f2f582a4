/*
 * Loads a project or package database file whole and hands its deciphered content back, giving
 * empty only when the file cannot be read.
 */
#include "packages/ProjectDatabaseFile.h"

#include "packages/Encryption.h"
#include "platform/FileSystem.h"

namespace tessaly {

std::optional<std::string> ReadProjectDatabase(std::string_view path) {
  const std::optional<std::string> content = host::ReadWholeFile(path);
  if (!content) return std::nullopt;
  return DecryptProjectDatabase(*content);
}

}  // namespace tessaly
