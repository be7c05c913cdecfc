/*
 * Turns a discovery record into GenTL device information and folds each discovery callback into
 * the device list, matching cameras by their ID string.
 */
#include "camera/DeviceInfoMCM.h"

#include <boost/make_shared.hpp>

namespace {

constexpr uint32_t kTlTypeValueCustom = 5;

// False for an empty string or one made only of spaces and tabs.
bool HasVisibleCharacter(const std::string& text) {
    return text.find_last_not_of(" \t") != std::string::npos;
}

}  // namespace

// Example: "abc:123" gives "123", "a:b:c" gives "b:c", and "123" stays "123".
std::string CDeviceInfoMCM::SerialNumberOf(const std::string& serialNumber) {
    const std::string::size_type colon = serialNumber.find(':');
    return colon == std::string::npos ? serialNumber : serialNumber.substr(colon + 1);
}

CDeviceInfoMCM::CDeviceInfoMCM(const V4lX::DeviceDiscoveryInfo& discovery)
    : discovery_(std::make_shared<V4lX::DeviceDiscoveryInfo>(discovery)) {
    const std::string serial = SerialNumberOf(discovery.serialNumber);
    // The ID, e.g. manufacturer "M", model "X", serial "7" giving "M:X (7)", is what OnDevice
    // matches on, so two cameras with equal names and serial part count as one.
    id = discovery.manufacturerName + ":" + discovery.modelName + " (" + serial + ")";
    vendor = discovery.manufacturerName;
    model = discovery.modelName;
    tlType = "Custom";
    userDefinedName = discovery.userDefinedName;
    displayName = (HasVisibleCharacter(discovery.userDefinedName) ? discovery.userDefinedName : discovery.modelName) +
                  " (" + serial + ")";
    accessStatus = DEVICE_ACCESS_STATUS_UNKNOWN;
    serialNumber = serial;
    version = "Unknown";
    tlTypeValue = kTlTypeValueCustom;
    product = "Trelk XOLM MIPI";
    manufacturer = discovery.manufacturerInfo;
}

CDeviceInfoMCM::~CDeviceInfoMCM() = default;

boost::shared_ptr<IEnumerationInfo> CDeviceInfoMCM::Clone() const {
    return boost::shared_ptr<IEnumerationInfo>(new CDeviceInfoMCM(*this));
}

void EnumCollector::OnDevice(const V4lX::DeviceDiscoveryInfo* info) {
    if (info == nullptr) {
        return;
    }
    // reported is a temporary; only its clone, which shares the same discovery record, goes into
    // the list.
    const CDeviceInfoMCM reported(*info);
    const auto entry = FindEntry(*devices_, reported.GetID());
    if (entry == devices_->end()) {
        devices_->emplace_back(boost::static_pointer_cast<CDefaultDeviceInfo>(reported.Clone()));
    } else {
        entry->seen = true;
    }
}
