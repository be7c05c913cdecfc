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
set(XOLM_GAIN_MAX_DB 33.064)
