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

// The mean values of the lawn maps that ship (albedo in linear units), as
// GLSL constants: what the maps' last mip levels hold, for the horizon that
// continues the lawn beyond the terrain.
std::string lawn_means_glsl();

}  // namespace qnr::assetgen
