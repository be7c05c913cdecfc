// The auto-value refresh: while acquisition runs with an auto function on, the
// registers of ExposureTime, Gain and the balance ratios read what the camera
// module currently uses. Nothing is passed back and no lock changes.
#include <algorithm>
#include <cmath>

#include "camera/RuntimeMCM.h"
#include "camera/regmodel/ModelTables.h"
#include "camera/regmodel/RegisterModel.h"
#include "models/Model.h"

namespace {

// Truncates toward zero; negative and not-a-number give 0, values beyond the
// 32-bit range 0xFFFFFFFF.
unsigned int ToRegister(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 4294967296.0) {
        return 0xFFFFFFFFu;
    }
    return static_cast<unsigned int>(value);
}

// The factor in single precision, scaled to the register's fixed point.
unsigned int FixedPoint(double factor, double scale) {
    return ToRegister(static_cast<double>(static_cast<float>(factor)) * scale);
}

}  // namespace

void RegisterModel::trig_update() {
    auto exposureAuto = [this] { return exposureAuto_.applied != 0 && acquisitionActive_; };
    auto gainAuto = [this] { return gainAuto_.applied != 0 && acquisitionActive_; };
    auto balanceAuto = [this] { return balanceWhiteAuto_.applied != 0 && acquisitionActive_; };

    if (exposureAuto()) {
        exposureTime_.written = rt_->GetCurrentExposureTime_us();
        if (exposureAuto() && !batchOpen_) {
            exposureTime_.written = std::clamp(exposureTime_.written, model::kExposureTimeMin, model::kExposureTimeMax);
        }
    }
    if (gainAuto()) {
        gain_.written = FixedPoint(rt_->GetCurrentGainFactor(), 256.0);
        if (!batchOpen_) {
            gain_.written = std::clamp(gain_.written, regmodel::kGainMin, model::kGainMax);
        }
    }
    if (balanceAuto()) {
        balanceRatio_[0].written = FixedPoint(rt_->GetCurrentBalanceRatioRed(), 4096.0);
        if (balanceAuto()) {
            balanceRatio_[1].written = FixedPoint(rt_->GetCurrentBalanceRatioGreen(), 4096.0);
        }
        if (balanceAuto()) {
            balanceRatio_[2].written = FixedPoint(rt_->GetCurrentBalanceRatioBlue(), 4096.0);
        }
        if (balanceAuto() && !batchOpen_) {
            for (U32& ratio : balanceRatio_) {
                ratio.written = std::clamp(ratio.written, regmodel::kBalanceRatioMin, regmodel::kBalanceRatioMax);
            }
        }
    }
}
