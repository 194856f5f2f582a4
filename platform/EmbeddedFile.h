// Files carried inside a program's read-only data, included byte for byte when it is built.
//
// TESSALY_EMBED(symbol, "path") places the file between the symbols symbol_begin and symbol_end;
// the path is a string literal the build gives, and the build makes the including source depend on
// the file, so a changed file is linked in again. The symbols are hidden in an ELF program. A PE
// program has neither hidden symbols nor a section stack: the file goes to its read-only data
// section ".rdata", and the assembler's names carry the C prefix of the target (an underscore on
// 32-bit x86), so that C code finds them under their plain names.
#pragma once

#define TESSALY_EMBED_TEXT(x) #x
#define TESSALY_EMBED_NAME(prefix, symbol) TESSALY_EMBED_TEXT(prefix) #symbol

#if defined(_WIN32)
#define TESSALY_EMBED(symbol, file)                                                    \
  asm(".section .rdata,\"dr\"\n"                                                      \
      ".balign 16\n"                                                                   \
      ".globl " TESSALY_EMBED_NAME(__USER_LABEL_PREFIX__, symbol##_begin) "\n"         \
      TESSALY_EMBED_NAME(__USER_LABEL_PREFIX__, symbol##_begin) ":\n"                  \
      ".incbin \"" file "\"\n"                                                         \
      ".globl " TESSALY_EMBED_NAME(__USER_LABEL_PREFIX__, symbol##_end) "\n"           \
      TESSALY_EMBED_NAME(__USER_LABEL_PREFIX__, symbol##_end) ":\n"                    \
      ".text\n")
#else
#define TESSALY_EMBED(symbol, file)                      \
  asm(".section .rodata\n"                               \
      ".balign 16\n"                                     \
      ".global " #symbol "_begin\n"                      \
      ".hidden " #symbol "_begin\n" #symbol "_begin:\n"  \
      ".incbin \"" file "\"\n"                           \
      ".global " #symbol "_end\n"                        \
      ".hidden " #symbol "_end\n" #symbol "_end:\n"      \
      ".previous\n")
#endif
