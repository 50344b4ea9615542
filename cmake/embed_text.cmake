# talvoro_embed_text(OUT NAMESPACE ns SYMBOL name FILE path)
# Generates a C++ source defining `const std::string_view ns::name` with the file's bytes, unchanged.
function(talvoro_embed_text out)
  cmake_parse_arguments(E "" "NAMESPACE;SYMBOL;FILE" "" ${ARGN})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/embedded_${E_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${E_FILE} -DOUTPUT=${generated} -DNAMESPACE=${E_NAMESPACE} -DSYMBOL=${E_SYMBOL}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_text_run.cmake
    DEPENDS ${E_FILE} ${CMAKE_SOURCE_DIR}/cmake/embed_text_run.cmake
    VERBATIM)
  set(${out} ${generated} PARENT_SCOPE)
endfunction()
