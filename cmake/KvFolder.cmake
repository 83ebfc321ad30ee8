# Every source folder holds two libraries: <name>_core from the .cpp files at
# its top (no widgets) and <name>_ui from ui/ (widgets). Sources are globbed so
# that adding a file needs no edit here.
function(kv_folder name)
  cmake_parse_arguments(KV "" "" "CORE_DEPS;UI_DEPS" ${ARGN})
  file(GLOB core_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(core_src)
    add_library(${name}_core STATIC ${core_src})
    target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_core PUBLIC ${KV_CORE_DEPS})
  else()
    add_library(${name}_core INTERFACE)
    target_include_directories(${name}_core INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_core INTERFACE ${KV_CORE_DEPS})
  endif()
  if(KV_GUI)
    file(GLOB ui_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
    if(ui_src)
      add_library(${name}_ui STATIC ${ui_src})
      target_include_directories(${name}_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/ui)
      target_link_libraries(${name}_ui PUBLIC ${name}_core ${KV_UI_DEPS})
      kv_use_pch(${name}_ui kv_pch_ui)
    else()
      add_library(${name}_ui INTERFACE)
      target_include_directories(${name}_ui INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/ui)
      target_link_libraries(${name}_ui INTERFACE ${name}_core ${KV_UI_DEPS})
    endif()
  endif()
endfunction()

# A build that runs only some widget-free tests (the thread sanitizer's)
# compiles only their files: those whose paths match this expression.
set(KV_CORE_TESTS_ONLY "" CACHE STRING "Regular expression: the widget-free test files to build (all when empty)")

# Tests of one folder: tests/<name>/*.cpp without widgets, tests/<name>/ui/*.cpp
# offscreen with a QApplication, tests/<name>/wm/*.cpp on a display of their
# own with a window manager (each test process starts its own).
function(kv_tests name)
  file(GLOB core_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(core_tests)
    # A folder with no file left keeps its test program, without tests: the
    # folder's own list names it.
    if(KV_CORE_TESTS_ONLY)
      list(FILTER core_tests INCLUDE REGEX "${KV_CORE_TESTS_ONLY}")
    endif()
    add_executable(${name}_tests ${core_tests} ${KV_TEST_SUPPORT}/core_main.cpp)
    target_link_libraries(${name}_tests PRIVATE ${name}_core kv_test_support GTest::gtest GTest::gmock)
    kv_use_pch(${name}_tests kv_pch_core_tests)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS core)
  endif()
  if(KV_GUI)
    file(GLOB ui_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
    if(ui_tests)
      add_executable(${name}_ui_tests ${ui_tests} ${KV_TEST_SUPPORT}/gui_main.cpp)
      target_link_libraries(${name}_ui_tests PRIVATE ${name}_ui kv_test_support Qt6::Test GTest::gtest GTest::gmock)
      kv_use_pch(${name}_ui_tests kv_pch_ui_tests)
      gtest_discover_tests(${name}_ui_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS gui)
    endif()
    file(GLOB wm_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wm/*.cpp)
    if(wm_tests)
      add_executable(${name}_wm_tests ${wm_tests} ${KV_TEST_SUPPORT}/wm_main.cpp)
      target_link_libraries(${name}_wm_tests PRIVATE ${name}_ui kv_wm_support GTest::gtest GTest::gmock)
      kv_use_pch(${name}_wm_tests kv_pch_ui_tests)
      gtest_discover_tests(${name}_wm_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS wm)
    endif()
  endif()
endfunction()

# Compiles the project's version into one source file (KV_VERSION_MAJOR,
# _MINOR, _RELEASE, _BUILD; a missing part is 0): the programs' version
# blocks.
function(kv_version_source source)
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(v_${part} ${PROJECT_VERSION_${part}})
    if(NOT v_${part})
      set(v_${part} 0)
    endif()
  endforeach()
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS
    "KV_VERSION_MAJOR=${v_MAJOR};KV_VERSION_MINOR=${v_MINOR};KV_VERSION_RELEASE=${v_PATCH};KV_VERSION_BUILD=${v_TWEAK}")
endfunction()
