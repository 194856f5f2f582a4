/* Added to the linker's own script for the optimised unpacker library: no unwind tables (no
 * exception ever passes through the library, whose callers catch everything in their callbacks)
 * and no comments. */
SECTIONS { /DISCARD/ : { *(.eh_frame) *(.eh_frame_hdr) *(.comment) } } INSERT AFTER .text;
