// With scaling on, the whole window of the model's sensor is scaled onto the
// output size; the window's end differs per model.
#include <cstring>

#include "FeatureFixture.h"
#include "models/Model.h"

namespace features {
namespace {

using ::testing::ElementsAre;

struct ModelWindow {
    const char* model;
    std::uint32_t physicalWidth, physicalHeight;
    std::uint32_t rawRight, rawBottom;  // PREVIEW_ROI_X1, _Y1 in 2^-14 units
};

const ModelWindow kWindows[] = {
    {"Brixmo", 2600, 1952, 16334, 16317},   // 2592/2600, 1944/1952
    {"Plomvex", 4208, 3120, 16384, 16384},  // 1.0, 1.0
};

using ScalingWindowTest = FeatureTest;

TEST_F(ScalingWindowTest, ScalingCoversTheModelsSensorWindow) {
    const ModelWindow* window = nullptr;
    for (const ModelWindow& w : kWindows)
        if (std::strcmp(w.model, model::kModelName) == 0)
            window = &w;
    ASSERT_NE(window, nullptr) << model::kModelName;

    // The fixture starts from the physical size the ISP start-up sets.
    SetPhysicalSize(window->physicalWidth, window->physicalHeight);
    Isp().Set(kPreviewWidth, 640);
    Module().SetOffsetX(8);
    Clear();
    Module().SetScalingEnable(true);
    EXPECT_THAT(Isp().Writes(), ElementsAre(W(kAtomic, 1), W(kRoiX0, 0), W(kRoiX1, window->rawRight), W(kRoiY0, 0),
                                            W(kRoiY1, window->rawBottom), W(kAtomic, 7)));
    // Switching it on again writes the window again.
    Clear();
    Module().SetScalingEnable(true);
    EXPECT_EQ(Isp().Writes().size(), 6u);
}

}  // namespace
}  // namespace features
