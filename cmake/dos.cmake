# The DOS program (GLYPHER.EXE) from the same libraries as the other programs, without
# the check of the setup (a DOS sysop's DOS is its own setup) and the built-in
# interpreter's walk. Linked by GNU ld with the .EXE's linker script into ELF, keeping only what the run reaches from its start, then
# copied out as the flat image DOS loads.
get_target_property(run_sources glypher_run SOURCES)
list(REMOVE_ITEM run_sources setup_check.cpp held_back_file_system.cpp)
set_target_properties(glypher_run PROPERTIES SOURCES "${run_sources}")
# Nor the ordered walk of the built-in interpreter's "attrib /s": the drive search on DOS
# runs DOS's own ATTRIB, and the walk's threads are not DOS's.
get_target_property(platform_sources glypher_platform SOURCES)
list(REMOVE_ITEM platform_sources ordered_walk.cpp)
set_target_properties(glypher_platform PROPERTIES SOURCES "${platform_sources}")

set(dos_script ${CMAKE_SOURCE_DIR}/src/platform/dos/dos.ld)
set(CMAKE_CXX_LINK_EXECUTABLE
    "ld -m elf_i386 -T ${dos_script} --gc-sections --no-check-sections -Map=<TARGET>.map <OBJECTS> --start-group <LINK_LIBRARIES> --end-group -o <TARGET>")
add_executable(glypher_dos_program src/dos_main.cpp src/dos_setup_check.cpp src/platform/dos/dos_runtime.cpp)
target_link_libraries(glypher_dos_program PRIVATE glypher_run glypher_dos)
set_target_properties(glypher_dos_program PROPERTIES OUTPUT_NAME GLYPHER SUFFIX .elf LINK_DEPENDS ${dos_script})
# The flat image of the header, the code and the data is the .EXE.
add_custom_command(TARGET glypher_dos_program POST_BUILD
  COMMAND objcopy -O binary $<TARGET_FILE:glypher_dos_program> ${CMAKE_BINARY_DIR}/GLYPHER.EXE
  COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:glypher_dos_program> -P ${CMAKE_SOURCE_DIR}/cmake/dos_size_check.cmake)

# A small .COM tool of the tests or the benchmark, from one file of 16-bit assembly
# (which may include others of its folder, named after DEPENDS): build-dos/<NAME>.COM,
# made by the target <target>.
function(glypher_dos_com target name source)
  cmake_parse_arguments(PARSE_ARGV 3 tool "" "" DEPENDS)
  set(com ${CMAKE_BINARY_DIR}/${name}.COM)
  get_filename_component(folder ${CMAKE_SOURCE_DIR}/${source} DIRECTORY)
  list(TRANSFORM tool_DEPENDS PREPEND ${folder}/)
  add_custom_command(OUTPUT ${com}
    COMMAND as --32 -I ${folder} -o ${CMAKE_BINARY_DIR}/${target}.o ${CMAKE_SOURCE_DIR}/${source}
    COMMAND ld -m elf_i386 -Ttext 0x100 --oformat binary -e _start -o ${com} ${CMAKE_BINARY_DIR}/${target}.o
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${tool_DEPENDS})
  add_custom_target(${target} ALL DEPENDS ${com})
endfunction()

# The DOS tests run on the host: they start DOSBox with the program and the test tools
# built for DOS: VIDSAVE.COM saves the screen from video memory, KEYFEED.COM types keys
# into the BIOS keyboard buffer, FAKESHR.COM stands in for SHARE's locks (tests/dos/*.S).
if(BUILD_TESTING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(dos_tool_environment "")
  foreach(tool vidsave keyfeed fakeshr)
    string(TOUPPER ${tool} tool_name)
    glypher_dos_com(${tool} ${tool_name} tests/dos/${tool}.S DEPENDS tool_text.S)
    string(APPEND dos_tool_environment "GLYPHER_${tool_name}=${CMAKE_BINARY_DIR}/${tool_name}.COM;")
  endforeach()
  file(GLOB dos_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/dos/test_*.py)
  foreach(test_file ${dos_tests})
    get_filename_component(test_name ${test_file} NAME_WE)
    add_test(NAME dos.${test_name}
             COMMAND ${Python3_EXECUTABLE} -m unittest -v ${test_name}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/dos)
    set_tests_properties(dos.${test_name} PROPERTIES
      ENVIRONMENT "${dos_tool_environment}GLYPHER_BIN=${CMAKE_BINARY_DIR}/GLYPHER.EXE;GLYPHER_DOS_BIN=${CMAKE_BINARY_DIR}/GLYPHER.EXE;GLYPHER_DOS_ZIP=${CMAKE_BINARY_DIR}/glypher-${PROJECT_VERSION}-dos.zip;GLYPHER_LINUX_BIN=${GLYPHER_LINUX_BIN};GLYPHER_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/lib:${CMAKE_SOURCE_DIR}/tests/dos"
      TIMEOUT 600)
  endforeach()
endif()

# The benchmark's floor (bench/dos_minimal.S): a DOS program that does no more than a
# prompt changer must; and its counter of a program's instructions (bench/dos_trace.S).
glypher_dos_com(dos_minimal MINIMAL bench/dos_minimal.S)
glypher_dos_com(dos_trace TRACE bench/dos_trace.S)

# `make dos-package`: the program and its documents for DOS sysops in one zip.
configure_file(${CMAKE_SOURCE_DIR}/doc/glypher.1 ${CMAKE_BINARY_DIR}/package-sources/glypher.1 @ONLY)
add_custom_target(dos_package
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=${CMAKE_BINARY_DIR}/GLYPHER.EXE -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DMANUAL=${CMAKE_BINARY_DIR}/package-sources/glypher.1 -DSTAGE=${CMAKE_BINARY_DIR}/package
          -DZIP=${CMAKE_BINARY_DIR}/glypher-${PROJECT_VERSION}-dos.zip -P ${CMAKE_SOURCE_DIR}/cmake/dos_package.cmake
  DEPENDS glypher_dos_program
  VERBATIM)
