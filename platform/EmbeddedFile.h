// Files carried inside a program's read-only data, included byte for byte when it is built.
//
// TESSALY_EMBED(symbol, "path") places the file between the hidden symbols symbol_begin and
// symbol_end; the path is a string literal the build gives, and the build makes the including
// source depend on the file, so a changed file is linked in again.
#pragma once

#define TESSALY_EMBED(symbol, file)                      \
  asm(".section .rodata\n"                               \
      ".balign 16\n"                                     \
      ".global " #symbol "_begin\n"                      \
      ".hidden " #symbol "_begin\n" #symbol "_begin:\n"  \
      ".incbin \"" file "\"\n"                           \
      ".global " #symbol "_end\n"                        \
      ".hidden " #symbol "_end\n" #symbol "_end:\n"      \
      ".previous\n")
