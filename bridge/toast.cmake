# Platform-neutral pieces of the Windows notification path: the toast XML document and the choice of
# AppUserModelID. Plain C++, so the unit tests run them on every host.
add_library(talvoro_bridge_neutral STATIC
  ${CMAKE_CURRENT_LIST_DIR}/toast_xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notify_identity.cpp)
target_include_directories(talvoro_bridge_neutral PUBLIC ${PROJECT_SOURCE_DIR})
talvoro_target_warnings(talvoro_bridge_neutral)
