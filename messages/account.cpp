/*
 * Renders credentials for debug output with only the byte lengths of login and password.
 */
#include "messages/account.hpp"

#include <fmt/format.h>

namespace qnr::messages {

std::string Credentials::debug_fields(std::string_view name) const {
    return fmt::format("{} {{ login: <{} bytes>, password: <{} bytes> }}", name, login.size(),
                       password.size());
}

}  // namespace qnr::messages
