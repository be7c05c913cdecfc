// Small helpers of the generated register model.
#pragma once

#include <cstdint>

// Bit i of the result is flags[i] (0 or 1) for i < count; 0 when count < 1.
std::uint32_t PackFlags(const std::uint8_t* flags, int count);

// Index of the first entry equal to value, searched from index 1 on; 0 when
// table[0] holds it, when no entry holds it, and when count < 1.
std::uint32_t FindEntryIndex(const std::uint32_t* table, int count, std::uint32_t value);

// Clears out[0..outCount), then sets out[targetIndex[i]] to 1 for every i < count
// with flags[i] nonzero (target indices outside out are skipped).
void ScatterFlags(const std::uint32_t* targetIndex, const std::uint8_t* flags, int count, std::uint8_t* out,
                  int outCount);

// A one-byte boolean, false until set.
class BoolHolder {
public:
    void Set(bool value) { value_ = value; }
    bool Get() const { return value_; }

private:
    bool value_ = false;
};

// The TriggerActivation availability that one TriggerSource entry allows.
struct TriggerActivationAvailability {
    std::uint32_t sourceIndex;     // the TriggerSource index, moved onto an available entry
    std::uint32_t activationMask;  // bits RisingEdge, FallingEdge, AnyEdge, LevelHigh, LevelLow
};

// sourceIndex moves to the lowest available entry when its own bit is clear in
// sourceMask (it stays when the mask is empty). The entry's activations are
// offered: edges when edgeGroup is set (AnyEdge only without restriction),
// levels when levelGroup is set and restriction is clear.
TriggerActivationAvailability UpdateTriggerActivationAvailability(std::uint32_t sourceIndex, std::uint32_t sourceMask,
                                                                  bool edgeGroup, bool levelGroup, bool restriction);
