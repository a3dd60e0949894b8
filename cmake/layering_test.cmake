# The layering as tests: a probe file that includes one header, built with the
# include path of one library. A header of a layer the library may not use must be
# missing there; one it may use must be found, so that the probes themselves are
# shown to work. The probes build in this tree one after the other.
function(glypher_include_probe library header outcome)
  string(MAKE_C_IDENTIFIER "${library}_${header}" name)
  set(probe ${CMAKE_BINARY_DIR}/layering/${name}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  add_library(layering_${name} OBJECT EXCLUDE_FROM_ALL ${probe})
  target_link_libraries(layering_${name} PRIVATE ${library})
  set(test layering.${library}.${header})
  add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layering_${name})
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK layering)
  if(outcome STREQUAL "missing")
    set_tests_properties(${test} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}: No such file or directory|'${header}' file not found")
  endif()
endfunction()

# Upwards, sideways between the steps, and from the shared platform into a system's.
glypher_include_probe(glypher_platform file_services.h missing)
glypher_include_probe(glypher_platform posix_file_system.h missing)
glypher_include_probe(glypher_posix file_services.h missing)
glypher_include_probe(glypher_services control_file_location.h missing)
glypher_include_probe(glypher_settings bbs_config.h missing)
glypher_include_probe(glypher_settings run_program.h missing)
glypher_include_probe(glypher_bbs prompt_selection.h missing)
glypher_include_probe(glypher_select run_program.h missing)
# Downwards: found.
glypher_include_probe(glypher_run control_file_location.h found)
glypher_include_probe(glypher_settings file_services.h found)
glypher_include_probe(glypher_services platform.h found)
