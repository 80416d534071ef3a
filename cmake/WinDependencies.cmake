# Imported targets of the Windows (mingw-w64) build, from the prefix that
# scripts/build-win-deps.sh fills: the same names as the native branch of
# Dependencies.cmake, so the rest of the build does not care where they came
# from. Also makes every program and the plug-in link statically (they need
# only system DLLs) and writes the Wine wrapper that runs the tests.

set(TSB_WIN_DEPS_DIR ${CMAKE_SOURCE_DIR}/.deps/win64 CACHE PATH
  "Prefix of the cross-built Windows dependencies (scripts/build-win-deps.sh)")
if(NOT EXISTS ${TSB_WIN_DEPS_DIR}/lib/libcurl.a)
  message(FATAL_ERROR "No Windows dependencies in ${TSB_WIN_DEPS_DIR}; "
    "run scripts/build-win-deps.sh first")
endif()
set(_tsb_inc ${TSB_WIN_DEPS_DIR}/include)
set(_tsb_lib ${TSB_WIN_DEPS_DIR}/lib)

enable_language(RC)

# Everything is linked statically: the plug-in and the programs need only
# the system's own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

find_package(Threads REQUIRED)

function(_tsb_static_import name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${file})
endfunction()

# RapidJSON: headers only; -isystem keeps its C++17 deprecation warnings out.
add_library(tsb::rapidjson INTERFACE IMPORTED)
target_include_directories(tsb::rapidjson SYSTEM INTERFACE ${_tsb_inc})

# zlib for mingw comes from Debian's libz-mingw-w64-dev, in the sysroot.
find_library(TSB_MINGW_ZLIB NAMES libz.a z REQUIRED)
_tsb_static_import(tsb_win_minizip ${_tsb_lib}/libminizip.a)
add_library(tsb::minizip INTERFACE IMPORTED)
target_include_directories(tsb::minizip SYSTEM INTERFACE ${_tsb_inc}/minizip ${_tsb_inc})
target_link_libraries(tsb::minizip INTERFACE tsb_win_minizip ${TSB_MINGW_ZLIB})

_tsb_static_import(tsb_win_sqlite3 ${_tsb_lib}/libsqlite3.a)
add_library(tsb::sqlite3 INTERFACE IMPORTED)
target_include_directories(tsb::sqlite3 SYSTEM INTERFACE ${_tsb_inc})
target_link_libraries(tsb::sqlite3 INTERFACE tsb_win_sqlite3)

# libcurl with Schannel TLS and SSPI, HTTP only.
_tsb_static_import(tsb_win_curl ${_tsb_lib}/libcurl.a)
add_library(tsb::curl INTERFACE IMPORTED)
target_include_directories(tsb::curl SYSTEM INTERFACE ${_tsb_inc})
target_compile_definitions(tsb::curl INTERFACE CURL_STATICLIB)
target_link_libraries(tsb::curl INTERFACE tsb_win_curl ws2_32 crypt32 bcrypt secur32 advapi32)

# PNG encoding on Windows is GDI+'s; nothing to link.
add_library(tsb::png INTERFACE IMPORTED)

# cpp-httplib for the development host, plain HTTP over Winsock.
add_library(tsb::httplib INTERFACE IMPORTED)
target_include_directories(tsb::httplib SYSTEM INTERFACE ${_tsb_inc})
target_link_libraries(tsb::httplib INTERFACE ws2_32 mswsock Threads::Threads)

add_library(tsb::threads INTERFACE IMPORTED)
target_link_libraries(tsb::threads INTERFACE Threads::Threads)

if(TSB_BUILD_TESTS)
  _tsb_static_import(GTest::gtest ${_tsb_lib}/libgtest.a)
  _tsb_static_import(GTest::gtest_main ${_tsb_lib}/libgtest_main.a)
  _tsb_static_import(GTest::gmock ${_tsb_lib}/libgmock.a)
  _tsb_static_import(GTest::gmock_main ${_tsb_lib}/libgmock_main.a)
  set_target_properties(GTest::gtest PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_tsb_inc}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_tsb_inc}
    INTERFACE_LINK_LIBRARIES Threads::Threads)
  set_target_properties(GTest::gtest_main PROPERTIES INTERFACE_LINK_LIBRARIES GTest::gtest)
  set_target_properties(GTest::gmock PROPERTIES INTERFACE_LINK_LIBRARIES GTest::gtest)
  set_target_properties(GTest::gmock_main PROPERTIES INTERFACE_LINK_LIBRARIES GTest::gmock)
endif()

# The emulator wrapper named by cmake/toolchain-mingw64.cmake.
find_program(TSB_WINE NAMES wine wine64 PATHS /usr/lib/wine)
set(TSB_WINE_DIR ${CMAKE_BINARY_DIR}/wine CACHE PATH
  "Folder of the Wine prefix and the zh_CN locale the tests run in")
# The online tests' HTTPS server is a native Linux program (it makes its
# certificates with OpenSSL); Wine starts it like any program. The Linux build
# of scripts/test.sh provides it.
set(TSB_NATIVE_HTTPS_TEST_SERVER ${CMAKE_SOURCE_DIR}/build/linux/bin/tsb_https_test_server
  CACHE FILEPATH "Native tsb_https_test_server that the online tests start under Wine")
if(TSB_WINE)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endif()

unset(_tsb_inc)
unset(_tsb_lib)
