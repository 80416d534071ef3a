# Firebird's C API header, ibase.h (Debian's firebird-dev), for the "wz"
# export tool. The tool loads the client library at run time and links
# nothing of Firebird, so the header is all the build needs. It declares plain
# C types and functions that compile unchanged with mingw-w64, so the Windows
# build takes the same file, copied alone into the build folder (the rest of
# the native include folder must not reach a cross build).
# Gives the imported target tsb::firebird_headers.

if(TARGET tsb::firebird_headers)
  return()
endif()

if(WIN32)
  find_file(TSB_FIREBIRD_IBASE_H ibase.h PATHS /usr/include NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TSB_FIREBIRD_IBASE_H)
    message(FATAL_ERROR "ibase.h not found; install firebird-dev (scripts/install-deps.sh)")
  endif()
  set(_tsb_firebird_include ${CMAKE_BINARY_DIR}/firebird-include)
  configure_file(${TSB_FIREBIRD_IBASE_H} ${_tsb_firebird_include}/ibase.h COPYONLY)
else()
  find_path(_tsb_firebird_include ibase.h)
  if(NOT _tsb_firebird_include)
    message(FATAL_ERROR "ibase.h not found; install firebird-dev (scripts/install-deps.sh)")
  endif()
endif()

add_library(tsb::firebird_headers INTERFACE IMPORTED GLOBAL)
# -isystem keeps the header's own warnings out of our builds.
target_include_directories(tsb::firebird_headers SYSTEM INTERFACE ${_tsb_firebird_include})
unset(_tsb_firebird_include)
