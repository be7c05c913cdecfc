#include <gtest/gtest.h>

#include <string>

#include "models/Model.h"

// The tests link the Brixmo unit; the sensor window must hold the smallest height.
TEST(Model, BrixmoConstantsAreConsistent) {
    EXPECT_EQ(std::string(model::kModelName), "Brixmo");
    EXPECT_LT(model::kHeightMin, model::kSensorHeight);
    EXPECT_LT(model::kExposureTimeMin, model::kExposureTimeMax);
}
