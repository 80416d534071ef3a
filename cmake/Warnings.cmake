# Warning flags shared by every target of the project, on both toolchains.
function(tsb_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports -Wrestrict inside libstdc++'s own string code at -O2
    # (a known false positive), which -Werror would turn into a failure.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TSB_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
