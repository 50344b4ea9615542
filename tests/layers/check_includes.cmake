# The layers' include roots stop a wrong-layer include written from the source root
# ("toolkit/gtk/gtk_window.h" from the core). A quoted include is also looked up beside the including
# file, which those roots cannot stop ("gtk/gtk_window.h" from toolkit/): so a quoted include either
# starts at the source root or names a file in the including file's own folder, nothing in between.
#   cmake -DSOURCE_DIR=<source root> -P check_includes.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/toolkit/*.h ${SOURCE_DIR}/toolkit/*.cpp ${SOURCE_DIR}/toolkit/*.inc
  ${SOURCE_DIR}/shell/*.h ${SOURCE_DIR}/shell/*.cpp
  ${SOURCE_DIR}/bridge/*.h ${SOURCE_DIR}/bridge/*.cpp
  ${SOURCE_DIR}/config/*.h ${SOURCE_DIR}/config/*.cpp)
set(roots toolkit/ shell/ bridge/ config/)
set(bad "")
foreach(source ${sources})
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(folder ${source} DIRECTORY)
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    set(from_root FALSE)
    foreach(root ${roots})
      string(FIND "${included}" "${root}" at)
      if(at EQUAL 0)
        set(from_root TRUE)
      endif()
    endforeach()
    if(from_root)
      continue()
    endif()
    # Generated headers (embedded texts) live in the build tree and carry no folder.
    string(FIND "${included}" "/" slash)
    if(slash EQUAL -1 AND (EXISTS ${SOURCE_DIR}/${folder}/${included} OR NOT EXISTS ${SOURCE_DIR}/${included}))
      continue()
    endif()
    list(APPEND bad "${source}: #include \"${included}\"")
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "includes that go around the layers (write them from the source root):\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files checked: every quoted include starts at the source root or names a sibling")
