/*
 * Builds the camera's register model and runs its initialisation sequence. The constructor reads
 * the board's limits and sets a centred default geometry. It then creates every node through
 * Place, which keeps the node in nodes_ and records its address in rootEntries_. The entries are
 * sorted and the root map is built over them, with the bootstrap map at offset 0. Initialize later
 * runs RunInitialSequence through the initializer, which fixes node attributes and the
 * pixel-format mask and aborts acquisition. It then re-derives the rules, installs the root map
 * and applies every feature in a fixed order. Writable feature nodes are also gathered in
 * batchNodes_.
 */
#include "camera/regmodel/RegisterModel.h"

#include <algorithm>
#include <stdexcept>

#include "camera/FactoryAccess.h"
#include "camera/ICtrlRegisterHandler.h"
#include "camera/IPipelineAgent.h"
#include "camera/IRuntimeCommon.h"
#include "camera/RuntimeMCM.h"
#include "camera/regmodel/ModelTables.h"
#include "models/Model.h"

using regmodel::CentredOffset;
using regmodel::kOffsetIncrement;
using regmodel::kWidthMin;
using regmodel::RoundDown;

namespace {

// Resolves the concrete runtime once so the initializers after rt_ can dereference it. A null
// runtime and a runtime that returns no RuntimeMCM both throw before any member is built from it.
RuntimeMCM* RuntimeOf(IRuntimeCommon* runtime) {
    RuntimeMCM* rt = runtime != nullptr ? runtime->GetRuntimeMCM() : nullptr;
    if (rt == nullptr) {
        throw std::runtime_error("runtimeMCM is nullptr");
    }
    return rt;
}

// The root map spans the 32-bit space up to 0xFFFFFFFC, which leaves room for the device-reset
// register at 0xFFFFFFF0.
constexpr std::uint32_t kRootMapSize = 0xFFFFFFFCu;

}  // namespace

void CameraInitializer_d_0::RunSequence() {
    model_->RunInitialSequence();
}

// Members are initialized in declaration order, and that order matches this list. runtime_, rt_
// and agent_ come before initializer_, stateMachine_ and bootstrap_, which use this or rt_.
RegisterModel::RegisterModel(IRuntimeCommon* runtime)
    : runtime_(runtime),
      rt_(RuntimeOf(runtime)),
      agent_(rt_->GetPipelineAgent()),
      initializer_(this),
      stateMachine_(rt_, this),
      bootstrap_(rt_->GetCameraModule()->GetAbrmDevice()) {
    widthIncrement_ = agent_->GetWidthIncrement(8);
    platformMaxWidth_ = agent_->GetMaxWidth(model::kSensorWidth);
    platformMaxHeight_ = agent_->GetMaxHeight(model::kSensorHeight);

    // Default geometry: the platform's largest image, centred on the sensor.
    widthMax_ = RoundDown(model::kSensorWidth, widthIncrement_);
    // Height rounds to a step of 8, the same increment the height node is given.
    width_.written = width_.applied = RoundDown(platformMaxWidth_, widthIncrement_);
    height_.written = height_.applied = RoundDown(platformMaxHeight_, 8);
    // The offsets are taken from the applied size. The offset nodes' maximum, sensor size minus
    // applied size, comes from the same values.
    offsetX_.written = offsetX_.applied = CentredOffset(model::kSensorWidth, width_.applied);
    offsetY_.written = offsetY_.applied = CentredOffset(model::kSensorHeight, height_.applied);

    ctrlRegisterHandler_ = runtime_->GetCtrlRegisterHandler();
    // Factory commands are granted only when factory access is not locked; SetNodeAttributes turns
    // this into the factory nodes' flags.
    factoryAccessLocked_ = IsFactoryAccessLocked();
    factoryAccess_ = !factoryAccessLocked_;
    deviceReset_ = runtime_->GetDeviceReset();

    rootEntries_.reserve(127);
    // The bootstrap map occupies offset 0 of the root map; every model node is placed at
    // 0x10000004 or above.
    rootEntries_.push_back({0, &bootstrap_.Map()});
    BuildStatusRegisters();
    BuildFeatureRegisters();
    BuildTriggerRegisters();
    BuildCommandRegisters();
    // Build order is not address order (0x10000398 is placed after 0x100003A4 and later
    // addresses), so the entries are sorted by offset before the root map is built from them.
    std::sort(rootEntries_.begin(), rootEntries_.end(),
              [](const RegisterMapEntry& a, const RegisterMapEntry& b) { return a.offset < b.offset; });
    rootMap_ = std::make_unique<RegisterMap>(kRootMapSize, rootEntries_.data(),
                                             static_cast<std::uint32_t>(rootEntries_.size()));
    // Derives the lock and availability flags now so the status registers have values from the
    // start; RunInitialSequence derives them again after aborting acquisition.
    ApplyRules();
}

RegisterModel::~RegisterModel() = default;

// Creates a node of the given type and keeps ownership in nodes_ for the model's lifetime. Its
// address and raw pointer go into rootEntries_. The raw pointer returned lets callers keep a typed
// handle, valid as long as the model.
template <class Node, class... Args>
Node* RegisterModel::Place(std::uint32_t address, Args&&... args) {
    auto node = std::make_unique<Node>(std::forward<Args>(args)...);
    Node* raw = node.get();
    nodes_.push_back(std::move(node));
    rootEntries_.push_back({address, raw});
    return raw;
}

void RegisterModel::BuildStatusRegisters() {
    // Each read-only status node is bound to the address of the field it reports, not to a copy.
    Place<ModelEnumRO>(0x10000004, 5, &pixelSize_);
    Place<ModelNumericRO>(0x10000008, &dynamicRangeMax_);
    Place<ModelBoolRO>(0x10000018, &rules_.streamingStartAvailable);
    Place<ModelBoolRO>(0x10000024, &rules_.streamingEndAvailable);
    // The three acquisition commands share one availability flag, placed 0xC apart.
    for (std::uint32_t address : {0x10000030u, 0x1000003Cu, 0x10000048u}) {
        Place<ModelBoolRO>(address, &rules_.acquisitionCommandsAvailable);
    }
    Place<ModelNumericRO>(0x10000050, &widthMax_);
    // Both string nodes read through a RuntimeMCM member function rather than a field.
    firmwareVersionNode_ = Place<ModelStringRO>(0x10000058, rt_, &RuntimeMCM::GetCameraModuleString);
    devicePathNode_ = Place<ModelStringRO>(0x10000144, rt_, &RuntimeMCM::GetDevicePath);
    // The lengths fill the space up to the next register. 0x10000058 + 236 = 0x10000144, where the
    // device path starts, and 0x10000144 + 255 = 0x10000243, just below 0x10000244.
    firmwareVersionNode_->SetLength(236);
    devicePathNode_->SetLength(255);
    Place<ModelBoolRO>(0x10000244, &rules_.centeringLocked);
    Place<ModelBoolRO>(0x10000250, &rules_.centeringLocked);
    // Availability and implementation of the six factory commands.
    for (std::uint32_t command = 0; command < 6; ++command) {
        // Command 5 lands at 0x1000029C and 0x100002A0, just before PayloadSize at 0x100002A4.
        Place<ModelBoolRO>(0x10000260 + 0xC * command, &factoryAccess_);
        Place<ModelBoolRO>(0x10000264 + 0xC * command, &factoryAccess_);
    }
    Place<ModelNumericRO>(0x100002A4, &payloadSize_);
    Place<ModelBoolRO>(0x100002A8, &rules_.geometryLocked);
    Place<ModelBoolRO>(0x100002B4, &rules_.exposureLocked);
    Place<ModelBoolRO>(0x100002C0, &rules_.gainLocked);
    Place<ModelBoolRO>(0x100002CC, &rules_.gammaLocked);
    // Channels 0 to 2 use 0x100002D8, 0x100002E4 and 0x100002F0.
    for (std::uint32_t channel = 0; channel < kBalanceChannels; ++channel) {
        Place<ModelBoolRO>(0x100002D8 + 0xC * channel, &rules_.balanceLocked);
    }
    Place<ModelBoolRO>(0x100002FC, &rules_.geometryLocked);
    Place<ModelBoolRO>(0x10000308, &rules_.geometryLocked);
    Place<ModelBoolRO>(0x10000314, &rules_.offsetsLocked);
    Place<ModelBoolRO>(0x10000320, &rules_.offsetsLocked);
    // With nine rows the mode-lock block ends at 0x1000038C and the source-lock block runs from
    // 0x100003A4 to 0x10000464. The TL-parameters lock at 0x10000398 sits between the two ranges.
    for (std::uint32_t row = 0; row < kTriggerRows; ++row) {
        Place<ModelBoolRO>(0x1000032C + 0xC * row, &rules_.triggerLocked);   // TriggerMode locked
        Place<ModelBoolRO>(0x100003A4 + 0x18 * row, &rules_.triggerLocked);  // TriggerSource locked
    }
    Place<ModelBoolRO>(0x10000398, &rules_.tlParamsLocked);
}

void RegisterModel::BuildFeatureRegisters() {
    using UNode = ModelNumericRW<unsigned int>;
    using INode = ModelNumericRW<int>;
    // Gathers the nodes a batch leaves unchecked. tlParamsNode_, the numeric-without-feature node
    // and every command node are never added.
    auto batch = [this](RegisterBase* node) {
        batchNodes_.push_back(node);
        return node;
    };

    // Image format.
    pixelFormatNode_ =
        Place<ModelEnumRW>(0x1000047C, regmodel::kPixelFormatCodes, regmodel::kPixelFormatEntries, 0,
                           &pixelFormat_.applied, &pixelFormat_.written, Hook(&RegisterModel::OnPixelFormat));
    // PixelFormat passes 0 where other enumerations pass a value such as 0x3; FilterPixelFormats
    // sets its availableMask during the initial sequence.
    batch(pixelFormatNode_);
    batch(Place<ModelEnumRW>(0x10000628, nullptr, 11, 0x39, &testPattern_.applied, &testPattern_.written,
                             Hook(&RegisterModel::OnTestPattern)));
    batch(Place<ModelBoolRW>(0x100006D0, &scalingEnable_.applied, &scalingEnable_.written,
                             Hook(&RegisterModel::OnScalingEnable)));
    // Width takes the constructor's limits, and SetNodeAttributes writes the same min, max and
    // increment again.
    widthNode_ = Place<UNode>(0x100008C0, kWidthMin, widthMax_, widthIncrement_, &width_.applied, &width_.written,
                              Hook(&RegisterModel::OnWidth));
    heightNode_ = Place<UNode>(0x100008D0, model::kHeightMin, model::kSensorHeight, 8u, &height_.applied,
                               &height_.written, Hook(&RegisterModel::OnHeight));
    // An offset's maximum is computed here from the default geometry as sensor size minus applied
    // size.
    offsetXNode_ = Place<UNode>(0x100008E0, 0u, model::kSensorWidth - width_.applied, kOffsetIncrement,
                                &offsetX_.applied, &offsetX_.written, Hook(&RegisterModel::OnOffsetX));
    offsetYNode_ = Place<UNode>(0x100008F0, 0u, model::kSensorHeight - height_.applied, kOffsetIncrement,
                                &offsetY_.applied, &offsetY_.written, Hook(&RegisterModel::OnOffsetY));
    for (RegisterBase* node : {static_cast<RegisterBase*>(widthNode_), static_cast<RegisterBase*>(heightNode_),
                               static_cast<RegisterBase*>(offsetXNode_), static_cast<RegisterBase*>(offsetYNode_)}) {
        batch(node);
    }

    // Exposure, gain, white balance and image quality. ExposureTime, Gain and the
    // ratios read back their written value, the others their applied value.
    auto feature = [this](ExposureFeature f) { return Hook(&RegisterModel::OnExposureFeature, f); };
    batch(Place<ModelEnumRW>(0x10000500, nullptr, 2, 0x3, &exposureAuto_.applied, &exposureAuto_.written,
                             feature(kExposureAuto)));
    exposureTimeNode_ = Place<UNode>(0x10000584, model::kExposureTimeMin, model::kExposureTimeMax, 1u,
                                     &exposureTime_.written, &exposureTime_.written, feature(kExposureTime));
    batch(exposureTimeNode_);
    gainNode_ = Place<UNode>(0x10000594, regmodel::kGainMin, model::kGainMax, 1u, &gain_.written, &gain_.written,
                             feature(kGain));
    batch(gainNode_);
    batch(Place<ModelEnumRW>(0x100005A4, nullptr, 2, 0x3, &gainAuto_.applied, &gainAuto_.written, feature(kGainAuto)));
    // FrameRate accepts 20 to 2559 in steps of 1, and its default of 2558 lies just inside that
    // range.
    batch(Place<UNode>(0x100006AC, 20u, 2559u, 1u, &frameRate_.applied, &frameRate_.written, feature(kFrameRate)));
    batch(Place<ModelBoolRW>(0x100006BC, &frameRateEnable_.applied, &frameRateEnable_.written,
                             feature(kFrameRateEnable)));
    batch(Place<INode>(0x100006C0, 0, 100, 1, &sharpness_.applied, &sharpness_.written, feature(kSharpness)));
    batch(Place<INode>(0x100006D4, -100, 100, 1, &brightness_.applied, &brightness_.written, feature(kBrightness)));
    batch(Place<ModelEnumRW>(0x100006E4, nullptr, 2, 0x2, &contrastMode_.applied, &contrastMode_.written,
                             feature(kContrastMode)));
    batch(Place<INode>(0x10000768, -100, 100, 1, &contrast_.applied, &contrast_.written, feature(kContrast)));
    batch(Place<ModelEnumRW>(0x10000778, nullptr, 2, 0x3, &colorSpace_.applied, &colorSpace_.written,
                             feature(kColorSpace)));
    // Gamma accepts 13 to 300, with a default of 100.
    gammaNode_ = Place<INode>(0x100007FC, 13, 300, 1, &gamma_.applied, &gamma_.written, feature(kGamma));
    batch(gammaNode_);
    batch(Place<ModelEnumRW>(0x1000080C, nullptr, 2, 0x3, &balanceWhiteAuto_.applied, &balanceWhiteAuto_.written,
                             feature(kBalanceWhiteAuto)));
    // Channel 0, 1 and 2 map to kBalanceRatioRed, kBalanceRatioGreen and kBalanceRatioBlue because
    // those enum values are consecutive. Each channel's node sits 0x10 above the previous one,
    // starting at 0x10000890.
    for (int channel = 0; channel < kBalanceChannels; ++channel) {
        balanceRatioNodes_[channel] =
            Place<UNode>(0x10000890 + 0x10 * channel, regmodel::kBalanceRatioMin, regmodel::kBalanceRatioMax, 1u,
                         &balanceRatio_[channel].written, &balanceRatio_[channel].written,
                         feature(static_cast<ExposureFeature>(kBalanceRatioRed + channel)));
        batch(balanceRatioNodes_[channel]);
    }
    batch(Place<ModelEnumRW>(0x10000900, nullptr, 4, 0xF, &autoFunctionProfile_.applied, &autoFunctionProfile_.written,
                             feature(kAutoFunctionProfile)));

    // Control.
    tlParamsNode_ = Place<UNode>(0x10000EAC, 0u, 1u, 1u, &tlParamsLocked_, &tlParamsLocked_,
                                 Hook(&RegisterModel::OnTlParamsLocked));
}

void RegisterModel::BuildTriggerRegisters() {
    // ExposureMode joins the batch like the features and is built here, next to the trigger rows
    // whose availability follows from it.
    exposureModeNode_ = Place<ModelEnumRW>(0x10000984, nullptr, 3, 0x1, &exposureMode_.applied, &exposureMode_.written,
                                           Hook(&RegisterModel::OnExposureMode));
    batchNodes_.push_back(exposureModeNode_);
    for (int row = 0; row < kTriggerRows; ++row) {
        TriggerRow& t = triggers_[row];
        // Each row's hooks carry the row index. Mode registers are 0x84 apart, and source and
        // activation registers 0x108 apart. Activation sits 0x84 above its row's source, so row
        // 8's activation is at 0x10001780.
        t.modeNode = Place<ModelEnumRW>(0x10000A08 + 0x84 * row, nullptr, 2, 0, &t.mode.applied, &t.mode.written,
                                        Hook(&RegisterModel::OnTriggerMode, row));
        t.sourceNode = Place<ModelEnumRW>(0x10000EBC + 0x108 * row, nullptr, 3, 0, &t.source.applied, &t.source.written,
                                          Hook(&RegisterModel::OnTriggerSource, row));
        t.activationNode = Place<ModelEnumRW>(0x10000F40 + 0x108 * row, nullptr, 5, 0, &t.activation.applied,
                                              &t.activation.written, Hook(&RegisterModel::OnTriggerActivation, row));
        batchNodes_.insert(batchNodes_.end(), {t.modeNode, t.sourceNode, t.activationNode});
    }
    // The availability masks follow from ExposureMode Timed.
    for (int row = 0; row < kTriggerRows; ++row) {
        // Runs only after every row's nodes exist, since it sets their availability masks;
        // exposureMode_ still holds its default here.
        ApplyExposureModeToRow(row);
    }

    // Both value pointers of this node point to one field, and the node stays out of batchNodes_.
    // The three periodic-signal nodes below differ on both counts and share OnPeriodicSignal.
    Place<ModelNumericRW<unsigned int>>(0x10001804, 1000u, 1000000000u, 1000u, &numericWithoutFeature_,
                                        &numericWithoutFeature_, Hook(&RegisterModel::OnNumericWithoutFeature));
    batchNodes_.push_back(Place<ModelNumericRW<int>>(0x10001814, -1000000000, 1000000000, 1000, &periodicDelay_.applied,
                                                     &periodicDelay_.written, Hook(&RegisterModel::OnPeriodicSignal)));
    batchNodes_.push_back(Place<ModelEnumRW>(0x10001824, nullptr, 3, 0x1, &periodicSource_.applied,
                                             &periodicSource_.written, Hook(&RegisterModel::OnPeriodicSignal)));
    batchNodes_.push_back(Place<ModelEnumRW>(0x100018A8, nullptr, 5, 0x3, &periodicActivation_.applied,
                                             &periodicActivation_.written, Hook(&RegisterModel::OnPeriodicSignal)));
}

void RegisterModel::BuildCommandRegisters() {
    const ModelHandler acquisition = &RegisterModel::OnAcquisitionCommand;
    // Command nodes are created with null value pointers; their effect lies in their hooks.
    streamingStartNode_ = Place<ModelBoolRW>(0x1000192C, nullptr, nullptr, Hook(&RegisterModel::OnStreamingStart));
    streamingEndNode_ = Place<ModelBoolRW>(0x10001930, nullptr, nullptr, Hook(&RegisterModel::OnStreamingEnd));
    // The acquisition hooks get 0 to 2, for the registers at 0x10001934, 0x10001938 and
    // 0x1000193C.
    for (int command = 0; command < 3; ++command) {
        acquisitionNodes_[command] =
            Place<ModelBoolRW>(0x10001934 + 4 * command, nullptr, nullptr, Hook(acquisition, command));
    }
    centerXNode_ = Place<ModelBoolRW>(0x1000195C, nullptr, nullptr, Hook(&RegisterModel::OnCenterX));
    centerYNode_ = Place<ModelBoolRW>(0x10001960, nullptr, nullptr, Hook(&RegisterModel::OnCenterY));
    // The factory hooks get command + 1, so OnFactoryCommand sees 1 to 6 for the registers
    // 0x10001964 to 0x10001978.
    for (int command = 0; command < 6; ++command) {
        factoryNodes_[command] = Place<ModelBoolRW>(0x10001964 + 4 * command, nullptr, nullptr,
                                                    Hook(&RegisterModel::OnFactoryCommand, command + 1));
    }
    // Device reset sits at the top of the root map: its four bytes from 0xFFFFFFF0 end below
    // kRootMapSize.
    deviceResetNode_ = Place<ModelBoolRW>(0xFFFFFFF0u, nullptr, nullptr, Hook(&RegisterModel::OnDeviceReset));
}

void RegisterModel::Initialize() {
    // The initializer reaches RunInitialSequence through CameraInitializer_d_0::RunSequence.
    initializer_.Run();
}

void RegisterModel::RunInitialSequence() {
    // Node attributes and the pixel-format mask are settled before acquisition is aborted and the
    // rules derived. The root map is installed before ApplyAllFeatures passes the values on.
    SetNodeAttributes();
    FilterPixelFormats();
    stateMachine_.Abort();
    // The state is read after Abort, so ApplyRules sees whether acquisition is still active; state
    // 1 counts as active.
    acquisitionActive_ = stateMachine_.GetState() == 1;
    ApplyRules();
    // Without a control-register handler the root map is not installed, but the features are still
    // applied.
    if (ctrlRegisterHandler_ != nullptr) {
        ctrlRegisterHandler_->SetRootRegister(rootMap_.get());
    }
    ApplyAllFeatures();
}

void RegisterModel::SetNodeAttributes() {
    // Only the ValueOnly flag is added; the reset node's other flags stay.
    deviceResetNode_->flags |= RegisterFlags::ValueOnly;
    bootstrap_.SetAttributes();
    for (ModelBoolRW* node : factoryNodes_) {
        const std::uint8_t granted = RegisterFlags::Implemented | RegisterFlags::Available;
        // Granting ORs in Implemented and Available; denying clears just those two and leaves the
        // other flags.
        node->flags = factoryAccess_ ? (node->flags | granted) : (node->flags & ~granted);
    }
    // Writes the construction-time string lengths and width limits to the nodes again.
    firmwareVersionNode_->SetLength(236);
    devicePathNode_->SetLength(255);
    widthNode_->min = kWidthMin;
    widthNode_->max = widthMax_;
    widthNode_->inc = widthIncrement_;
}

void RegisterModel::FilterPixelFormats() {
    bool enabled[regmodel::kPixelFormatPositions];
    std::uint32_t pfnc[regmodel::kPixelFormatPositions];
    // Zero-initialized, so any position the agent leaves untouched counts as unavailable.
    bool available[regmodel::kPixelFormatPositions] = {};
    for (std::uint32_t i = 0; i < regmodel::kPixelFormatPositions; ++i) {
        enabled[i] = regmodel::kPixelFormats[i].enabled;
        pfnc[i] = regmodel::kPixelFormats[i].pfnc;
    }
    // The agent gets the enabled flag and PFNC code of every table position and fills available
    // per position.
    agent_->FilterPixelFormats(enabled, regmodel::kPixelFormatPositions, pfnc, regmodel::kPixelFormatPositions,
                               available);
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < regmodel::kPixelFormatPositions; ++i) {
        if (available[i]) {
            // Bits are set by enumeration entry, not by table position: an available position
            // whose entry is 3 sets 0x8. With nothing available the mask is 0.
            mask |= 1u << regmodel::kPixelFormats[i].entry;
        }
    }
    pixelFormatNode_->availableMask = mask;
}

// The fixed order in which the initializer and the end of a batch pass every
// feature on; each step with the checks of its set handler.
void RegisterModel::ApplyAllFeatures() {
    // Geometry comes first, and PayloadSize follows width, height, offsets and pixel format. Each
    // Auto selector precedes its value: ExposureAuto before ExposureTime, GainAuto before Gain.
    ApplyWidth();
    ApplyHeight();
    ApplyOffsetX();
    ApplyOffsetY();
    ApplyPixelFormat();
    ApplyExposureFeature(kExposureAuto);
    ApplyExposureFeature(kExposureTime);
    ApplyExposureFeature(kGainAuto);
    ApplyExposureFeature(kGain);
    ApplyTestPattern();
    ApplyExposureFeature(kFrameRateEnable);
    ApplyExposureFeature(kFrameRate);
    ApplyExposureFeature(kSharpness);
    ApplyScalingEnable();
    ApplyExposureFeature(kAutoFunctionProfile);
    ApplyExposureFeature(kBrightness);
    ApplyExposureFeature(kContrastMode);
    ApplyExposureFeature(kContrast);
    ApplyExposureFeature(kColorSpace);
    ApplyExposureFeature(kGamma);
    ApplyExposureFeature(kBalanceWhiteAuto);
    ApplyExposureFeature(kBalanceRatioRed);
    ApplyExposureFeature(kBalanceRatioGreen);
    ApplyExposureFeature(kBalanceRatioBlue);
    ApplyPayloadSize();
    ApplyPeriodicSignal();
    // ExposureMode precedes the trigger rows, and the frame-start trigger is configured last.
    ApplyExposureMode();
    for (int row = 0; row < kTriggerRows; ++row) {
        ApplyTriggerRow(row);
    }
    ConfigureFrameStartTrigger();
}

RegisterModel* CreateRegisterModel(IRuntimeCommon* runtime) {
    // The caller owns the result and releases it with DeleteRegisterModel. If the constructor
    // throws, the new-expression frees the memory and the exception reaches the caller.
    return new RegisterModel(runtime);
}

void DeleteRegisterModel(RegisterModel* model) {
    delete model;
}
