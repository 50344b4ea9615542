# talvoro_configure_windows_resources(<var>)
# Configures talvoro-chat.rc for the current binary folder and returns its path in <var>; add it to
# the executable's sources (with the RC language enabled, CMake compiles it with windres). The icon
# group comes from icons/icon.ico, the version block from the project's version.
function(talvoro_configure_windows_resources var)
  set(TALVORO_RC_ICON ${PROJECT_SOURCE_DIR}/icons/icon.ico)
  set(TALVORO_RC_MANIFEST ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/talvoro-chat.manifest)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/talvoro-chat.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/talvoro-chat.rc.in ${rc} @ONLY)
  # windres reports no dependencies: name the files it reads.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${TALVORO_RC_ICON};${TALVORO_RC_MANIFEST}")
  set(${var} ${rc} PARENT_SCOPE)
endfunction()
