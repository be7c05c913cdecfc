# Values of the Brixmo model: the camera description (genicam.xml.in) and the
# model constants (Model.cpp.in) are made from them.
set(XOLM_MODEL_NAME "Brixmo")
set(XOLM_PRODUCT_GUID "3f6c1d2a-8b4e-4c71-a5d9-0e2b7f41c6a3")
set(XOLM_VERSION_GUID "b81e4a07-52cd-4f3b-9a6e-d4c0f7182e59")
set(XOLM_SENSOR_WIDTH 2592)
set(XOLM_SENSOR_HEIGHT 1944)
set(XOLM_HEIGHT_MIN 104)
set(XOLM_EXPOSURE_MIN 43)
set(XOLM_EXPOSURE_MAX 1400000)
set(XOLM_GAIN_MAX 12800)
# Gain maximum in dB, 20*log10(XOLM_GAIN_MAX / 256) written with 17 significant
# digits: exactly what the description's dB converter makes of XOLM_GAIN_MAX in
# double arithmetic, so the value read at the register maximum is Max itself (no
# GenApi engine finds it out of range) and Max rounds back to XOLM_GAIN_MAX.
set(XOLM_GAIN_MAX_DB 33.979400086720368)
