#include "platform/LastError.h"

#include <cerrno>
#include <cstring>

namespace tessaly::host {

std::string LastErrorText() {
  const int error = errno;
  if (error == 0) return std::string();
  char buffer[256];
  // GNU strerror_r: the text is either in the buffer or a static one it points to.
  return ::strerror_r(error, buffer, sizeof buffer);
}

void ClearLastError() { errno = 0; }

}  // namespace tessaly::host
