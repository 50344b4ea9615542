# Fails when a C++ file of ours is not as clang-format (with the project's .clang-format) writes it.
#   cmake -DSOURCE_DIR=<source root> -DCLANG_FORMAT=<clang-format> [-DGIT=<git>] -P check_format.cmake
# Ours is every C, C++ and header file git tracks or would track (new files not yet added included), in
# whatever folder. A source tree that is no git checkout is searched whole instead.
set(sources "")
if(GIT)
  # Names as they are, one a line (CMake strings cannot hold the NUL of -z).
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} -c core.quotePath=false ls-files --cached --others
      --exclude-standard -- "*.h" "*.cpp" "*.c"
    RESULT_VARIABLE listed OUTPUT_VARIABLE files ERROR_QUIET)
endif()
if(GIT AND listed EQUAL 0)
  string(REPLACE "\n" ";" files "${files}")
  foreach(file IN LISTS files)
    # A file deleted in the working tree is still listed until the deletion is committed.
    if(file AND EXISTS ${SOURCE_DIR}/${file})
      list(APPEND sources ${SOURCE_DIR}/${file})
    endif()
  endforeach()
else()
  # Every folder but the build trees and the hidden ones (the preset builds go to build/ in the tree).
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
  list(FILTER tops EXCLUDE REGEX "^(build|\\..*)$")
  foreach(top IN LISTS tops)
    if(IS_DIRECTORY ${SOURCE_DIR}/${top})
      file(GLOB_RECURSE found ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp ${SOURCE_DIR}/${top}/*.c)
      list(APPEND sources ${found})
    elseif(top MATCHES "\\.(h|cpp|c)$")
      list(APPEND sources ${SOURCE_DIR}/${top})
    endif()
  endforeach()
  # Only what the project writes: not what npm installs, not a build tree or cache inside a folder.
  list(FILTER sources EXCLUDE REGEX "/node_modules/|/build/|/\\.[^/]+/")
endif()
list(REMOVE_DUPLICATES sources)
if(NOT sources)
  message(FATAL_ERROR "no C++ files found under ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror --style=file ${sources}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted[^\n]*" lines "${errors}")
  list(JOIN lines "\n  " text)
  message(FATAL_ERROR "not formatted (run clang-format -i on these files):\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files formatted")
