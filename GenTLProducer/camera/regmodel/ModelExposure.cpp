// Exposure, gain, white balance, frame rate and the tone and colour controls.
// Register values are fixed-point integers; the conversions to the camera
// module's units happen here.
#include <algorithm>

#include "camera/RuntimeMCM.h"
#include "camera/regmodel/ModelTables.h"
#include "camera/regmodel/RegisterModel.h"
#include "models/Model.h"

namespace {

// Hundredths of the signed tone controls.
double Hundredths(int value) {
    // For example, 150 becomes 1.5.
    return value / 100.0;
}

}  // namespace

void RegisterModel::OnExposureFeature(int feature) {
    // During a batch the written value is only stored; OnStreamingEnd later calls
    // ApplyAllFeatures.
    if (!batchOpen_) {
        ApplyExposureFeature(feature);
    }
}

void RegisterModel::ApplyExposureFeature(int feature) {
    // Enumerations: an unavailable entry becomes the lowest available one.
    auto applyEntry = [](U32& value, std::uint32_t mask) {
        value.applied = regmodel::LowestAvailable(value.written, mask);
        return value.applied;
    };
    // A signed control clamped to its limits.
    auto applySigned = [](I32& value, int min, int max) {
        value.applied = std::clamp(value.written, min, max);
        return Hundredths(value.applied);
    };

    switch (feature) {
        case kExposureAuto:
            // Mask 0x3 offers entries 0 and 1; ApplyRules then write-locks ExposureTime if the
            // auto function is now on during acquisition.
            rt_->SetExposureAuto(applyEntry(exposureAuto_, 0x3));
            ApplyRules();
            break;
        case kExposureTime:
            // The written value is clamped even when it is not applied, so written always stays
            // within the limits.
            exposureTime_.written = std::clamp(exposureTime_.written, model::kExposureTimeMin, model::kExposureTimeMax);
            // While the auto function runs the camera module owns the value.
            if (exposureAuto_.applied != 0 && acquisitionActive_) {
                // applied keeps its old value; trig_update refreshes written from what the module
                // reports.
                break;
            }
            exposureTime_.applied = exposureTime_.written;
            rt_->SetExposureTime_us(exposureTime_.applied);
            break;
        case kGainAuto:
            rt_->SetGainAuto(applyEntry(gainAuto_, 0x3));
            ApplyRules();
            break;
        case kGain:
            gain_.written = std::clamp(gain_.written, regmodel::kGainMin, model::kGainMax);
            if (gainAuto_.applied != 0 && acquisitionActive_) {
                break;
            }
            gain_.applied = gain_.written;
            // Gain carries 8 fraction bits, so register 384 gives 384/256 = 1.5.
            rt_->SetGainFactor(static_cast<double>(static_cast<float>(gain_.applied) / 256.0f));
            break;
        case kFrameRateEnable:
            frameRateEnable_.applied = frameRateEnable_.written;
            rt_->SetAcquisitionFrameRateEnable(frameRateEnable_.applied);
            break;
        case kFrameRate:
            // The rate is in tenths: 300 is sent as 30.0, and 10 is raised to 20, which is sent as
            // 2.0.
            frameRate_.applied = std::clamp(frameRate_.written, 20u, 2559u);
            rt_->SetAcquisitionFrameRate(frameRate_.applied / 10.0);
            break;
        case kSharpness:
            rt_->SetSharpness(applySigned(sharpness_, 0, 100));
            break;
        case kAutoFunctionProfile:
            // The profile entry goes to the module's anti-flicker setting; mask 0xF offers entries
            // 0 to 3.
            rt_->SetAntiFlicker(applyEntry(autoFunctionProfile_, 0xF));
            break;
        case kBrightness:
            rt_->SetBrightness(applySigned(brightness_, -100, 100));
            break;
        case kContrastMode:
            applyEntry(contrastMode_, 0x2);  // not passed on
            break;
        case kContrast:
            rt_->SetContrast(applySigned(contrast_, -100, 100));
            break;
        case kColorSpace:
            // ApplyRules write-locks Gamma while the applied colour space is entry 1.
            rt_->SetColorSpace(applyEntry(colorSpace_, 0x3));
            ApplyRules();
            break;
        case kGamma:
            // In hundredths, the limits run from 0.13 to 3.0.
            rt_->SetGamma(applySigned(gamma_, 13, 300));
            break;
        case kBalanceWhiteAuto:
            rt_->SetBalanceWhiteAuto(applyEntry(balanceWhiteAuto_, 0x3));
            ApplyRules();
            break;
        case kBalanceRatioRed:
        case kBalanceRatioGreen:
        case kBalanceRatioBlue: {
            // This needs Red, Green and Blue to be consecutive features, so that channels 0, 1 and
            // 2 index balanceRatio_.
            const int channel = feature - kBalanceRatioRed;
            U32& ratio = balanceRatio_[channel];
            ratio.written = std::clamp(ratio.written, regmodel::kBalanceRatioMin, regmodel::kBalanceRatioMax);
            if (balanceWhiteAuto_.applied != 0 && acquisitionActive_) {
                break;
            }
            ratio.applied = ratio.written;
            // Ratios carry 12 fraction bits, so 4096 is 1.0 and 6144 is 1.5.
            const double factor = ratio.applied / 4096.0;
            if (channel == 0) {
                rt_->SetBalanceRatioRed(factor);
            } else if (channel == 1) {
                rt_->SetBalanceRatioGreen(factor);
            } else {
                rt_->SetBalanceRatioBlue(factor);
            }
            break;
        }
        // Any other feature changes nothing.
        default:
            break;
    }
}
