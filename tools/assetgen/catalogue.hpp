#pragma once
// The list of assets the generator builds, in the order it builds them.

#include <functional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "tools/assetgen/output.hpp"

namespace qnr::assetgen {

struct AssetJob {
    std::string name;  // what progress lines call it
    std::function<Status(Output&)> build;
};

std::vector<AssetJob> asset_jobs();

}  // namespace qnr::assetgen
