#pragma once
// toml++ builds one nested table per component of a dotted key and recurses
// over them; a key of some ten thousand components overflows the stack. Its
// own depth limit covers only arrays and inline tables, so keys are measured
// before the text reaches it.

#include <cstddef>
#include <optional>
#include <string_view>

namespace qnr::client {

// The 1-based line of the first dotted run (key components or number parts
// joined by dots, outside strings and comments) with more than `max_dots`
// dots; nullopt when there is none. It overestimates key depth only on
// text that is not valid TOML anyway.
std::optional<std::size_t> find_deep_dotted_key(std::string_view text, std::size_t max_dots);

}  // namespace qnr::client
