#include "platform/TerminalProgress.h"

#include <unistd.h>

namespace tessaly::host {

TerminalProgress::TerminalProgress() : TerminalProgress(stderr, isatty(STDERR_FILENO) == 1) {}

// Carriage return and "erase to the end of the line" redraw the line in place.
void TerminalProgress::Redraw(const std::string& line) { std::fprintf(stream_, "\r%s\x1b[K", line.c_str()); }

}  // namespace tessaly::host
