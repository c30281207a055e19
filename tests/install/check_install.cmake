# Installs the build at BUILD_DIR (configuration CONFIG) into the fresh prefix PREFIX and checks
# that both programs land in BINDIR (with EXE_SUFFIX), that the report runs from there, and that
# both manual pages land in MANDIR/man1 unchanged.
file(REMOVE_RECURSE ${PREFIX})
set(config_option)
if(CONFIG)
  set(config_option --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} ${config_option}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
foreach(page dormcut.1 dormcut-report.1)
  set(installed ${PREFIX}/${MANDIR}/man1/${page})
  if(NOT EXISTS ${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
  file(SHA256 ${installed} installed_hash)
  file(SHA256 ${source_dir}/docs/${page} source_hash)
  if(NOT installed_hash STREQUAL source_hash)
    message(FATAL_ERROR "${installed} differs from docs/${page}")
  endif()
endforeach()

foreach(program dormcut dormcut-report)
  set(installed ${PREFIX}/${BINDIR}/${program}${EXE_SUFFIX})
  if(NOT EXISTS ${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/${BINDIR}/dormcut-report --version
  RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^dormcut-report ")
  message(FATAL_ERROR "the installed dormcut-report --version gave ${result}: ${output}")
endif()
file(REMOVE_RECURSE ${PREFIX})
