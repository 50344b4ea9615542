# Size of the optimised Linux program. Every function and every constant table gets a section of its
# own, so the linker can leave out whatever nothing reaches (the static libraries carry code the
# program never calls: other regular expression engines, test seams, unused parts of the URL API).
# Debug builds keep everything, for the debugger's sake.
#
# Code that runs once and is not on a hot road (compiling URL patterns at start, with its Unicode
# tables) is optimised for size instead: talvoro_size_optimised() marks such sources where they are
# listed.

if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(_talvoro_optimised_configs "$<CONFIG:Release,MinSizeRel,RelWithDebInfo>")
  add_compile_options("$<${_talvoro_optimised_configs}:-ffunction-sections;-fdata-sections>")
  add_link_options("$<${_talvoro_optimised_configs}:LINKER:--gc-sections>")
endif()

# Sources compiled with -Os in optimised builds (the flag comes after the configuration's -O2/-O3,
# so it wins).
function(talvoro_size_optimised)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS
      "$<$<CONFIG:Release,MinSizeRel,RelWithDebInfo>:-Os>")
  endif()
endfunction()

# GTK's pkg-config flags link every program with --export-dynamic (gmodule-2.0 asks for it, so that
# GtkBuilder files can name signal handlers in the executable). The program has no such files, and
# exporting its every symbol kept them all from the section collection above and filled the dynamic
# symbol table: the option is turned off again for the program. It goes among the libraries, since
# the linker takes the last of the two and the libraries come after every link option.
function(talvoro_program_size target)
  if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_libraries(${target} PRIVATE "-Wl,--no-export-dynamic")
  endif()
endfunction()
