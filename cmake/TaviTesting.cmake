# Test and fuzz helpers shared by every area's test folder.
find_package(GTest REQUIRED)
include(GoogleTest)

# tavi_test(name SOURCES a.cpp b.cpp [LIBS x y] [LABELS l] [TIMEOUT s] [RESOURCE_LOCK r]
#           [OWN_NETWORK])
# One GoogleTest program per area; every test case becomes a CTest test.  OWN_NETWORK: the
# program runs in a network namespace of its own (test/own-network.h), for the tests that
# take a fixed port or name (the studio's 11111) that a studio or another suite on the
# machine may hold; a resource lock only orders the tests of one ctest run.
function(tavi_test name)
  cmake_parse_arguments(T "OWN_NETWORK" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  set(own_network)
  if(T_OWN_NETWORK)
    set(own_network ${CMAKE_SOURCE_DIR}/test/own-network.cpp
      ${CMAKE_SOURCE_DIR}/test/own-network-init.cpp)
  endif()
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/test/fixed-language.cpp
    ${own_network} ${TAVI_SANITIZER_DEFAULTS})
  target_link_libraries(${name} PRIVATE zub zub-internals GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  # Every test may run peer programs (ffmpeg, ffprobe, Xvfb tools) through the shared runner.
  if(TARGET tavi-peers)
    target_link_libraries(${name} PRIVATE tavi-peers)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/libzub ${CMAKE_SOURCE_DIR}/test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The lock and the environment go before the labels: empty labels vanish from the list,
  # and a property after them would become the labels' value.
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  # No session bus: without an address libdbus starts one for the first widget that asks
  # (the accessibility bridge) by forking a launcher it waits on without a bound, and leaves a
  # bus daemon behind; in a sanitized program the child can block for ever on an allocator
  # lock another thread held at the fork.  No test needs a bus; an address of nothing fails
  # at once.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES TIMEOUT ${T_TIMEOUT} ${lock}
      ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tavi-test-bus"
      LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tavi_fuzzer(name SOURCES f.cpp [LIBS ...]): a libFuzzer entry point, built only with
# -DTAVI_FUZZ=ON under clang (configure with CC=clang CXX=clang++ -DTAVI_ASAN=ON).
function(tavi_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TAVI_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE zub zub-internals ${F_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/libzub)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# tavi_widget_test(name SOURCES a.cpp [LIBS x] [LABELS l] [TIMEOUT s] [RESOURCE_LOCK r] [XVFB]
#                  [XVFB_SCREEN WxHxD] [WEBENGINE] [OWN_NETWORK])
# A widget test program: the shared main (test/widget-test-main.cpp) creates the
# application on the offscreen platform; XVFB runs it on an Xvfb server the program
# starts itself (screenshots through test/x11-test-server.h), of 1024x768x24 unless
# XVFB_SCREEN gives another screen; WEBENGINE adds the web
# engine with the settings it needs here (no sandbox as root, software rendering);
# OWN_NETWORK as for tavi_test.
function(tavi_widget_test name)
  cmake_parse_arguments(W "XVFB;WEBENGINE;OWN_NETWORK" "TIMEOUT;RESOURCE_LOCK;XVFB_SCREEN"
    "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(Qt5 REQUIRED COMPONENTS Widgets Test)
  set(libs tavi-studio Qt5::Widgets Qt5::Test ${W_LIBS})
  if(W_WEBENGINE)
    find_package(Qt5 REQUIRED COMPONENTS WebEngineWidgets)
    list(APPEND libs Qt5::WebEngineWidgets)
  endif()
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT 120)
  endif()
  set(lock)
  if(W_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${W_RESOURCE_LOCK})
  endif()
  set(own_network)
  if(W_OWN_NETWORK)
    set(own_network OWN_NETWORK)
  endif()
  tavi_test(${name} ${lock} ${own_network}
    SOURCES ${W_SOURCES} ${CMAKE_SOURCE_DIR}/test/widget-test-main.cpp
    LIBS ${libs}
    LABELS widget ${W_LABELS}
    TIMEOUT ${W_TIMEOUT}
    RESOURCE_LOCK ${W_RESOURCE_LOCK})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(W_XVFB)
    target_compile_definitions(${name} PRIVATE TAVI_WIDGET_TEST_XVFB=1)
    if(W_XVFB_SCREEN)
      target_compile_definitions(${name} PRIVATE TAVI_WIDGET_TEST_XVFB_SCREEN="${W_XVFB_SCREEN}")
    endif()
  endif()
  if(W_WEBENGINE)
    target_compile_definitions(${name} PRIVATE TAVI_WIDGET_TEST_WEBENGINE=1)
  endif()
endfunction()
