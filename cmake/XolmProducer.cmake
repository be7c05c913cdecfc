# xolm_add_producer(<target> OUTPUT_NAME <file name without .cti> [SOURCES <sources...>] LIBS <libs...>)
#   Links a GenTL producer: a shared library named <OUTPUT_NAME>.cti that exports
#   exactly the GenTL functions (capi/exports.map) and that, run as a program,
#   prints the version banner (capi/banner).
include(${CMAKE_CURRENT_LIST_DIR}/BuildInfo.cmake)

set(XOLM_EXPORTS_MAP ${CMAKE_SOURCE_DIR}/GenTLProducer/capi/exports.map)
# The model-neutral libraries of a producer; its model unit (xolm_model_<model>)
# is linked after them.
set(XOLM_PRODUCER_LIBS xolm_capi_producer xolm_capi xolm_camera xolm_framework xolm_v4lx xolm_cameramodule
    xolm_ap1302regs xolm_mcm)
if(NOT TARGET xolm_banner)
    add_library(xolm_banner OBJECT ${CMAKE_SOURCE_DIR}/GenTLProducer/capi/banner/VersionBanner.cpp)
    target_include_directories(xolm_banner PRIVATE ${CMAKE_BINARY_DIR}/generated)

    # Only some architectures have a program entry for the banner; elsewhere the
    # producers still build and load, but cannot be run as programs.
    include(CheckSymbolExists)
    set(CMAKE_REQUIRED_INCLUDES ${CMAKE_SOURCE_DIR}/GenTLProducer/capi/banner)
    check_symbol_exists(XOLM_PROGRAM_INTERPRETER ProgramInterpreter.h XOLM_PROGRAM_ENTRY)
    unset(CMAKE_REQUIRED_INCLUDES)
    if(NOT XOLM_PROGRAM_ENTRY)
        message(NOTICE "No program entry for the version banner on ${CMAKE_SYSTEM_PROCESSOR}: "
                       "the producer files load as libraries but cannot be run as programs.")
    endif()
endif()

function(xolm_add_producer target)
    cmake_parse_arguments(P "" "OUTPUT_NAME" "LIBS;SOURCES" ${ARGN})
    add_library(${target} SHARED ${P_SOURCES} $<TARGET_OBJECTS:xolm_banner>)
    target_link_libraries(${target} PRIVATE ${P_LIBS})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME} PREFIX "" SUFFIX ".cti"
                                               LINK_DEPENDS ${XOLM_EXPORTS_MAP})
    target_link_options(${target} PRIVATE -Wl,--version-script=${XOLM_EXPORTS_MAP} -Wl,-e,xolm_banner_entry
                        -Wl,--no-undefined -Wl,-z,noexecstack)
endfunction()
