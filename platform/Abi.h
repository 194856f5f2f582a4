/* The binary contract between the engine and the libraries it loads (plug-ins, the unpacker).
 *
 * Records exchanged with those libraries keep the order of their fields. Address fields are
 * pointer-sized and event and command parameters are intptr_t, so a 64-bit build passes real
 * pointers; a 32-bit build has exactly the offsets and sizes the engine has always used. Calls go
 * through TESSALY_CALL: stdcall on 32-bit x86 (the callee removes the arguments), the platform's
 * own convention elsewhere.
 *
 * This header is plain C as well as C++, because plug-in authors include it through the public
 * plug-in header.
 *
 * Layout checks: describe a record field by field with TESSALY_ABI_FIRST_FIELD and
 * TESSALY_ABI_FIELD_AFTER, and its size with TESSALY_ABI_SIZE. On a 32-bit build they assert the
 * exact offsets and size; on every build they assert that each field follows the one before it
 * without overlapping, so a field moved or resized is caught on 64-bit builds too. Records with
 * fields at unaligned offsets are declared between TESSALY_ABI_PACK_BEGIN and TESSALY_ABI_PACK_END.
 */
#ifndef TESSALY_PLATFORM_ABI_H
#define TESSALY_PLATFORM_ABI_H

#include <stddef.h>
#include <stdint.h>

#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define TESSALY_CALL __stdcall
#else
#define TESSALY_CALL __attribute__((stdcall))
#endif
#else
#define TESSALY_CALL
#endif

/* A pointer-sized address field (32 bits on a 32-bit build). */
typedef uintptr_t tessaly_address_t;
/* An event or command parameter: a number, or an address passed as a number. */
typedef intptr_t tessaly_param_t;

#if defined(__cplusplus)
#define TESSALY_ABI_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define TESSALY_ABI_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#define TESSALY_ABI_IS_32BIT (sizeof(void*) == 4)
#define TESSALY_ABI_FIELD_SIZE(type, field) sizeof(((type*)0)->field)

/* The record's first field: at offset 0 on every build. */
#define TESSALY_ABI_FIRST_FIELD(type, field) \
  TESSALY_ABI_STATIC_ASSERT(offsetof(type, field) == 0, #type "." #field " must come first")

/* `field` follows `previous`; on a 32-bit build it lies exactly at `offset32`. */
#define TESSALY_ABI_FIELD_AFTER(type, previous, field, offset32)                                  \
  TESSALY_ABI_STATIC_ASSERT(                                                                     \
      offsetof(type, previous) + TESSALY_ABI_FIELD_SIZE(type, previous) <= offsetof(type, field), \
      #type "." #field " must follow " #previous);                                               \
  TESSALY_ABI_STATIC_ASSERT(!TESSALY_ABI_IS_32BIT || offsetof(type, field) == (offset32),         \
                            #type "." #field " must lie at offset " #offset32 " on 32-bit builds")

/* The record's whole size on a 32-bit build. */
#define TESSALY_ABI_SIZE(type, size32)                                 \
  TESSALY_ABI_STATIC_ASSERT(!TESSALY_ABI_IS_32BIT || sizeof(type) == (size32), \
                            #type " must have " #size32 " bytes on 32-bit builds")

/* Records without padding: every field at the offset the previous one ends. */
#define TESSALY_ABI_PACK_BEGIN _Pragma("pack(push, 1)")
#define TESSALY_ABI_PACK_END _Pragma("pack(pop)")

#if defined(__cplusplus)
namespace tessaly::host {
using Address = tessaly_address_t;
using Param = tessaly_param_t;
}  // namespace tessaly::host
#endif

#endif /* TESSALY_PLATFORM_ABI_H */
