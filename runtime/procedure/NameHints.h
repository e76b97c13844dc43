// The parts of fault texts that name what is known: lists and suggestions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// "a, b, c".
std::string JoinList(const std::vector<std::string>& items);

// " (did you mean X, Y?)" with the known names closest to `name` (at most
// three, by edit distance, case aside), or "" when none is close.
std::string Suggest(const std::string& name, const std::vector<std::string>& known);

// Only the digits 0-9, and at least one.
bool IsDigits(std::string_view text);

} // namespace Tollmark::Varnock::Runtime
