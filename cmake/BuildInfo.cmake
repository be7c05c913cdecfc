# Build data for the version banner, taken from the repository at configure time,
# with fallbacks outside a git checkout. Produces ${CMAKE_BINARY_DIR}/generated/BuildInfo.h.
find_package(Git QUIET)

set(XOLM_BUILD_TAG "untagged")
set(XOLM_BUILD_COMMIT "00000000")
string(TIMESTAMP XOLM_BUILD_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=8 HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _commit
                    RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0 AND _commit)
        set(XOLM_BUILD_COMMIT "${_commit}")
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --abbrev=0
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _tag
                    RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0 AND _tag)
        set(XOLM_BUILD_TAG "${_tag}")
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%cD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _date
                    RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0 AND _date)
        set(XOLM_BUILD_DATE "${_date}")
    endif()
endif()

set(XOLM_BUILD_VERSION "${PROJECT_VERSION}")
configure_file(${CMAKE_SOURCE_DIR}/GenTLProducer/capi/banner/BuildInfo.h.in
               ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)
