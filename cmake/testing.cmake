# talvoro_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [ENV K=V ...])
# One GoogleTest executable registered with CTest, each test case its own CTest entry.
function(talvoro_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  talvoro_target_warnings(${T_NAME})
  include(GoogleTest)
  # Listing the cases through an emulator (wine) on a loaded machine can take longer than the default 5 s.
  if(CMAKE_CROSSCOMPILING)
    set(discovery_timeout 120)
  else()
    set(discovery_timeout 30)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery_timeout}
    PROPERTIES ENVIRONMENT "${T_ENV}")
endfunction()
