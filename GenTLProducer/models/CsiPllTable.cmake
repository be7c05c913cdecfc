# The records of the CSI PLL table, generated from the settings list kept beside
# the table (cameramodule/CsiPllSettings.txt) by tools/MakeCsiPllTable.cpp. The
# table's unit and the simulated ISP include them from <build>/generated/csipll;
# a target that includes them depends on xolm_csi_pll_records.
set(XOLM_CSI_PLL_RECORDS_DIR ${CMAKE_BINARY_DIR}/generated/csipll)
# The generator runs in the source tree and is given the list's path relative to
# it, which it names in the records: they do not depend on where the tree is.
set(_settings GenTLProducer/cameramodule/CsiPllSettings.txt)
set(_records ${XOLM_CSI_PLL_RECORDS_DIR}/CsiPllRecords.inc)
add_custom_command(
    OUTPUT ${_records}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${XOLM_CSI_PLL_RECORDS_DIR}
    COMMAND ${XOLM_CSI_PLL_TABLE_TOOL} ${_settings} ${_records}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DEPENDS ${XOLM_CSI_PLL_TABLE_DEPENDS} ${CMAKE_SOURCE_DIR}/${_settings}
    COMMENT "CSI PLL table records"
    VERBATIM)
add_custom_target(xolm_csi_pll_records DEPENDS ${_records})
