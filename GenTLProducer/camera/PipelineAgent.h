// IPipelineAgent over the board's pipeline handler, which it owns.
#pragma once

#include <memory>

#include "camera/IPipelineAgent.h"
#include "camera/PlatformPipelineHandler.h"

class PipelineAgent : public IPipelineAgent {
public:
    explicit PipelineAgent(std::unique_ptr<PlatformPipelineHandler> handler);

    std::uint32_t GetWidthIncrement(std::uint32_t minimum) override;
    std::uint32_t GetMaxWidth(std::uint32_t limit) override;
    std::uint32_t GetMaxHeight(std::uint32_t limit) override;
    // The handler is asked only for enabled entries; pfncCount is not looked at.
    void FilterPixelFormats(const bool* enabled, std::size_t count, const std::uint32_t* pfnc, std::size_t pfncCount,
                            bool* available) override;

    PlatformPipelineHandler& Handler() { return *handler_; }

private:
    std::unique_ptr<PlatformPipelineHandler> handler_;
};
