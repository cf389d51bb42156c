# Run after a QtTest program is built: asks it for its test functions (-functions) and writes a
# CTest file with one test per function, as gtest_discover_tests does for GoogleTest.
#   cmake -D EXE=<program> -D NAME=<prefix> -D OUT=<file> -P QtTestDiscover.cmake
set(ENV{QT_QPA_PLATFORM} offscreen)
# Only a listing: in a sanitizer build the toolkit's leaks at exit must not fail it.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND ${EXE} -functions OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions failed (${rc})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(fn ${CMAKE_MATCH_1})
    string(APPEND content "add_test([=[${NAME}.${fn}]=] [==[${EXE}]==] ${fn})\n")
    # The functions of one program run one at a time, as they did in one process (they share
    # names of single-instance sockets and locks).
    string(APPEND content "set_tests_properties([=[${NAME}.${fn}]=] PROPERTIES LABELS gui TIMEOUT 600 "
                          "ENVIRONMENT QT_QPA_PLATFORM=offscreen RESOURCE_LOCK ${NAME})\n")
  endif()
endforeach()
file(WRITE ${OUT} "${content}")
