# Finds the third-party libraries and gives each one an imported target named
# tsb::<name>, so the rest of the build does not care where they came from:
# Debian's packages for the native build, the cross-built prefix of
# scripts/build-win-deps.sh for the mingw-w64 build.

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)

  find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
  add_library(tsb::rapidjson INTERFACE IMPORTED)
  # -isystem keeps RapidJSON's own warnings out of our builds.
  target_include_directories(tsb::rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})

  pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
  add_library(tsb::minizip INTERFACE IMPORTED)
  target_link_libraries(tsb::minizip INTERFACE PkgConfig::MINIZIP)

  find_package(SQLite3 REQUIRED)
  add_library(tsb::sqlite3 INTERFACE IMPORTED)
  target_link_libraries(tsb::sqlite3 INTERFACE SQLite::SQLite3)

  find_package(CURL REQUIRED)
  add_library(tsb::curl INTERFACE IMPORTED)
  target_link_libraries(tsb::curl INTERFACE CURL::libcurl)

  find_package(PNG REQUIRED)
  add_library(tsb::png INTERFACE IMPORTED)
  target_link_libraries(tsb::png INTERFACE PNG::PNG)

  # Debian builds cpp-httplib as a library (with OpenSSL, zlib and brotli
  # support), so its compile definitions and library come from pkg-config.
  find_package(OpenSSL REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(tsb::httplib INTERFACE IMPORTED)
  target_link_libraries(tsb::httplib INTERFACE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto
    Threads::Threads)

  add_library(tsb::threads INTERFACE IMPORTED)
  target_link_libraries(tsb::threads INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

  if(TSB_BUILD_TESTS)
    find_package(GTest REQUIRED)
  endif()
else()
  include(${CMAKE_CURRENT_LIST_DIR}/WinDependencies.cmake)
endif()

# tsb_add_version_resource(target): the VERSIONINFO resource of Windows targets.
include(${CMAKE_CURRENT_LIST_DIR}/VersionResource.cmake)
