# ISP firmware images: synthetic stand-ins with the layout the loader relies on.
# Each model keeps a small description of its image (models/<model>/
# Ap1302Firmware.txt); the build turns it into a unit holding the bytes
# (tools/MakeFirmwareImage.cpp). Nothing generated is kept in the repo.
#
# The generators (this one and the CSI PLL table's, CsiPllTable.cmake) run on the
# build machine: a cross build builds them there with the build machine's own
# compiler, as a project of its own (tools/).
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(_tools_dir ${CMAKE_BINARY_DIR}/build-tools)
    set(XOLM_FIRMWARE_IMAGE_TOOL ${_tools_dir}/xolm_make_firmware_image)
    set(XOLM_CSI_PLL_TABLE_TOOL ${_tools_dir}/xolm_make_csi_pll_table)
    ExternalProject_Add(xolm_build_tools
        SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/tools
        BINARY_DIR ${_tools_dir}
        # The build machine's default compiler, whatever toolchain file the
        # environment names.
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON
        BUILD_BYPRODUCTS ${XOLM_FIRMWARE_IMAGE_TOOL} ${XOLM_CSI_PLL_TABLE_TOOL})
    set(XOLM_FIRMWARE_IMAGE_DEPENDS xolm_build_tools ${XOLM_FIRMWARE_IMAGE_TOOL})
    set(XOLM_CSI_PLL_TABLE_DEPENDS xolm_build_tools ${XOLM_CSI_PLL_TABLE_TOOL})
else()
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tools ${CMAKE_CURRENT_BINARY_DIR}/tools)
    set(XOLM_FIRMWARE_IMAGE_TOOL xolm_make_firmware_image)
    set(XOLM_FIRMWARE_IMAGE_DEPENDS xolm_make_firmware_image)
    set(XOLM_CSI_PLL_TABLE_TOOL xolm_make_csi_pll_table)
    set(XOLM_CSI_PLL_TABLE_DEPENDS xolm_make_csi_pll_table)
endif()

# xolm_firmware_image(<output.cpp> <description> <array name>)
# Like the PLL table's, the generator runs in the source tree and names the
# description by its path there, so that the unit does not depend on where the
# tree is.
function(xolm_firmware_image output description array)
    file(RELATIVE_PATH source ${CMAKE_SOURCE_DIR} ${description})
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${XOLM_FIRMWARE_IMAGE_TOOL} ${source} ${output} ${array}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        DEPENDS ${XOLM_FIRMWARE_IMAGE_DEPENDS} ${description}
        COMMENT "Firmware image ${array}"
        VERBATIM)
endfunction()

# The per-model camera-module units of <model>, with the image built from its
# description; appended to the list named by <sources>.
function(xolm_model_firmware_sources model sources)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${model})
    set(image ${CMAKE_CURRENT_BINARY_DIR}/${model}/Ap1302FirmwareImage.cpp)
    xolm_firmware_image(${image} ${dir}/Ap1302Firmware.txt Ap1302FirmwareImage)
    file(GLOB units ${dir}/Ap1302Firmware_*.cpp ${dir}/IspStartupValues.cpp)
    set(${sources} ${${sources}} ${units} ${image} PARENT_SCOPE)
endfunction()
