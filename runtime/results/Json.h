// JSON text for the readers' --json output.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// A JSON string literal, quotes included; control characters are escaped.
std::string JsonString(std::string_view text);

// {"id": "value", ...} in the order given; every value is a string.
std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace Tollmark::Varnock::Runtime
