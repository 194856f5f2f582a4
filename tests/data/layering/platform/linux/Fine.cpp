// The host layer may talk to the host.
#include <unistd.h>
bool Interactive() { return ::isatty(0) == 1; }
