# Run by the windows_package target (cmake -P): gathers glypher.exe, the README, the
# manual page as plain text and the LICENSE, with DOS line ends for the text files,
# and zips them.
#   -DPROGRAM=... -DSTRIP=... -DSOURCE_DIR=... -DMANUAL=... -DSTAGE=... -DZIP=...
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(COPY "${PROGRAM}" DESTINATION "${STAGE}")
# The packaged program carries no debugging information.
if(STRIP)
  execute_process(COMMAND "${STRIP}" "${STAGE}/glypher.exe" RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "${STRIP} could not strip glypher.exe")
  endif()
endif()

# groff without overstriking, so that the text reads as it is in any editor.
execute_process(COMMAND groff -man -Tascii -P-c -P-b -P-o -P-u "${MANUAL}"
                OUTPUT_VARIABLE manual RESULT_VARIABLE formatted)
if(NOT formatted EQUAL 0)
  message(FATAL_ERROR "groff could not format doc/glypher.1 (Debian package groff-base)")
endif()

function(write_dos_text name text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${STAGE}/${name}" "${text}")
endfunction()

write_dos_text(GLYPHER.TXT "${manual}")
foreach(pair "README.md;README.TXT" "LICENSE;LICENSE.TXT")
  list(GET pair 0 source)
  list(GET pair 1 target)
  if(NOT EXISTS "${SOURCE_DIR}/${source}")
    message(FATAL_ERROR "${source} is missing from the source tree")
  endif()
  file(READ "${SOURCE_DIR}/${source}" text)
  write_dos_text(${target} "${text}")
endforeach()

file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip glypher.exe README.TXT GLYPHER.TXT LICENSE.TXT
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "the zip could not be made")
endif()
message(STATUS "Windows package: ${ZIP}")
