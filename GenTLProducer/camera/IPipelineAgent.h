// The board's capture pipeline limits, as the register model asks for them.
#pragma once

#include <cstddef>
#include <cstdint>

class IPipelineAgent {
public:
    virtual ~IPipelineAgent() = default;
    // The larger of the board's width step and minimum.
    virtual std::uint32_t GetWidthIncrement(std::uint32_t minimum) = 0;
    // The smaller of limit and the board's maximum.
    virtual std::uint32_t GetMaxWidth(std::uint32_t limit) = 0;
    virtual std::uint32_t GetMaxHeight(std::uint32_t limit) = 0;
    // available[i] = enabled[i] and the board supports pfnc[i], for i < count.
    virtual void FilterPixelFormats(const bool* enabled, std::size_t count, const std::uint32_t* pfnc,
                                    std::size_t pfncCount, bool* available) = 0;
};
