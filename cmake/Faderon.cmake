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

# faderon_include_root(<target> [HEADERS <h...>] [EXCLUDE <h...>] [PRIVATE <h...>])
# Gives a library its own include root: a folder of the build holding links
# to its headers alone, under their paths below src/ ("device/vrx64.h"). A
# target then reaches the headers of the libraries it links and no others,
# and a layer that includes a header of one it does not link fails to build.
# The headers are those of the library's source folder, or HEADERS; EXCLUDE
# leaves some to another library of the folder; PRIVATE ones are for the
# library's own sources alone.
function(faderon_include_root target)
  cmake_parse_arguments(R "" "" "HEADERS;EXCLUDE;PRIVATE" ${ARGN})
  file(RELATIVE_PATH layer ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT R_HEADERS)
    file(GLOB R_HEADERS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(R_EXCLUDE OR R_PRIVATE)
    list(REMOVE_ITEM R_HEADERS ${R_EXCLUDE} ${R_PRIVATE})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(public INTERFACE)
  else()
    set(public PUBLIC)
  endif()
  foreach(scope IN ITEMS public private)
    if(scope STREQUAL "public")
      set(headers ${R_HEADERS})
      set(keyword ${public})
    else()
      set(headers ${R_PRIVATE})
      set(keyword PRIVATE)
    endif()
    if(NOT headers)
      continue()
    endif()
    set(root ${CMAKE_BINARY_DIR}/include-roots/${target}/${scope})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${layer})
    foreach(header IN LISTS headers)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${layer}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${keyword} ${root})
  endforeach()
endfunction()
