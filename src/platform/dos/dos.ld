/* The DOS program as a small-model .EXE: its code in one segment, its data, heap and
   stack in another (DS = ES = SS), each from offset 0. Linked as ELF, so that the
   sections nothing reaches go, then copied out flat by objcopy: the MZ header, the code,
   the data. The header needs no relocations: the start code takes its data segment
   from SS, which DOS sets. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS {
  .text 0 : AT(32) { KEEP(*(.text.start)) *(.text .text.*) . = ALIGN(16); }
  __code_paragraphs = SIZEOF(.text) / 16;
  .rodata 0 : AT(32 + SIZEOF(.text)) { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) . = ALIGN(16); }
  __data_image_end = .;
  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.* COMMON) . = ALIGN(4); __bss_end = .; }
  __heap_start = .;
  __image_size = 32 + SIZEOF(.text) + __data_image_end;
  /* The data segment is 64 KB whole: what the image does not hold DOS adds. */
  __extra_paragraphs = (0x10000 - __data_image_end) / 16;
  .header 0 : AT(0) {
    SHORT(0x5A4D)
    SHORT(__image_size % 512)
    SHORT((__image_size + 511) / 512)
    SHORT(0)                  /* relocations */
    SHORT(2)                  /* header paragraphs */
    SHORT(__extra_paragraphs) /* the least memory beyond the image */
    SHORT(__extra_paragraphs) /* and the most: the rest stays free for COMSPEC */
    SHORT(__code_paragraphs)  /* SS, from the start of the image */
    SHORT(0xFFFC)             /* SP */
    SHORT(0)                  /* checksum */
    SHORT(_start)             /* IP */
    SHORT(0)                  /* CS */
    SHORT(0x1C)
    SHORT(0)
    LONG(0)
  }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gcc_except_table*) }
}
