#include "tools/tessaly/Commands.h"
#include <windows.h>
