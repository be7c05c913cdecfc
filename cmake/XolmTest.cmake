# xolm_test(<name> SOURCES <files...> LIBS <libs...> [TSAN])
#   Adds a GoogleTest executable and registers it with CTest. TSAN marks a test
#   that exercises threads: it carries the "tsan" label and is part of the
#   "tsan_tests" target that the ThreadSanitizer build compiles.
if(NOT TARGET tsan_tests)
    add_custom_target(tsan_tests)
endif()
# The address-sanitizer build gives its test programs (and the demo) the default
# sanitizer options of tests/support/AsanDefaultOptions.cpp.
if(XOLM_SANITIZE MATCHES "address" AND NOT TARGET xolm_asan_defaults)
    add_library(xolm_asan_defaults OBJECT ${CMAKE_SOURCE_DIR}/tests/support/AsanDefaultOptions.cpp)
endif()

function(xolm_test name)
    cmake_parse_arguments(T "TSAN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    if(TARGET xolm_asan_defaults)
        target_link_libraries(${name} PRIVATE xolm_asan_defaults)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(T_TSAN)
        set_tests_properties(${name} PROPERTIES LABELS tsan)
        add_dependencies(tsan_tests ${name})
    endif()
endfunction()
