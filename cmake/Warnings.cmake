# Warning flags shared by every target of the project, on both toolchains.
function(tsb_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(TSB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
