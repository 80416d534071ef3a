# Reads a link map (MAP) and fails when a member of the threading run-time
# library (winpthreads) went into the linked file, or when the map does not
# show the library's own answer to the POSIX thread calls in its place.
#
#   cmake -DMAP=<file>.map -P check_link_map.cmake
if(NOT EXISTS "${MAP}")
  message(FATAL_ERROR "no link map at ${MAP}")
endif()
file(READ "${MAP}" map)
string(REGEX MATCH "[^\n]*winpthread[^\n]*" member "${map}")
if(member)
  message(FATAL_ERROR "the threading run-time library is linked in (${MAP}):\n${member}")
endif()
string(FIND "${map}" "thread_runtime_win32" own)
if(own EQUAL -1)
  message(FATAL_ERROR "${MAP} shows no thread_runtime_win32 object")
endif()
message(STATUS "no member of the threading run-time library in ${MAP}")
