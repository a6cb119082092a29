# Paths of the build machine that the tests are given. A Windows build runs
# its tests under Wine, where the build machine's root is drive Z:.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(KALVUNA_TEST_ROOT "Z:")
else()
  set(KALVUNA_TEST_ROOT "")
endif()

# kalvuna_add_test(NAME name LABEL label SOURCES ... LIBS ... [QT])
# One GoogleTest executable registered as one ctest test with the subsystem's
# label. QT tests run on the offscreen platform so they need no display.
function(kalvuna_add_test)
  cmake_parse_arguments(T "QT" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # The test code itself needs no optimizing and compiles in half the time
  # without it; the code under test keeps the build type's flags.
  target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  # A unity build includes the test sources into one file, and GCC then takes
  # the anonymous-namespace fixtures of TEST_F for types of a header.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE kalvuna_test_main_qt Qt6::Test)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(env "QT_QPA_PLATFORM=offscreen"
          "KALVUNA_SOURCE_DIR=${KALVUNA_TEST_ROOT}${PROJECT_SOURCE_DIR}"
          "KALVUNA_FIXTURES=${KALVUNA_TEST_ROOT}${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL};${T_LABELS}"
                       ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()

# kalvuna_add_fuzzer(NAME name SOURCES ... LIBS ... CORPUS dir [MAX_LEN bytes])
# Builds a libFuzzer target and registers a short smoke run over its seed corpus.
# MAX_LEN raises libFuzzer's input size limit above the largest seed.
function(kalvuna_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  set(limits)
  if(F_MAX_LEN)
    set(limits -max_len=${F_MAX_LEN})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${F_NAME}
           COMMAND ${F_NAME} -max_total_time=${KALVUNA_FUZZ_SMOKE_SECONDS} -rss_limit_mb=2048
                   -timeout=10 ${limits} ${work} ${F_CORPUS})
  set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz"
                       TIMEOUT 600 ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
