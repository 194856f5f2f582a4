/* The binary contract between the engine and the libraries it loads (plug-ins, the unpacker).
 *
 * The calling convention (TESSALY_CALL), the parameter and address types and the layout checks
 * are published to plug-in authors in the public plug-in header, which defines them once; the
 * engine and the unpacker take them from there. This header adds their C++ names.
 *
 * Plain C as well as C++, like the public header.
 */
#ifndef TESSALY_PLATFORM_ABI_H
#define TESSALY_PLATFORM_ABI_H

#include "tessaly/plugin.h"

#if defined(__cplusplus)
namespace tessaly::host {
using Address = tessaly_address_t;
using Param = tessaly_param_t;
}  // namespace tessaly::host
#endif

#endif /* TESSALY_PLATFORM_ABI_H */
