#pragma once
// Helpers for the debug rendering of records in trace logs: a record shows as
// its name and its fields, "Name { field: value, ... }", byte arrays as lists
// of decimal numbers and floats with a fractional part.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vessik::net::debug_text {

std::string bytes(std::span<const std::uint8_t> data);
std::string real(double value);

}  // namespace vessik::net::debug_text
