# Install rules of the integrator's package: one folder laid out as it goes
# onto a cafe machine.
#
#   TitleShelfBridge.dll      the plug-in (beside the host program)
#   titleshelf_doctor.exe     the diagnosis command
#   tools/fbe.exe, fbe.ini    the "wz" export tool (host folder\tools)
#   devhost/                  the development host, to try the plug-in first
#   sample/Hearthlift.ini     every setting with its default
#   docs/                     the integrator guide and the pages it links
#   LICENSE, THIRD-PARTY-NOTICES.txt, README.txt
#
# scripts/package-windows.sh installs these into a folder and zips it, the
# one way the package is made: the same inputs give the same zip byte for
# byte (fixed order, time stamps and permissions), and the binaries carry no
# link time stamp.
include_guard(GLOBAL)

set(_tsb_pkg_dir ${CMAKE_BINARY_DIR}/package-files)

# Executables and the plug-in: no link time in the PE header, no build paths.
foreach(target TitleShelfBridge titleshelf_doctor titleshelf_devhost fbe)
  if(TARGET ${target})
    if(WIN32)
      target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
    endif()
    target_compile_options(${target} PRIVATE -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
  endif()
endforeach()
foreach(library titleshelf_core titleshelf_doctor_lib)
  target_compile_options(${library} PRIVATE -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
endforeach()

install(TARGETS TitleShelfBridge
  RUNTIME DESTINATION . LIBRARY DESTINATION . ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
install(TARGETS titleshelf_doctor RUNTIME DESTINATION .)
if(TARGET titleshelf_devhost)
  install(TARGETS titleshelf_devhost RUNTIME DESTINATION devhost)
endif()
# The plug-in runs HostDir\tools\fbe.exe for the "wz" system.
if(TARGET fbe)
  install(TARGETS fbe RUNTIME DESTINATION tools)
  set(_tsb_fbe_ini ${_tsb_pkg_dir}/fbe.ini)
  file(READ ${CMAKE_SOURCE_DIR}/packaging/fbe.ini _tsb_text)
  string(REPLACE "\r\n" "\n" _tsb_text "${_tsb_text}")
  string(REPLACE "\n" "\r\n" _tsb_text "${_tsb_text}")
  file(WRITE ${_tsb_fbe_ini} "${_tsb_text}")
  install(FILES ${_tsb_fbe_ini} DESTINATION tools)
endif()

# Text files for Windows get CR LF line ends.
function(_tsb_package_text source destination)
  get_filename_component(name ${source} NAME)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${_tsb_pkg_dir}/${destination}/${name} "${text}")
  install(FILES ${_tsb_pkg_dir}/${destination}/${name} DESTINATION ${destination})
endfunction()

_tsb_package_text(${CMAKE_SOURCE_DIR}/packaging/Hearthlift.ini sample)
_tsb_package_text(${CMAKE_SOURCE_DIR}/packaging/README.txt .)
_tsb_package_text(${CMAKE_SOURCE_DIR}/LICENSE .)
foreach(page integrator-guide host-abi fbe endpoints)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/${page}.md DESTINATION docs)
endforeach()

# The development host's page of the Windows package: its section on the
# POSIX backend's fake machines gives way to packaging/dev-host-windows.md,
# how to run it on a Windows machine.
if(WIN32)
  file(READ ${CMAKE_SOURCE_DIR}/docs/dev-host.md _tsb_devhost)
  string(FIND "${_tsb_devhost}" "\n## On Linux" _tsb_at)
  if(_tsb_at GREATER -1)
    string(SUBSTRING "${_tsb_devhost}" 0 ${_tsb_at} _tsb_head)
    math(EXPR _tsb_after "${_tsb_at} + 1")
    string(SUBSTRING "${_tsb_devhost}" ${_tsb_after} -1 _tsb_tail)
    # The section ends at the next heading of its level, or with the page.
    string(FIND "${_tsb_tail}" "\n## " _tsb_next)
    if(_tsb_next GREATER -1)
      string(SUBSTRING "${_tsb_tail}" ${_tsb_next} -1 _tsb_tail)
    else()
      set(_tsb_tail "")
    endif()
    set(_tsb_devhost "${_tsb_head}${_tsb_tail}")
  endif()
  file(READ ${CMAKE_SOURCE_DIR}/packaging/dev-host-windows.md _tsb_windows)
  string(STRIP "${_tsb_devhost}" _tsb_devhost)
  file(WRITE ${_tsb_pkg_dir}/docs/dev-host.md "${_tsb_devhost}\n\n${_tsb_windows}")
  install(FILES ${_tsb_pkg_dir}/docs/dev-host.md DESTINATION docs)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/docs/dev-host.md DESTINATION docs)
endif()

# The zip is the Windows package; a native build has the install rules only.
if(NOT WIN32)
  return()
endif()

# The notices of everything linked into the shipped files, taken from the
# copyright files of the Debian packages the libraries come from, in a fixed
# order. packaging/third-party/notices.txt says which file holds what.
set(_tsb_notice_packages
  libcurl4 libz-mingw-w64-dev libminizip1 libsqlite3-0 rapidjson-dev libcpp-httplib-dev
  firebird-dev mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix-runtime)
file(READ ${CMAKE_SOURCE_DIR}/packaging/third-party/notices.txt _tsb_notices)
foreach(package ${_tsb_notice_packages})
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "No ${copyright} for the third-party notices; "
      "run scripts/install-deps.sh")
  endif()
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
    OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(READ ${copyright} text)
  string(APPEND _tsb_notices
    "\n\n==============================================================================\n"
    "Debian package ${package} ${version}: /usr/share/doc/${package}/copyright\n"
    "==============================================================================\n\n"
    "${text}")
endforeach()
string(REPLACE "\r\n" "\n" _tsb_notices "${_tsb_notices}")
string(REPLACE "\n" "\r\n" _tsb_notices "${_tsb_notices}")
file(WRITE ${_tsb_pkg_dir}/THIRD-PARTY-NOTICES.txt "${_tsb_notices}")
install(FILES ${_tsb_pkg_dir}/THIRD-PARTY-NOTICES.txt DESTINATION .)
