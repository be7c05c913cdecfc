# Values of the Plomvex model: the camera description (genicam.xml.in) and the
# model constants (Model.cpp.in) are made from them.
set(XOLM_MODEL_NAME "Plomvex")
set(XOLM_PRODUCT_GUID "9a2d57e1-0c3b-4e8f-b6a4-71d8e2c90f15")
set(XOLM_VERSION_GUID "e4075bc9-6a1f-4d28-8c3e-5b9f0a2d7416")
set(XOLM_SENSOR_WIDTH 4208)
set(XOLM_SENSOR_HEIGHT 3120)
set(XOLM_HEIGHT_MIN 64)
set(XOLM_EXPOSURE_MIN 68)
set(XOLM_EXPOSURE_MAX 2300000)
set(XOLM_GAIN_MAX 11520)
# Gain maximum in dB, 20*log10(XOLM_GAIN_MAX / 256) written with 17 significant
# digits: exactly what the description's dB converter makes of XOLM_GAIN_MAX in
# double arithmetic, so the value read at the register maximum is Max itself (no
# GenApi engine finds it out of range) and Max rounds back to XOLM_GAIN_MAX.
set(XOLM_GAIN_MAX_DB 33.064250275506872)
