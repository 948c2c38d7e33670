# What `cmake --install` puts under the prefix, and so what `cpack -G DEB`
# packs: the four programs, a manual page for each, the licence as a
# machine-readable copyright file, the README, the changelog and the
# examples.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS kelbry ${KELBRY_TOOL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, or cmake --install --strip) also drops the
# compiler's notes, as Debian's own packages do.
if(CMAKE_STRIP)
  foreach(program kelbry ${KELBRY_TOOL_PROGRAMS})
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

# The copyright file is made from LICENSE, so the two say the same.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kelbry_license)
string(REGEX REPLACE "\n$" "" kelbry_license "${kelbry_license}")
string(REPLACE "\n" ";" kelbry_license_lines "${kelbry_license}")
list(GET kelbry_license_lines 2 kelbry_copyright_line)
string(REGEX REPLACE "^Copyright \\(c\\) " "" kelbry_copyright "${kelbry_copyright_line}")
list(SUBLIST kelbry_license_lines 4 -1 kelbry_license_body)
set(kelbry_copyright_text
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: kelbry\n"
    "\n"
    "Files: *\n"
    "Copyright: ${kelbry_copyright}\n"
    "License: Expat\n"
    "\n"
    "License: Expat\n")
foreach(line IN LISTS kelbry_license_body)
  if(line STREQUAL "")
    list(APPEND kelbry_copyright_text " .\n")
  else()
    list(APPEND kelbry_copyright_text " ${line}\n")
  endif()
endforeach()
string(JOIN "" kelbry_copyright_text ${kelbry_copyright_text})
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright
     CONTENT "${kelbry_copyright_text}" @ONLY)

# Manual pages, the README and the changelog go compressed, as Debian
# keeps its documentation, without a name or a time stamp in the gzip
# header, so the package is the same on every build.
find_program(KELBRY_GZIP gzip REQUIRED)
set(kelbry_man_pages kelbry.1 kelbry-feed.1 kelbry-sample.1 kelbry-view.1)
set(kelbry_compressed "")
foreach(source IN LISTS kelbry_man_pages ITEMS changelog README.md)
  if(source STREQUAL "changelog")
    set(input ${PROJECT_SOURCE_DIR}/packaging/changelog)
  elseif(source STREQUAL "README.md")
    set(input ${PROJECT_SOURCE_DIR}/README.md)
  else()
    set(input ${PROJECT_SOURCE_DIR}/man/${source})
  endif()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/doc/${source}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "\"$0\" -9n -c \"$1\" >\"$2\"" ${KELBRY_GZIP} ${input} ${output}
                     DEPENDS ${input} VERBATIM)
  list(APPEND kelbry_compressed ${output})
endforeach()
add_custom_target(kelbry_docs ALL DEPENDS ${kelbry_compressed})

list(TRANSFORM kelbry_man_pages PREPEND ${CMAKE_CURRENT_BINARY_DIR}/doc/)
list(TRANSFORM kelbry_man_pages APPEND .gz)
install(FILES ${kelbry_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
              ${CMAKE_CURRENT_BINARY_DIR}/doc/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(KELBRY_INSTALL_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
foreach(unit kelbry.service kelbry.timer)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/examples/${unit}
                 ${CMAKE_CURRENT_BINARY_DIR}/doc/examples/${unit} @ONLY)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/examples/KELBRY.CFG
              ${CMAKE_CURRENT_BINARY_DIR}/doc/examples/kelbry.service
              ${CMAKE_CURRENT_BINARY_DIR}/doc/examples/kelbry.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# cpack -G DEB: kelbry_VERSION_ARCH.deb, installing under /usr.
set(CPACK_PACKAGE_NAME kelbry)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the KELBRY developers")
set(CPACK_PACKAGE_CONTACT "KELBRY developers <kelbry@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nightly new-user listing of a bulletin board")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kelbry reads the status file and the user file of a K.V.R. bulletin-board
host, only ever reading them, and lists every user whose first call fell
within the past days, grouped by day. It writes the listing in plain code
page 437 and with ANSI colours and page pauses, for the host to show its
callers, and is meant to run every night from cron or a systemd timer.
.
kelbry-sample writes a sample board to try it on, kelbry-view shows a
listing in a UTF-8 terminal as a caller sees it or as a web page, and
kelbry-feed writes the same new users as an Atom feed or JSON.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
