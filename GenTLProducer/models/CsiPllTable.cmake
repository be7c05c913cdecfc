# The records of the CSI PLL table, generated from the settings list kept beside
# the table (cameramodule/CsiPllSettings.txt) by tools/MakeCsiPllTable.cpp. The
# table's unit and the simulated ISP include them from <build>/generated/csipll;
# a target that includes them depends on xolm_csi_pll_records.
set(XOLM_CSI_PLL_RECORDS_DIR ${CMAKE_BINARY_DIR}/generated/csipll)
set(_settings ${CMAKE_SOURCE_DIR}/GenTLProducer/cameramodule/CsiPllSettings.txt)
set(_records ${XOLM_CSI_PLL_RECORDS_DIR}/CsiPllRecords.inc)
add_custom_command(
    OUTPUT ${_records}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${XOLM_CSI_PLL_RECORDS_DIR}
    COMMAND ${XOLM_CSI_PLL_TABLE_TOOL} ${_settings} ${_records}
    DEPENDS ${XOLM_CSI_PLL_TABLE_DEPENDS} ${_settings}
    COMMENT "CSI PLL table records"
    VERBATIM)
add_custom_target(xolm_csi_pll_records DEPENDS ${_records})
