# Cross-compiles for Windows x64 with mingw-w64 (the posix thread model, so
# std::thread and std::mutex work). Programs built here run under Wine through
# the emulator wrapper that cmake/WinDependencies.cmake writes into the build
# folder, so CTest and gtest_discover_tests run the Windows tests unchanged.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TSB_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TSB_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TSB_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TSB_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TSB_MINGW_TRIPLET}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${TSB_MINGW_TRIPLET}-ranlib CACHE FILEPATH "Ranlib")
set(CMAKE_OBJDUMP ${TSB_MINGW_TRIPLET}-objdump CACHE FILEPATH "Object dumper")

set(CMAKE_FIND_ROOT_PATH /usr/${TSB_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The wrapper sets up the Wine prefix, the zh_CN locale (ANSI code page 936)
# and quiet Wine logging before it starts the program.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
