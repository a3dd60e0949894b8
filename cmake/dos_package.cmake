# Run by the dos_package target (cmake -P): the DOS program, the README for DOS sysops,
# the manual as text and an example control file in code page 437, with DOS line ends
# and 8.3 names, in one zip.
#   -DPROGRAM=... -DSOURCE_DIR=... -DMANUAL=... -DSTAGE=... -DZIP=...
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(COPY_FILE "${PROGRAM}" "${STAGE}/GLYPHER.EXE")
file(COPY_FILE "${SOURCE_DIR}/packaging/dos/GLYPHER.CTL" "${STAGE}/GLYPHER.CTL")

# Text with CR LF line ends (the sources have LF).
function(dos_text text target)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${target}" "${text}")
endfunction()

file(READ "${SOURCE_DIR}/packaging/dos/README.TXT" readme)
dos_text("${readme}" "${STAGE}/README.TXT")

# The manual in plain ASCII without overstriking, readable by any DOS viewer.
execute_process(COMMAND groff -man -Tascii -ww -P-c -P-b -P-o -P-u "${MANUAL}"
                OUTPUT_VARIABLE manual ERROR_VARIABLE warnings RESULT_VARIABLE formatted)
if(NOT formatted EQUAL 0 OR warnings)
  message(FATAL_ERROR "groff could not format the manual page: ${warnings}")
endif()
dos_text("${manual}" "${STAGE}/GLYPHER.TXT")

file(REMOVE "${ZIP}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${ZIP}" --format=zip GLYPHER.EXE GLYPHER.CTL README.TXT GLYPHER.TXT
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "the zip could not be made")
endif()
