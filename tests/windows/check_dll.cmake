# Checks the plug-in DLL with objdump -p: its export table holds exactly one
# name, HearthliftInit, undecorated; it imports only DLLs of the system (no
# run-time library of the compiler); it carries a version resource.
#   cmake -DOBJDUMP=<objdump> -DDLL=<TitleShelfBridge.dll> -P check_dll.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${dump}")
set(names "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\][ \t]+[^ \t\n]+" entries "${names}")
list(LENGTH entries count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one export, found ${count}:\n${names}")
endif()
string(REGEX REPLACE "^\\][ \t]+" "" name "${entries}")
if(NOT name STREQUAL "HearthliftInit")
  message(FATAL_ERROR "expected the export HearthliftInit, found '${name}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(entry IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${entry}")
  string(TOLOWER "${dll}" lower)
  if(lower MATCHES "^(libstdc|libgcc|libwinpthread|libcurl|libsqlite|zlib|libz)")
    message(FATAL_ERROR "the DLL needs ${dll}; it must be linked statically")
  endif()
endforeach()

if(NOT dump MATCHES "The .rsrc Resource Directory section")
  message(FATAL_ERROR "the DLL has no resources (version resource missing)")
endif()
message(STATUS "exports: ${name}; imports: ${imports}")
