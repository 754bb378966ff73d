# CPack pre-build script: compresses the staged manual pages as Debian expects (gzip -9, without
# the name and time stamp, so the same page gives the same bytes).
find_program(gzip_program gzip REQUIRED)
file(GLOB man_pages
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_NULLSCORE_MANDIR}/man[1-9]/*.[1-9]")
foreach(page IN LISTS man_pages)
  execute_process(COMMAND ${gzip_program} -9 -n -f "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
