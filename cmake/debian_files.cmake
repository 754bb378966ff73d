# CPack pre-build script: what Debian policy wants of the package beyond the installed files.
# /usr/share/doc/nullscore/copyright (machine-readable) and changelog.gz (gzip -9, without the name
# and time stamp), with modes set here, not left to the umask, so that every build gives the same
# package; and the program without its .comment section (the compiler versions of every object
# linked in), which cpack's strip keeps.
find_program(gzip_program gzip REQUIRED)
set(doc_dir "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_NULLSCORE_DOCDIR}")
file(MAKE_DIRECTORY "${doc_dir}")
file(COPY_FILE "${CPACK_NULLSCORE_DEBIAN_DIR}/copyright" "${doc_dir}/copyright")
file(COPY_FILE "${CPACK_NULLSCORE_DEBIAN_DIR}/changelog" "${doc_dir}/changelog")
execute_process(COMMAND ${gzip_program} -9 -n -f "${doc_dir}/changelog" COMMAND_ERROR_IS_FATAL ANY)
set(doc_path "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(part share doc nullscore)
  string(APPEND doc_path "/${part}")
  file(CHMOD "${doc_path}" PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
file(CHMOD "${doc_dir}/copyright" "${doc_dir}/changelog.gz" PERMISSIONS
  OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_NULLSCORE_BINDIR}/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_NULLSCORE_OBJCOPY} --remove-section=.comment "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
