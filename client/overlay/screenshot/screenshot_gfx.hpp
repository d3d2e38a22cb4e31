#pragma once
// The screenshot key's plug-in. It draws nothing: each frame it takes the
// key's request from the state, asks the renderer to read the next presented
// frame back, and once the copy has landed (polled, never waited for) hands
// the pixels to the saver's thread. The chat says where the picture went or
// why it could not be saved.

#include <ctime>
#include <memory>

#include "client/overlay/screenshot/screenshot_saver.hpp"
#include "client/state/plugin_views.hpp"
#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/kit/descriptor_needs.hpp"
#include "render/renderer/kit/services.hpp"

namespace qnr::client {

class ScreenshotGfx final : public vessik::render::Plugin {
  public:
    static constexpr vessik::render::DescriptorNeeds kDescriptorNeeds{};

    // Saves into the desktop's pictures directory; lines go to the state's chat.
    static std::shared_ptr<ScreenshotGfx> create(vessik::render::Services& services,
                                                 ScreenshotView view);

    vessik::render::RenderResult<bool> update(vessik::render::RenderParams& params,
                                              const vessik::render::RenderStats& stats) override;

  private:
    ScreenshotGfx(vessik::render::Services& services, ScreenshotView view);
    // A failure's line, in the chat and the log.
    void report(std::string line);

    vessik::render::Services& services_;
    ScreenshotView view_;
    // A copy asked for and not yet handed over, and when its key was pressed.
    bool pending_ = false;
    std::tm pressed_{};
    // Last, so the worker ends (its queue saved) before the rest goes.
    ScreenshotSaver saver_;
};

}  // namespace qnr::client
