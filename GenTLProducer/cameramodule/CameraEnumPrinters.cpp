/*
 * Prints each camera enumeration as its name by indexing a table of names with the enumerator's
 * numeric value, with one shared bounds check for every table.
 */
#include "cameramodule/CameraEnumPrinters.h"

#include <cstddef>
#include <cstdint>

namespace {

// Writes names[value] only when value is below the table size N, otherwise nothing, and returns
// the stream either way so chained output goes on. Each table's order has to follow its
// enumerators' numeric values: TriggerActivation 3 prints LevelHigh, while 5 prints nothing.
template <std::size_t N>
std::ostream& PrintName(std::ostream& out, std::uint32_t value, const char* const (&names)[N]) {
    if (value < N) {
        out << names[value];
    }
    return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, AntiFlicker value) {
    static const char* const names[] = {"Off", "Auto", "Manual_50Hz", "Manual_60Hz"};
    return PrintName(out, static_cast<std::uint32_t>(value), names);
}

std::ostream& operator<<(std::ostream& out, ColorSpace value) {
    static const char* const names[] = {"Off", "sRGB"};
    return PrintName(out, static_cast<std::uint32_t>(value), names);
}

std::ostream& operator<<(std::ostream& out, TriggerSelector value) {
    static const char* const names[] = {"FrameBurstStart", "FrameBurstEnd", "FrameBurstActive",
                                        "FrameStart",      "FrameEnd",      "FrameActive",
                                        "ExposureStart",   "ExposureEnd",   "ExposureActive"};
    return PrintName(out, static_cast<std::uint32_t>(value), names);
}

std::ostream& operator<<(std::ostream& out, TriggerSource value) {
    static const char* const names[] = {"DigitalIoLine", "Software", "PeriodicSignal"};
    return PrintName(out, static_cast<std::uint32_t>(value), names);
}

std::ostream& operator<<(std::ostream& out, TriggerActivation value) {
    static const char* const names[] = {"RisingEdge", "FallingEdge", "AnyEdge", "LevelHigh", "LevelLow"};
    return PrintName(out, static_cast<std::uint32_t>(value), names);
}

std::ostream& operator<<(std::ostream& out, PeriodicSignalSource value) {
    static const char* const names[] = {"DigitalIoLine"};
    return PrintName(out, static_cast<std::uint32_t>(value), names);
}
