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

# quendrel_test(NAME LIBS...): tests/<folder>/NAME.cpp as a GoogleTest executable run by CTest.
# A test file that does not exist yet is skipped.
function(quendrel_test name)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    return()
  endif()
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} quendrel_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  # Each folder's tests carry its name as a label and are built together by tests_<folder>, so a
  # build can make and run the tests of some folders only (the thread sanitizer's run in CI).
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set_property(TEST ${name} PROPERTY LABELS ${folder})
  if(NOT TARGET tests_${folder})
    add_custom_target(tests_${folder})
  endif()
  add_dependencies(tests_${folder} ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUENDREL_AUDIO=null;ASAN_OPTIONS=detect_leaks=0;QUENDREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};QUENDREL_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 300)
endfunction()
