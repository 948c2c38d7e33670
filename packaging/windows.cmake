# What the Windows build installs, and so what `cpack -G ZIP` packs: the
# four programs, which need no DLL beside them, the README and the
# licence, in one folder named like the archive, so that unpacking it
# puts nothing loose beside what was there.
install(TARGETS kelbry ${KELBRY_TOOL_PROGRAMS} RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME kelbry)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the KELBRY developers")
set(CPACK_PACKAGE_FILE_NAME kelbry-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
include(CPack)
