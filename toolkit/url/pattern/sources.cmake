# The URL Pattern matcher, part of toolkit_url. toolkit/url/CMakeLists.txt includes this file
# before it creates the library.

set(_talvoro_url_pattern_dir ${CMAKE_CURRENT_LIST_DIR})
# Patterns are compiled once, at start: these sources are built for size. Matching (component,
# url_components, url_pattern and the engines) runs on every page call and keeps the configuration's
# optimisation.
set(_talvoro_url_pattern_compiler
  ${_talvoro_url_pattern_dir}/canonicalization.cpp
  ${_talvoro_url_pattern_dir}/constructor_string_parser.cpp
  ${_talvoro_url_pattern_dir}/ecmascript_regexp.cpp
  ${_talvoro_url_pattern_dir}/init_processing.cpp
  ${_talvoro_url_pattern_dir}/pattern_parser.cpp
  ${_talvoro_url_pattern_dir}/pattern_string_generation.cpp
  ${_talvoro_url_pattern_dir}/regexp_character_class.cpp
  ${_talvoro_url_pattern_dir}/regexp_generation.cpp
  ${_talvoro_url_pattern_dir}/tokenizer.cpp
  ${_talvoro_url_pattern_dir}/unicode_data.cpp
)
list(APPEND TOOLKIT_URL_PATTERN_SOURCES
  ${_talvoro_url_pattern_compiler}
  ${_talvoro_url_pattern_dir}/component.cpp
  ${_talvoro_url_pattern_dir}/std_regex_engine.cpp
  ${_talvoro_url_pattern_dir}/url_components.cpp
  ${_talvoro_url_pattern_dir}/url_pattern.cpp
)
if(COMMAND talvoro_size_optimised)
  talvoro_size_optimised(${_talvoro_url_pattern_compiler})
endif()

# PCRE2 (Debian: libpcre2-dev) is the regular expression engine where it is found; the Windows
# cross build has none and uses std::regex. See pcre2_regex_engine.h for what it does better.
option(TALVORO_URL_PATTERN_PCRE2 "Match URL patterns with PCRE2 where it is available" ON)
if(TALVORO_URL_PATTERN_PCRE2 AND NOT WIN32)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(TALVORO_PCRE2 QUIET IMPORTED_TARGET GLOBAL libpcre2-8)
  endif()
endif()

if(TALVORO_PCRE2_FOUND)
  list(APPEND TOOLKIT_URL_PATTERN_SOURCES ${_talvoro_url_pattern_dir}/pcre2_regex_engine.cpp)
  # The library target does not exist yet at this point: link it once the directory is done.
  function(_talvoro_url_pattern_use_pcre2)
    # PUBLIC: every user of the headers must see the same DefaultRegexEngine.
    target_compile_definitions(toolkit_url PUBLIC TALVORO_URL_PATTERN_HAVE_PCRE2=1)
    target_link_libraries(toolkit_url PRIVATE PkgConfig::TALVORO_PCRE2)
  endfunction()
  cmake_language(DEFER CALL _talvoro_url_pattern_use_pcre2)
endif()

