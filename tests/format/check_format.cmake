# Fails when a C++ file of ours is not as clang-format (with the project's .clang-format) writes it.
#   cmake -DSOURCE_DIR=<source root> -DCLANG_FORMAT=<clang-format> -P check_format.cmake
set(folders toolkit shell bridge config tools tests bench fuzz)
set(patterns "")
foreach(folder ${folders})
  foreach(extension h cpp c)
    list(APPEND patterns ${SOURCE_DIR}/${folder}/*.${extension})
  endforeach()
endforeach()
file(GLOB_RECURSE sources ${patterns})
# Only what the project writes: not what npm installs, not a build tree inside a folder.
list(FILTER sources EXCLUDE REGEX "/node_modules/|/build/")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror --style=file ${sources}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted[^\n]*" lines "${errors}")
  list(JOIN lines "\n  " text)
  message(FATAL_ERROR "not formatted (run clang-format -i on these files):\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files formatted")
