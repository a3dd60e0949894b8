# Run by the windows_package target (cmake -P): gathers both programs, the README
# written for Windows, the manual page as text and the LICENSE, with DOS line ends for
# the text files, and zips them.
#   -DPROGRAM64=... -DSTRIP64=... -DPROGRAM32=... -DSTRIP32=... -DSOURCE_DIR=...
#   -DMANUAL=... -DSTAGE=... -DZIP=...
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")

# Each program in a folder of its own, so that either one keeps the name GLYPHER.EXE
# that its screens show and that a sysop's batch files call. The packaged programs
# carry no debugging information.
foreach(bits 64 32)
  if(NOT PROGRAM${bits} OR NOT EXISTS "${PROGRAM${bits}}")
    message(FATAL_ERROR "the ${bits}-bit program is missing (${PROGRAM${bits}}): make windows-package builds both")
  endif()
  set(folder "${STAGE}/${bits}-BIT")
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${PROGRAM${bits}}" "${folder}/GLYPHER.EXE")
  if(STRIP${bits})
    execute_process(COMMAND "${STRIP${bits}}" "${folder}/GLYPHER.EXE" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR "${STRIP${bits}} could not strip the ${bits}-bit program")
    endif()
  endif()
endforeach()

# The manual in groff's UTF-8 form, so that every glyph it shows is kept, and without
# overstriking, so that the text reads as it is in any editor. The byte order mark
# lets Notepad, back to Windows XP, read it as UTF-8 in every locale.
execute_process(COMMAND groff -man -Tutf8 -ww -P-c -P-b -P-o -P-u "${MANUAL}"
                OUTPUT_VARIABLE manual ERROR_VARIABLE warnings RESULT_VARIABLE formatted)
if(NOT formatted EQUAL 0)
  message(FATAL_ERROR "groff could not format doc/glypher.1 (Debian package groff-base)")
endif()
if(NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff warns about doc/glypher.1:\n${warnings}")
endif()

function(write_dos_text name text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${STAGE}/${name}" "${text}")
endfunction()

string(ASCII 239 187 191 byte_order_mark)
write_dos_text(GLYPHER.TXT "${byte_order_mark}${manual}")
foreach(pair "packaging/windows/README.TXT;README.TXT" "LICENSE;LICENSE.TXT")
  list(GET pair 0 source)
  list(GET pair 1 target)
  if(NOT EXISTS "${SOURCE_DIR}/${source}")
    message(FATAL_ERROR "${source} is missing from the source tree")
  endif()
  file(READ "${SOURCE_DIR}/${source}" text)
  write_dos_text(${target} "${text}")
endforeach()

file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip
                        README.TXT 64-BIT/GLYPHER.EXE 32-BIT/GLYPHER.EXE GLYPHER.TXT LICENSE.TXT
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "the zip could not be made")
endif()
message(STATUS "Windows package: ${ZIP}")
