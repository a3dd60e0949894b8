/* The code that every run of glypher executes, laid out ahead of the rest of the
   program's code. The kernel maps a program's code 64 KiB at a time, at the first
   fault in each such window, so code spread over the whole program makes a run map all
   of it; gathered here, a normal run meets two windows of its code instead of five.

   Given to the linker with -T, this adds one output section before .text and leaves
   the default layout otherwise as it is. A pattern that matches nothing (a file renamed,
   another compiler's runtime) only leaves that code in .text. Inline functions and
   templates are taken from the file whose copy the linker keeps; the parts that the
   compiler split off as cold (.text.unlikely) stay in .text. */
SECTIONS
{
  .text.glypher.hot :
  {
    /* The start and end of every run: main, static set-up, the C start files, and
       the program's finishing code (its pieces in the order the start files give
       them, as the default .fini section has them), which would otherwise stand
       alone in a window of its own at the end. */
    *(.text.startup .text.startup.*)
    *crt1.o(.text) *crti.o(.text) *crtbegin*.o(.text)
    KEEP (*(SORT_NONE(.fini)))
    /* The C++ runtime's pieces that every run calls: allocation, the exception pool's
       set-up, the error categories. */
    *libstdc++.a:new_op.o(.text .text._Z*)
    *libstdc++.a:new_opv.o(.text .text._Z*)
    *libstdc++.a:del_op.o(.text .text._Z*)
    *libstdc++.a:del_ops.o(.text .text._Z*)
    *libstdc++.a:del_opv.o(.text .text._Z*)
    *libstdc++.a:eh_alloc.o(.text .text._Z*)
    *libstdc++.a:system_error.o(.text .text._Z*)
    /* The run's steps and the services they use. */
    *main.cpp.o(.text .text._Z*)
    *libglypher_run.a:run_program.cpp.o(.text .text._Z*)
    *libglypher_run.a:command_tail.cpp.o(.text .text._Z*)
    *libglypher_services.a:*(.text .text._Z*)
    *libglypher_settings.a:*(.text .text._Z*)
    *libglypher_bbs.a:*(.text .text._Z*)
    *libglypher_select.a:prompt_selection.cpp.o(.text .text._Z*)
    /* The host layer's files, names, environment and console. */
    *libglypher_platform.a:posix_platform.cpp.o(.text .text._Z*)
    *libglypher_platform.a:posix_process.cpp.o(.text .text._Z*)
    *libglypher_platform.a:posix_drives.cpp.o(.text .text._Z*)
    *libglypher_platform.a:posix_errors.cpp.o(.text .text._Z*)
    *libglypher_platform.a:posix_console.cpp.o(.text .text._Z*)
    *libglypher_platform.a:fd_output.cpp.o(.text .text._Z*)
    *libglypher_platform.a:dos_names.cpp.o(.text .text._Z*)
    *libglypher_platform.a:environment_lookup.cpp.o(.text .text._Z*)
    *libglypher_platform.a:posix_child_programs.cpp.o(.text .text._Z*)
    *libglypher_platform.a:posix_file_system.cpp.o(.text .text._Z*)
    /* Last, what only a run on a terminal draws with, so that a redirected run does
       not reach past the windows above. */
    *libglypher_platform.a:terminal_display.cpp.o(.text .text._Z*)
    *libglypher_platform.a:terminal_display_charset.cpp.o(.text .text._Z*)
  }
}
INSERT BEFORE .text;
