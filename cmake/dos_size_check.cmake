# Fails the build of a DOS program whose code does not fit its segment, or whose data
# leaves too little of its 64 KB segment for the heap and the stack.
execute_process(COMMAND nm ${ELF} OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-f]+) A __code_paragraphs" _ "${symbols}")
math(EXPR code_size "0x${CMAKE_MATCH_1} * 16")
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __heap_start" _ "${symbols}")
math(EXPR room "65536 - 0x${CMAKE_MATCH_1}")
message(STATUS "GLYPHER.EXE: ${code_size} bytes of code; ${room} bytes of its data segment left for the heap and the stack")
if(code_size GREATER 65536 OR room LESS 32768)
  message(FATAL_ERROR "GLYPHER.EXE does not fit its segments")
endif()
