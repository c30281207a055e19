# Runs dormcut-mkhost into a scratch directory and checks file sizes, the listing and the exit
# status of a bad command line. Called by ctest with MKHOST (the tool) and WORK (a scratch dir).
file(REMOVE_RECURSE ${WORK})

function(expect_size path size)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} was not written")
  endif()
  file(SIZE ${path} actual)
  if(NOT actual EQUAL size)
    message(FATAL_ERROR "${path}: ${actual} bytes, expected ${size}")
  endif()
endfunction()

execute_process(COMMAND ${MKHOST} ${WORK}/lower --users 37 --today 2026-12-22 --list
  RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dormcut-mkhost exited with ${status}")
endif()
expect_size(${WORK}/lower/tarnwick.dat 10000)
expect_size(${WORK}/lower/data/users.dat 47878)
expect_size(${WORK}/lower/data/users.idx 2775)
string(REGEX MATCHALL "\n" lines "${listing}")
list(LENGTH lines lineCount)
if(NOT lineCount EQUAL 37)
  message(FATAL_ERROR "--list printed ${lineCount} lines, expected 37")
endif()

execute_process(COMMAND ${MKHOST} ${WORK}/upper --users 0 --upper RESULT_VARIABLE status
  OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dormcut-mkhost --upper exited with ${status}")
endif()
expect_size(${WORK}/upper/TARNWICK.DAT 10000)
expect_size(${WORK}/upper/DATA/USERS.DAT 0)
expect_size(${WORK}/upper/DATA/USERS.IDX 0)

execute_process(COMMAND ${MKHOST} ${WORK}/bad --days 0 RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "a bad command line exited with ${status}, expected 2")
endif()

# A directory that holds a host is refused as it is, and written only with --force.
file(SHA256 ${WORK}/lower/data/users.dat before)
execute_process(COMMAND ${MKHOST} ${WORK}/lower --users 5 --seed 9 RESULT_VARIABLE status
  OUTPUT_QUIET ERROR_VARIABLE message)
file(SHA256 ${WORK}/lower/data/users.dat after)
if(NOT status EQUAL 2 OR NOT message MATCHES "not empty" OR NOT before STREQUAL after)
  message(FATAL_ERROR "a host directory was not refused: ${status}, ${message}")
endif()
execute_process(COMMAND ${MKHOST} ${WORK}/lower --users 5 --seed 9 --force RESULT_VARIABLE status
  OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dormcut-mkhost --force exited with ${status}")
endif()
expect_size(${WORK}/lower/data/users.dat 6470)

# --name-length: every plain name within the lengths, and lengths out of order refused.
execute_process(COMMAND ${MKHOST} ${WORK}/lengths --users 500 --name-length 10-30 --list
  RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dormcut-mkhost --name-length exited with ${status}")
endif()
string(REGEX MATCHALL "[^\t\n]*\n" names "${listing}")
foreach(name ${names})
  string(LENGTH "${name}" length)
  if(length LESS 11 OR length GREATER 31)
    message(FATAL_ERROR "--name-length 10-30 gave the name '${name}'")
  endif()
endforeach()
execute_process(COMMAND ${MKHOST} ${WORK}/backwards --name-length 30-10 RESULT_VARIABLE status
  ERROR_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "--name-length 30-10 exited with ${status}, expected 2")
endif()
