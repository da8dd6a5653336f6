# Shared helpers for the project's CMake files.

# Adds every listed subfolder that has a CMakeLists.txt, in the given order.
function(faderon_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

set(FADERON_TEST_RUNTIME ${CMAKE_BINARY_DIR}/test-runtime)

# faderon_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [PLAIN_MAIN])
# One GoogleTest program, run by ctest headless on Qt's offscreen platform.
# PLAIN_MAIN: the program brings no QApplication (pure logic tests).
function(faderon_add_test)
  cmake_parse_arguments(T "PLAIN_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE QTEST_QPA_MOUSE_HANDLING
    FADERON_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FADERON_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(T_PLAIN_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} faderon_test_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  file(MAKE_DIRECTORY ${FADERON_TEST_RUNTIME})
  # A runtime folder is private to its user; the card service refuses others.
  file(CHMOD ${FADERON_TEST_RUNTIME} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_tests_properties(${T_NAME} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_ENABLE_HIGHDPI_SCALING=0;XDG_RUNTIME_DIR=${FADERON_TEST_RUNTIME};XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp;ASAN_OPTIONS=detect_leaks=1")
endfunction()

# faderon_add_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
function(faderon_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${B_NAME} PRIVATE
    FADERON_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FADERON_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
