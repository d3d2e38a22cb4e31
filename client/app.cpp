#include "client/app.hpp"

#include <memory>
#include <string>

#include "client/config.hpp"
#include "client/version.hpp"
#include "common/log.hpp"

namespace qnr::client {

void apply_app_identity(Config& config) {
    auto& renderer = config.graphics.renderer;
    renderer.app_name = std::string(kAppName);
    renderer.major_version = kVersionMajor;
    renderer.minor_version = kVersionMinor;
    renderer.patch_version = kVersionPatch;
}

std::uint64_t log_level_filter(CodeLogLevel level) {
    // Filters count from 1 (0 is off); the setting's variants from 0.
    return static_cast<std::uint64_t>(level) + 1;
}

void log_startup(const Config& config) {
    QNR_LOG_INFO(kLogTarget, "qnr-client starting up.");
    QNR_LOG_INFO(kLogTarget, "Config:\r\n{}", dump_config(config));
    QNR_LOG_TRACE(kLogTarget, "Tracing is enabled.");
}

Status run_client(int argc, const char* const* argv) {
    Result<Config> loaded = load(argc, argv);
    if (!loaded) return fail("Couldn't load config file", std::move(loaded.error()));
    Config config = std::move(*loaded);
    apply_app_identity(config);

    // Every thread gets a handle on the same read-only configuration.
    const auto shared_config = std::make_shared<const Config>(std::move(config));

    if (auto status = log::init(log_level_filter(shared_config->code_log_level),
                                shared_config->code_log_fileline);
        !status) {
        return fail("Failed to initialize logger", std::move(status.error()));
    }
    log_startup(*shared_config);

    return {};
}

}  // namespace qnr::client
