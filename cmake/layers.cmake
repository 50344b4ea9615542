# Include roots by layer. Every file of ours includes by its path from the source root
# ("toolkit/router.h"), but a layer's include root is a folder of the build tree holding links to only
# the parts of the source tree that layer may use, so an include from a wrong layer fails to compile:
#   url          toolkit/url/ and toolkit/result.h: nothing else of ours
#   toolkit      the neutral toolkit: toolkit/ without its backends
#   gtk, win32   one backend each, the only layers that see GTK, WebKit or Windows headers
#   fake         the in-memory backend for the unit tests
#   application  shell/, bridge/, config/, which see the neutral toolkit and nothing below it
# Tests, tools, fuzz targets and benchmarks include from the source root itself.
set(TALVORO_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)

function(talvoro_layer_link layer path)
  set(link ${TALVORO_LAYERS_DIR}/${layer}/${path})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${link})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${link} SYMBOLIC)
  endif()
endfunction()

talvoro_layer_link(url toolkit/url)
talvoro_layer_link(url toolkit/result.h)

# Every entry of toolkit/ but the backends; the glob is checked again at each build, so a new file
# of the core is seen without configuring by hand.
file(GLOB talvoro_toolkit_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/toolkit/*)
foreach(entry ${talvoro_toolkit_entries})
  if(NOT entry MATCHES "^toolkit/(gtk|win32|fake|CMakeLists\\.txt)$")
    talvoro_layer_link(toolkit ${entry})
  endif()
endforeach()
foreach(backend gtk win32 fake)
  talvoro_layer_link(${backend} toolkit/${backend})
endforeach()
foreach(folder shell bridge config)
  talvoro_layer_link(application ${folder})
endforeach()

# talvoro_layer(<target> <PUBLIC|PRIVATE> <layer>...): the target's sources (and, PUBLIC, its users')
# include from these layers' roots.
function(talvoro_layer target scope)
  foreach(layer ${ARGN})
    target_include_directories(${target} ${scope} ${TALVORO_LAYERS_DIR}/${layer})
  endforeach()
endfunction()
