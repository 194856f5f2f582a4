/* A decoder for raw deflate streams, in C so that the Windows setup program's loader, which carries
 * no C++ runtime, shares it with the engine (support/Inflate.h wraps it for C++). It is small on
 * purpose: one bit at a time, no tables beyond the code lengths, as what it decodes (the engine,
 * the resources it carries) is decoded once per run. */
#ifndef TESSALY_SUPPORT_RAW_INFLATE_H
#define TESSALY_SUPPORT_RAW_INFLATE_H

#include <stddef.h>

#if defined(__cplusplus)
extern "C" {
#endif

/* The bytes `input` decodes to, in a buffer from malloc that the caller frees, and their count in
 * `*outputSize`; NULL when the stream is damaged, ends early, would decode to more than `maxSize`
 * bytes, or memory runs out. */
unsigned char* tessaly_inflate_raw(const unsigned char* input, size_t inputSize, size_t maxSize,
                                   size_t* outputSize);

#if defined(__cplusplus)
}
#endif

#endif /* TESSALY_SUPPORT_RAW_INFLATE_H */
