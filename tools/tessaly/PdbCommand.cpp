// tessaly pdb: enciphers and deciphers project and package databases ("main.pdb", "db.pdb").
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "packages/Encryption.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

constexpr char kUsage[] =
    "Usage: tessaly pdb encrypt FILE [-o OUT] [--force]\n"
    "       tessaly pdb decrypt FILE [-o OUT] [--force]\n"
    "\n"
    "Enciphers the XML text of a project or package database, or deciphers a stored one, with the\n"
    "key the setup program derives from the file's length. The result goes to OUT, else to\n"
    "standard output; FILE itself is not changed unless OUT names it.\n"
    "\n"
    "  -o, --output OUT  write the result to OUT (replaced only once the result is complete)\n"
    "  --force           skip the check that the plain side is XML text (encrypt: that FILE is\n"
    "                    XML and so not enciphered already; decrypt: that the result is XML)\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "tessaly pdb: %s\n\n%s", problem.c_str(), kUsage);
  return kExitUsage;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "tessaly pdb: %s\n", message.c_str());
  return kExitFailure;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return content;
  } catch (const std::ios_base::failure&) {  // a read error below the stream buffer
    return std::nullopt;
  }
}

// Writes beside the target and renames over it, so a failed write leaves OUT as it was.
bool WriteFile(const std::string& path, const std::string& data) {
  const std::string temporary = path + ".tessaly-tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

bool WriteStandardOutput(const std::string& data) {
  return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() &&
         std::fflush(stdout) == 0;
}

// A database's plain side is XML: "<" first, after an optional UTF-8 byte order mark and blanks.
bool LooksLikeXml(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

}  // namespace

int RunPdb(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (args.empty()) return Usage("missing 'encrypt' or 'decrypt'");
  const std::string& action = args[0];
  if (action != "encrypt" && action != "decrypt") {
    return Usage("unknown action '" + action + "' (expected 'encrypt' or 'decrypt')");
  }
  const bool encrypt = action == "encrypt";

  std::optional<std::string> input, output;
  bool force = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o" || arg == "--output") {
      if (i + 1 == args.size()) return Usage(arg + " needs a file name");
      if (output) return Usage("give one output file");
      output = args[++i];
    } else if (arg == "--force") {
      force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (input) {
      return Usage("give one FILE");
    } else {
      input = arg;
    }
  }
  if (!input) return Usage("missing FILE");

  const std::optional<std::string> content = ReadFile(*input);
  if (!content) return Failure("cannot read '" + *input + "'");

  if (encrypt && !force && !LooksLikeXml(*content)) {
    return Failure("'" + *input +
                   "' is not XML text; it may be enciphered already (--force encrypts it anyway)");
  }
  const std::string result =
      encrypt ? EncryptProjectDatabase(*content) : DecryptProjectDatabase(*content);
  if (!encrypt && !force && !LooksLikeXml(result)) {
    return Failure("'" + *input +
                   "' does not decipher to XML text: it is not a stored database, or it is "
                   "damaged (--force writes the result anyway)");
  }

  if (output) {
    if (!WriteFile(*output, result)) return Failure("cannot write '" + *output + "'");
  } else if (!WriteStandardOutput(result)) {
    return Failure("cannot write to standard output");
  }
  return kExitOk;
}

}  // namespace tessaly::tools
