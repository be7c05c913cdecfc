# ISP firmware images: each model keeps a small description of its image
# (models/<model>/Ap1302Firmware.txt); the build turns it into a unit holding
# the bytes (tools/MakeFirmwareImage.cpp). Nothing generated is kept in the repo.
if(NOT TARGET xolm_make_firmware_image)
    add_executable(xolm_make_firmware_image ${CMAKE_CURRENT_LIST_DIR}/tools/MakeFirmwareImage.cpp)
endif()

# xolm_firmware_image(<output.cpp> <description> <array name>)
function(xolm_firmware_image output description array)
    add_custom_command(
        OUTPUT ${output}
        COMMAND xolm_make_firmware_image ${description} ${output} ${array}
        DEPENDS xolm_make_firmware_image ${description}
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
