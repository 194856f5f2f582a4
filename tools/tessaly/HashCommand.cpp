// tessaly hash: the installer's HAVAL digest of a text, or the password check value.
#include <cstdio>
#include <string>
#include <string_view>

#include "packages/Encryption.h"
#include "packages/Haval.h"
#include "platform/Codepage.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

constexpr char kUsage[] =
    "Usage: tessaly hash [--] TEXT\n"
    "       tessaly hash --password PASSWORD\n"
    "\n"
    "Prints the installer's HAVAL-256/5 digest as 64 upper-case hexadecimal digits.\n"
    "\n"
    "  TEXT                 hashed as the bytes given on the command line, unchanged (UTF-8 from\n"
    "                       a terminal); \"--\" lets TEXT start with \"-\"\n"
    "  --password PASSWORD  prints the value an installer stores in \"PswCheckHash\": the digest of\n"
    "                       \"zqx\" + PASSWORD + \"zqx\", with PASSWORD converted to ANSI code page\n"
    "                       1252 first, because that is the text the setup program receives when\n"
    "                       the user types it\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "tessaly hash: %s\n\n%s", problem, kUsage);
  return kExitUsage;
}

// The password as the engine sees it: ANSI text of the machine's code page (1252 here, as no
// machine is open). Characters the code page cannot hold would all turn into "?", so that many
// passwords would share one digest; such a password is refused.
int PrintPasswordCheckHash(std::string_view utf8Password) {
  const std::string ansi = host::Utf8ToAnsi(utf8Password);
  if (host::AnsiToUtf8(ansi) != utf8Password) {
    std::fprintf(stderr,
                 "tessaly hash: the password holds characters that ANSI code page %u cannot "
                 "represent (or is not UTF-8); the setup program could not receive it as typed\n",
                 host::AnsiCodePage());
    return kExitFailure;
  }
  std::printf("%s\n", PasswordCheckHash(ansi).c_str());
  return kExitOk;
}

}  // namespace

int RunHash(Arguments args) {
  bool password = false;
  bool optionsEnded = false;
  const std::string* text = nullptr;
  for (const std::string& arg : args) {
    if (!optionsEnded && (arg == "--help" || arg == "-h" || arg == "/?")) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--password") {
      password = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option '" + arg + "'").c_str());
    } else if (text) {
      return Usage("give one TEXT (quote a text with blanks)");
    } else {
      text = &arg;
    }
  }
  if (!text) return Usage(password ? "--password needs the password" : "missing TEXT");
  if (password) return PrintPasswordCheckHash(*text);
  std::printf("%s\n", HavalHashHex(*text).c_str());
  return kExitOk;
}

}  // namespace tessaly::tools
