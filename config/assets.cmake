# Generates the embedded assets at build time and appends the sources to
# TALVORO_CONFIG_GENERATED_SOURCES:
#   assets_data.cpp        talvoro::asset_table(), every file of the frontend folder (../src) as Brotli
#   default_icon_data.cpp  talvoro::default_window_icon(), the first image of icons/icon.ico
# The target talvoro_config_generated builds both, for other targets that compile them directly.
# The tools come from tools/CMakeLists.txt (talvoro_host_tool), which also covers cross builds.

set(TALVORO_FRONTEND_DIR ${PROJECT_SOURCE_DIR}/src)
set(TALVORO_WINDOWS_ICON ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(TALVORO_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)

file(GLOB_RECURSE TALVORO_FRONTEND_FILES CONFIGURE_DEPENDS ${TALVORO_FRONTEND_DIR}/*)
talvoro_host_tool(TALVORO_EMBED_ASSETS talvoro_embed_assets)
talvoro_host_tool(TALVORO_DECODE_ICON talvoro_decode_icon)

add_custom_command(
  OUTPUT ${TALVORO_GENERATED_DIR}/assets_data.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TALVORO_GENERATED_DIR}
  COMMAND ${TALVORO_EMBED_ASSETS} ${TALVORO_FRONTEND_DIR} ${TALVORO_GENERATED_DIR}/assets_data.cpp
  DEPENDS ${TALVORO_FRONTEND_FILES} ${TALVORO_EMBED_ASSETS_DEPENDS}
  COMMENT "Embedding the frontend folder"
  VERBATIM
)
add_custom_command(
  OUTPUT ${TALVORO_GENERATED_DIR}/default_icon_data.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TALVORO_GENERATED_DIR}
  COMMAND ${TALVORO_DECODE_ICON} ${TALVORO_WINDOWS_ICON} ${TALVORO_GENERATED_DIR}/default_icon_data.cpp
  DEPENDS ${TALVORO_WINDOWS_ICON} ${TALVORO_DECODE_ICON_DEPENDS}
  COMMENT "Decoding the default window icon"
  VERBATIM
)

set(TALVORO_ASSET_SOURCES
  ${TALVORO_GENERATED_DIR}/assets_data.cpp
  ${TALVORO_GENERATED_DIR}/default_icon_data.cpp
)
add_custom_target(talvoro_config_generated DEPENDS ${TALVORO_ASSET_SOURCES})
set_property(GLOBAL PROPERTY TALVORO_ASSET_SOURCES ${TALVORO_ASSET_SOURCES})
list(APPEND TALVORO_CONFIG_GENERATED_SOURCES ${TALVORO_ASSET_SOURCES})
