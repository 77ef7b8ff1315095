# quendrel_library(NAME SOURCES... [LIBS ...]): a static library of one folder's unit.
# Sources that do not exist yet are skipped, so a unit can be listed before it is written.
function(quendrel_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  set(srcs "")
  foreach(s IN LISTS Q_SOURCES)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${s})
      list(APPEND srcs ${s})
    endif()
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(srcs)
    target_link_libraries(${name} PUBLIC ${Q_LIBS})
  else()
    target_link_libraries(${name} INTERFACE ${Q_LIBS})
  endif()
endfunction()

# quendrel_test(NAME LIBS... [GUI] [CASES filter...]): tests/<folder>/NAME.cpp as a GoogleTest
# executable run by CTest. A test file that does not exist yet is skipped. GUI gives it the main
# that sets up the program's window system before the cases run (tests/support/main). CASES splits
# a long program into one CTest entry per GoogleTest filter (NAME/<filter's letters>) and
# NAME/others for every case no filter names, so that its slow cases run side by side.
function(quendrel_test name)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 Q "GUI" "" "CASES")
  if(Q_GUI)
    set(main quendrel_test_gui_main)
  else()
    set(main quendrel_test_main)
  endif()
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${Q_UNPARSED_ARGUMENTS} ${main} quendrel_test_support GTest::gtest GTest::gmock)
  # The test code itself is mostly assertions: it is built unoptimised with line tables only, which
  # takes a quarter less time than optimising it for debugging with full debug information (and
  # half the time of the release build's own options). Sanitizer reports and failures still name
  # their lines. The program's code under test keeps the build's own options.
  target_compile_options(${name} PRIVATE -O0 -g1)
  set(tests "")
  if(Q_CASES)
    set(named "")
    foreach(filter IN LISTS Q_CASES)
      string(REGEX REPLACE "[^A-Za-z0-9]+" "_" part "${filter}")
      string(REGEX REPLACE "^_|_$" "" part "${part}")
      add_test(NAME ${name}/${part} COMMAND ${name} --gtest_filter=${filter})
      list(APPEND tests ${name}/${part})
      string(APPEND named ":${filter}")
    endforeach()
    string(SUBSTRING "${named}" 1 -1 named)
    add_test(NAME ${name}/others COMMAND ${name} --gtest_filter=-${named})
    list(APPEND tests ${name}/others)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(tests ${name})
  endif()
  # Each folder's tests carry its name as a label and are built together by tests_<folder>, so a
  # build can make and run the tests of some folders only (the thread sanitizer's run in CI).
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT TARGET tests_${folder})
    add_custom_target(tests_${folder})
  endif()
  add_dependencies(tests_${folder} ${name})
  # The end-to-end tests are the long ones: they start first, so that none is left to run alone
  # at the end.
  if(folder STREQUAL "e2e")
    set_tests_properties(${tests} PROPERTIES COST 100)
  endif()
  # A program (or CASES entry) none of whose cases failed and some skipped, for want of the real
  # test data say, ends with 77 (tests/support/test_main.h) and is shown as skipped, not passed.
  # The output's "[  SKIPPED ]" would not do: a match marks the entry skipped even when another
  # of its cases failed.
  set_tests_properties(${tests} PROPERTIES
    SKIP_RETURN_CODE 77
    LABELS ${folder}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUENDREL_AUDIO=null;ASAN_OPTIONS=detect_leaks=0;QUENDREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};QUENDREL_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 300)
endfunction()
