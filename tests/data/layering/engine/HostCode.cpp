// A runtime file that talks to the host itself; the host layer check must find each line below.
#include <unistd.h>
#include <sys/stat.h>

#include "authoring/PackageBuilder.h"

// A comment may name isatty(0) and "/proc/self/exe".
bool Interactive() { return ::isatty(0) == 1 && readlink("/proc/self/exe", nullptr, 0) > 0; }
#if defined(_WIN32)
#endif
