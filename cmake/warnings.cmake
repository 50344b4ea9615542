# One place for the warning flags of every target of ours.
function(talvoro_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(TALVORO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
