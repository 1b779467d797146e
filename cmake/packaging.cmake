# The Debian package: `cpack -G DEB` (or `make package`) in a configured build folder gives
# orvinade_<version>_<arch>.deb with what `cmake --install` puts under /usr. Its Depends comes
# from dpkg-shlibdeps (dpkg-dev) on the program, not from a list kept by hand. Two packages of one
# commit are the same bytes, wherever and whenever they are built (see "Reproducible" below).
set(ORVINADE_MAINTAINER "Orvinade maintainers <maintainers@users.noreply.c-seed-6c977f5d.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvinade)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Orvinade developers")
set(CPACK_PACKAGE_CONTACT "${ORVINADE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo turntable viewer of an engine valve mechanism")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvinade plays a built-in loop of 24 frames of a rendered engine valve
mechanism that turns once about a horizontal axis. Each frame is a
side-by-side stereo pair in the crossed arrangement, so that with crossed
eyes the model stands out in depth. Five keys start, reverse, stop and
single-step the spin, and the pointer sets its speed or turns the model by
hand.
.
The program opens a native window on a Wayland compositor or an X server,
and keeps one processor core busy while it runs, by design.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libdecor-0-plugin-1-cairo)

# A program with the C++ runtime linked in carries code of the GCC packages: Built-Using names the
# source package and version it came from, as Debian asks of every such copy, and the copyright
# file gives that code's licence. The source package is the one that installed the static
# libraries this compiler links.
find_program(ORVINADE_DPKG_QUERY dpkg-query)
if(ORVINADE_STATIC_CXX_RUNTIME AND ORVINADE_DPKG_QUERY)
  set(runtime_sources "")
  foreach(option IN ITEMS -print-file-name=libstdc++.a -print-libgcc-file-name)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" ${option} OUTPUT_VARIABLE archive
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${archive}" archive)
    execute_process(COMMAND "${ORVINADE_DPKG_QUERY}" -S "${archive}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
      message(WARNING "No Debian package owns ${archive}, which the program links in, so a "
                      "package built here cannot name it in Built-Using; configure with "
                      "-DORVINADE_STATIC_CXX_RUNTIME=OFF to package the program")
      set(runtime_sources "")
      break()
    endif()
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    execute_process(COMMAND "${ORVINADE_DPKG_QUERY}" -W
                            "-f=\${source:Package} (= \${source:Version})" "${owner}"
                    OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND runtime_sources "${source}")
  endforeach()
  list(REMOVE_DUPLICATES runtime_sources)
  list(JOIN runtime_sources ", " ORVINADE_BUILT_USING)
  # CPack writes no Built-Using of its own; the field goes on a line of its own after the last
  # field this package sets among those CPack writes in order.
  if(ORVINADE_BUILT_USING)
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS "\nBuilt-Using: ${ORVINADE_BUILT_USING}")
  endif()
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Reproducible: the folders' modes do not follow the umask, xz compresses in one stream (its
# blocks depend on the thread count), and every member of the archives carries the date
# SOURCE_DATE_EPOCH names. That is the caller's when a distribution sets it, otherwise the time of
# the last commit, otherwise the date of the changelog's top entry. CPack reads it from its own
# environment, so the project's CPack file puts what configuring found there.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_THREADS 1)
set(ORVINADE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
find_package(Git QUIET)
if(ORVINADE_SOURCE_DATE_EPOCH STREQUAL "" AND GIT_FOUND)
  # Only this project's own history: a source tree unpacked inside another repository has none.
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_top)
  if(git_top)
    file(REAL_PATH "${git_top}" git_top)
  endif()
  if(git_top STREQUAL source_top)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE ORVINADE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
endif()
find_program(ORVINADE_PARSECHANGELOG dpkg-parsechangelog)
if(ORVINADE_SOURCE_DATE_EPOCH STREQUAL "" AND ORVINADE_PARSECHANGELOG)
  execute_process(COMMAND "${ORVINADE_PARSECHANGELOG}" -S Timestamp
                          -l "${PROJECT_SOURCE_DIR}/packaging/changelog"
                  OUTPUT_VARIABLE ORVINADE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(NOT ORVINADE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "No SOURCE_DATE_EPOCH, git history or dpkg-parsechangelog: a package built "
                 "here carries the time it is built")
  set(ORVINADE_SOURCE_DATE_EPOCH "")
endif()
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake")
file(CONFIGURE OUTPUT "${CPACK_PROJECT_CONFIG_FILE}" @ONLY CONTENT [[
# Written by cmake/packaging.cmake: the date of every member of the package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "@ORVINADE_SOURCE_DATE_EPOCH@" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "@ORVINADE_SOURCE_DATE_EPOCH@")
endif()
]])

include(CPack)
