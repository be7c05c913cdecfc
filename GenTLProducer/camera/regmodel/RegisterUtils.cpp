/*
 * Converts per-entry flag arrays to enumeration bitmasks and back, finds entry indices, and works
 * out which TriggerActivation entries a trigger source allows.
 */
#include "camera/regmodel/RegisterUtils.h"

// Only bit 0 of each flag counts and at most 32 entries are packed: {1, 0, 1} gives 0b101 = 5.
std::uint32_t PackFlags(const std::uint8_t* flags, int count) {
    std::uint32_t packed = 0;
    for (int i = 0; i < count && i < 32; ++i) {
        packed |= static_cast<std::uint32_t>(flags[i] & 1u) << i;
    }
    return packed;
}

// Searches from index 1, so 0 is the not-found result, and a match only at table[0] also yields 0.
std::uint32_t FindEntryIndex(const std::uint32_t* table, int count, std::uint32_t value) {
    for (int i = 1; i < count; ++i) {
        if (table[i] == value) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return 0;
}

void ScatterFlags(const std::uint32_t* targetIndex, const std::uint8_t* flags, int count, std::uint8_t* out,
                  int outCount) {
    for (int i = 0; i < outCount; ++i) {
        out[i] = 0;
    }
    for (int i = 0; i < count; ++i) {
        // All outCount outputs are cleared first. Set flags whose target index lies outside 0 to
        // outCount - 1 are skipped, and a negative outCount writes nothing.
        if (flags[i] != 0 && targetIndex[i] < static_cast<std::uint32_t>(outCount > 0 ? outCount : 0)) {
            out[targetIndex[i]] = 1;
        }
    }
}

TriggerActivationAvailability UpdateTriggerActivationAvailability(std::uint32_t sourceIndex, std::uint32_t sourceMask,
                                                                  bool edgeGroup, bool levelGroup, bool restriction) {
    // A source missing from the mask is replaced by the lowest available one. With an empty mask
    // sourceIndex stays as given, and any index of 3 or above selects no activations.
    if (sourceIndex >= 32 || (sourceMask & (1u << sourceIndex)) == 0) {
        for (std::uint32_t i = 0; i < 32; ++i) {
            if (sourceMask & (1u << i)) {
                sourceIndex = i;
                break;
            }
        }
    }
    // Activations per TriggerSource entry (Software, Line1, PeriodicSignal1), in
    // the order RisingEdge, FallingEdge, AnyEdge, LevelHigh, LevelLow. Entries
    // beyond the table offer none.
    static const std::uint8_t kRows[3][5] = {{0, 0, 0, 0, 0}, {0, 0, 0, 1, 1}, {0, 0, 0, 0, 0}};
    static const std::uint8_t kNone[5] = {0, 0, 0, 0, 0};
    const std::uint8_t* row = sourceIndex < 3 ? kRows[sourceIndex] : kNone;
    // Example: Line1 (index 1) with levelGroup true and restriction false gives {0, 0, 0, 1, 1},
    // packed as 0x18. Restriction would clear AnyEdge and both levels.
    const std::uint8_t flags[5] = {
        static_cast<std::uint8_t>(edgeGroup ? row[0] : 0),
        static_cast<std::uint8_t>(edgeGroup ? row[1] : 0),
        static_cast<std::uint8_t>(edgeGroup && !restriction ? row[2] : 0),
        static_cast<std::uint8_t>(levelGroup && !restriction ? row[3] : 0),
        static_cast<std::uint8_t>(levelGroup && !restriction ? row[4] : 0),
    };
    return {sourceIndex, PackFlags(flags, 5)};
}
