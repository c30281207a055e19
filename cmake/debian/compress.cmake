# Run by CPack on the staged Debian package before it is built: compresses the manual pages and
# the changelog as Debian keeps them, with gzip -9n (no name or time stamp: the same bytes each
# time).
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB_RECURSE pages LIST_DIRECTORIES false ${root}/${CPACK_DORMCUT_MAN_DIR}/*)
list(FILTER pages EXCLUDE REGEX "\\.gz$")
set(changelog ${root}/${CPACK_DORMCUT_DOC_DIR}/changelog)
if(NOT pages OR NOT EXISTS ${changelog})
  message(FATAL_ERROR "no manual pages or no changelog staged under ${root}")
endif()
find_program(GZIP_EXECUTABLE gzip REQUIRED)
execute_process(COMMAND ${GZIP_EXECUTABLE} -9n ${pages} ${changelog} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip -9n failed (${result})")
endif()
