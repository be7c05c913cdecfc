/*
 * Applies the producer's own bounds on top of the board handler's limits.
 */
#include "camera/PipelineAgent.h"

#include <algorithm>

PipelineAgent::PipelineAgent(std::unique_ptr<PlatformPipelineHandler> handler) : handler_(std::move(handler)) {}

// E.g. with the Jetson handler (step 32) a minimum of 8 gives 32 and a minimum of 64 gives 64.
std::uint32_t PipelineAgent::GetWidthIncrement(std::uint32_t minimum) {
    return std::max(handler_->GetWidthIncrement(), minimum);
}

std::uint32_t PipelineAgent::GetMaxWidth(std::uint32_t limit) {
    return std::min(handler_->GetMaxWidth(), limit);
}

std::uint32_t PipelineAgent::GetMaxHeight(std::uint32_t limit) {
    return std::min(handler_->GetMaxHeight(), limit);
}

void PipelineAgent::FilterPixelFormats(const bool* enabled, std::size_t count, const std::uint32_t* pfnc, std::size_t,
                                       bool* available) {
    for (std::size_t i = 0; i < count; ++i) {
        // The && short-circuits, so disabled entries become false without a handler call; all
        // three arrays must hold count entries.
        available[i] = enabled[i] && handler_->IsPixelFormatSupported(pfnc[i]);
    }
}
