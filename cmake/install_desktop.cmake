# What a desktop needs of the viewer besides the program: the desktop entry, the hicolor icons,
# the AppStream description, the manual page, and the copyright and changelog that Debian's
# documentation folder carries. Used by `cmake --install` and by the package alike; the files
# are made at configure time, so that installing needs no build step beyond the program.

# The release comes from the top entry of the changelog, which must name this version.
set(changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
file(STRINGS "${changelog}" changelog_lines)
list(GET changelog_lines 0 changelog_top)
if(NOT changelog_top MATCHES "^orvinade \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for orvinade")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog starts at ${CMAKE_MATCH_1}, the project is at "
                      "${PROJECT_VERSION}: add an entry for this version")
endif()
set(ORVINADE_RELEASE_DATE "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_3}")
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months "${CMAKE_MATCH_2}" month)
    math(EXPR month "${month} + 1")
    string(LENGTH "${day}" day_digits)
    string(LENGTH "${month}" month_digits)
    if(day_digits EQUAL 1)
      set(day "0${day}")
    endif()
    if(month_digits EQUAL 1)
      set(month "0${month}")
    endif()
    set(ORVINADE_RELEASE_DATE "${year}-${month}-${day}")
    break()
  endif()
endforeach()
if(ORVINADE_RELEASE_DATE STREQUAL "")
  message(FATAL_ERROR "the top entry of packaging/changelog has no trailer line with a date")
endif()

# Software centres key on the component id, which AppStream wants in lower case.
set(ORVINADE_APPSTREAM_ID "org.orvinade.orvinade" CACHE STRING "AppStream component id")

set(desktop_out "${PROJECT_BINARY_DIR}/desktop")
set(metainfo "${desktop_out}/${ORVINADE_APPSTREAM_ID}.metainfo.xml")
configure_file("${PROJECT_SOURCE_DIR}/assets/desktop/orvinade.metainfo.xml.in" "${metainfo}"
               @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/docs/orvinade.1" "${desktop_out}/orvinade.1" @ONLY)

# Debian keeps manual pages and changelogs compressed at the highest level, without a timestamp.
find_program(ORVINADE_GZIP gzip REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
foreach(pair "orvinade.1|${desktop_out}/orvinade.1" "changelog|${changelog}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  execute_process(COMMAND "${ORVINADE_GZIP}" -9nc "${source}"
                  OUTPUT_FILE "${desktop_out}/${name}.gz" RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip of ${source} failed: ${gzip_result}")
  endif()
endforeach()

install(FILES "${PROJECT_SOURCE_DIR}/assets/desktop/orvinade.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES "${PROJECT_SOURCE_DIR}/assets/desktop/icons/orvinade-${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME orvinade.png)
endforeach()
install(FILES "${metainfo}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${desktop_out}/orvinade.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${desktop_out}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
