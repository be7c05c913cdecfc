// The remote device's register space: every register node of the camera, the
// bootstrap and root register maps that place them, the values behind them, the
// acquisition state machine and the camera initializer. The remote-device port
// builds one model per open, calls Initialize() once (which installs the root
// map through the runtime's control-register handler and pushes every default
// to the camera module and the stream grabber), calls trig_update() every 500 ms
// and deletes the model when it closes. The model has no lock of its own: every
// call is made under the port's mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera/AcquisitionStateMachine.h"
#include "camera/regmodel/BootstrapRegisters.h"
#include "camera/regmodel/CameraInitializer.h"
#include "camera/regmodel/ModelNodes.h"
#include "camera/regmodel/RegisterMap.h"

class ICtrlRegisterHandler;
class IDeviceReset;
class IPipelineAgent;
class IRuntimeCommon;
class RegisterBase;
class RuntimeMCM;

class RegisterModel;

// The model's acquisition state machine; its hooks do nothing.
class AcquisitionStateMachine_d_22 final : public AcquisitionStateMachine {
public:
    AcquisitionStateMachine_d_22(RuntimeMCM* runtime, RegisterModel* model)
        : AcquisitionStateMachine(runtime), model_(model) {}

protected:
    void OnStateChanged(const std::uint32_t*) override {}
    void OnStarted() override {}
    void OnAborted() override {}

private:
    [[maybe_unused]] RegisterModel* model_;
};

// The model's initializer: RunSequence is the model's initialisation sequence.
class CameraInitializer_d_0 final : public CameraInitializer {
public:
    explicit CameraInitializer_d_0(RegisterModel* model) : model_(model) {}
    void RunSequence() override;
    void AfterSequence() override {}
    void FinishSequence() override {}
    void BeforeSequence() override {}
    void NotifyDone(const bool*) override {}

private:
    RegisterModel* model_;
};

class RegisterModel {
public:
    // Reads the board's limits from the runtime's pipeline agent and the
    // factory-access setting. Throws std::runtime_error when the runtime is null
    // ("runtimeMCM is nullptr") or has no camera module ("m_pCameraModule is
    // null"), and whatever the camera module's GetAbrmDevice throws.
    explicit RegisterModel(IRuntimeCommon* runtime);
    ~RegisterModel();
    RegisterModel(const RegisterModel&) = delete;
    RegisterModel& operator=(const RegisterModel&) = delete;

    // Runs the camera initializer (once, right after construction).
    void Initialize();
    // Copies the values of the running auto functions into their registers.
    void trig_update();
    // The root register map (size 0xFFFFFFFC) that Initialize hands to the port.
    IRegister* GetRootRegister() { return rootMap_.get(); }

private:
    friend class CameraInitializer_d_0;

    // A writable feature: the last value written and the value passed on.
    template <class T>
    struct Value {
        T written;
        T applied;
    };
    using U32 = Value<unsigned int>;
    using I32 = Value<int>;
    using Flag = Value<bool>;

    // The derived flags that the status registers read and the node flags follow.
    struct Rules {
        bool geometryLocked = false;  // L1
        bool exposureLocked = false;  // L2
        bool gainLocked = false;      // L3
        bool balanceLocked = false;   // L4
        bool triggerLocked = false;   // L5
        bool offsetsLocked = false;   // L6
        // L6 for the centring commands, which are also locked while a batch is
        // open: they act on the applied geometry at once and the batch end has no
        // step for them.
        bool centeringLocked = false;
        bool gammaLocked = false;     // L7
        bool tlParamsLocked = false;  // L8
        bool streamingStartAvailable = false;
        bool streamingEndAvailable = false;
        bool acquisitionCommandsAvailable = false;
    };

    // One trigger selector's registers, in address order of the selectors.
    struct TriggerRow {
        U32 mode{0, 0};
        U32 source{1, 1};
        U32 activation{3, 3};
        bool edgeGroup = false;
        bool levelGroup = true;
        bool restriction = false;
        ModelEnumRW* modeNode = nullptr;
        ModelEnumRW* sourceNode = nullptr;
        ModelEnumRW* activationNode = nullptr;
    };
    static constexpr int kTriggerRows = 9;
    static constexpr int kBalanceChannels = 3;

    // The features of ModelExposure.cpp, in the order they are applied.
    enum ExposureFeature {
        kExposureAuto,
        kExposureTime,
        kGainAuto,
        kGain,
        kFrameRateEnable,
        kFrameRate,
        kSharpness,
        kAutoFunctionProfile,
        kBrightness,
        kContrast,
        kColorSpace,
        kGamma,
        kBalanceWhiteAuto,
        kBalanceRatioRed,
        kBalanceRatioGreen,
        kBalanceRatioBlue,
        kContrastMode,
    };

    // Construction (RegisterModel.cpp).
    template <class Node, class... Args>
    Node* Place(std::uint32_t address, Args&&... args);
    ModelHook Hook(ModelHandler handler, int argument = 0) { return {this, handler, argument}; }
    void BuildStatusRegisters();
    void BuildFeatureRegisters();
    void BuildTriggerRegisters();
    void BuildCommandRegisters();

    // The initialisation sequence and the batch end's application.
    void RunInitialSequence();
    void SetNodeAttributes();
    void FilterPixelFormats();
    void ApplyAllFeatures();

    // Lock and availability rules (ModelControl.cpp).
    void ApplyRules();
    void OnAcquisitionCommand(int command);
    void OnTlParamsLocked(int);
    void OnStreamingStart(int);
    void OnStreamingEnd(int);
    void OnFactoryCommand(int command);
    void OnDeviceReset(int);

    // Image format (ModelImageFormat.cpp).
    void OnWidth(int);
    void OnHeight(int);
    void OnOffsetX(int);
    void OnOffsetY(int);
    void OnCenterX(int);
    void OnCenterY(int);
    void OnPixelFormat(int);
    void OnTestPattern(int);
    void OnScalingEnable(int);
    void ApplyWidth();
    void ApplyHeight();
    void ApplyOffsetX();
    void ApplyOffsetY();
    void ApplyPixelFormat();
    void ApplyTestPattern();
    void ApplyScalingEnable();
    void ApplyPayloadSize();

    // Exposure, gain, white balance and image quality (ModelExposure.cpp).
    void OnExposureFeature(int feature);
    void ApplyExposureFeature(int feature);

    // Triggers and the periodic signal (ModelTrigger.cpp).
    void OnTriggerMode(int row);
    void OnTriggerSource(int row);
    void OnTriggerActivation(int row);
    void OnExposureMode(int);
    void OnPeriodicSignal(int);
    void OnNumericWithoutFeature(int);
    void ApplyTriggerRow(int row);
    void ApplyExposureMode();
    void ApplyExposureModeToRow(int row);
    void ApplyPeriodicSignal();
    void UpdateActivationAvailability(int row);
    void ConfigureFrameStartTrigger();

    // Runtime and what it supplies.
    IRuntimeCommon* runtime_;
    RuntimeMCM* rt_;
    IPipelineAgent* agent_;
    std::uint32_t widthIncrement_ = 8;
    std::uint32_t platformMaxWidth_ = 0;
    std::uint32_t platformMaxHeight_ = 0;
    bool factoryAccessLocked_ = true;
    bool factoryAccess_ = false;
    ICtrlRegisterHandler* ctrlRegisterHandler_ = nullptr;
    IDeviceReset* deviceReset_ = nullptr;

    CameraInitializer_d_0 initializer_;
    AcquisitionStateMachine_d_22 stateMachine_;

    // State of the control registers.
    bool acquisitionActive_ = false;
    bool batchOpen_ = false;
    unsigned int tlParamsLocked_ = 0;
    Rules rules_;

    // Image format.
    std::uint32_t widthMax_ = 0;
    U32 width_{0, 0};
    U32 height_{0, 0};
    U32 offsetX_{0, 0};
    U32 offsetY_{0, 0};
    U32 pixelFormat_{0, 0};  // entry indices of the PixelFormat enumeration
    unsigned int pixelPosition_ = 0;
    unsigned int pixelSize_ = 0;
    unsigned int dynamicRangeMax_ = 0;
    unsigned int payloadSize_ = 0;
    U32 testPattern_{0, 0};
    Flag scalingEnable_{false, false};

    // Exposure, gain, white balance and image quality.
    U32 exposureAuto_{1, 1};
    U32 exposureTime_{10000, 10000};
    U32 gainAuto_{1, 1};
    U32 gain_{256, 256};
    U32 frameRate_{2558, 2558};
    Flag frameRateEnable_{false, false};
    I32 sharpness_{0, 0};
    I32 brightness_{0, 0};
    U32 contrastMode_{1, 1};
    I32 contrast_{0, 0};
    U32 colorSpace_{1, 1};
    I32 gamma_{100, 100};
    U32 balanceWhiteAuto_{1, 1};
    U32 balanceRatio_[kBalanceChannels] = {{4096, 4096}, {4096, 4096}, {4096, 4096}};
    U32 autoFunctionProfile_{1, 1};

    // Triggers and the periodic signal.
    TriggerRow triggers_[kTriggerRows];
    U32 exposureMode_{0, 0};
    unsigned int numericWithoutFeature_ = 10000000;
    I32 periodicDelay_{0, 0};
    U32 periodicSource_{0, 0};
    U32 periodicActivation_{0, 0};

    // Nodes the rules and the batch reach.
    ModelEnumRW* pixelFormatNode_ = nullptr;
    ModelNumericRW<unsigned int>* widthNode_ = nullptr;
    ModelNumericRW<unsigned int>* heightNode_ = nullptr;
    ModelNumericRW<unsigned int>* offsetXNode_ = nullptr;
    ModelNumericRW<unsigned int>* offsetYNode_ = nullptr;
    ModelBoolRW* centerXNode_ = nullptr;
    ModelBoolRW* centerYNode_ = nullptr;
    ModelNumericRW<unsigned int>* exposureTimeNode_ = nullptr;
    ModelNumericRW<unsigned int>* gainNode_ = nullptr;
    ModelNumericRW<unsigned int>* balanceRatioNodes_[kBalanceChannels] = {};
    ModelNumericRW<int>* gammaNode_ = nullptr;
    ModelNumericRW<unsigned int>* tlParamsNode_ = nullptr;
    ModelBoolRW* streamingStartNode_ = nullptr;
    ModelBoolRW* streamingEndNode_ = nullptr;
    ModelBoolRW* acquisitionNodes_[3] = {};
    ModelBoolRW* factoryNodes_[6] = {};
    ModelBoolRW* deviceResetNode_ = nullptr;
    ModelStringRO* firmwareVersionNode_ = nullptr;
    ModelStringRO* devicePathNode_ = nullptr;
    ModelEnumRW* exposureModeNode_ = nullptr;
    std::vector<RegisterBase*> batchNodes_;  // Unchecked while a batch is open

    // Ownership and the two maps.
    std::vector<std::unique_ptr<IRegister>> nodes_;
    std::vector<RegisterMapEntry> rootEntries_;
    BootstrapRegisters bootstrap_;
    std::unique_ptr<RegisterMap> rootMap_;
};

// The port's construction and delete functions of a model.
RegisterModel* CreateRegisterModel(IRuntimeCommon* runtime);
void DeleteRegisterModel(RegisterModel* model);
