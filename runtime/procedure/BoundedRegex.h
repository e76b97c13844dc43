// A regular expression from a procedure or a definition document, compiled
// only when its repetition counts are bounded: the standard library's
// compiler overflows on a count such as a{99999999999999999999} and builds
// one state per repetition for a large one.
#pragma once

#include <regex>
#include <string>

namespace Tollmark::Varnock::Runtime
{

inline constexpr long kMostRegexRepetitions = 1000;

// ECMAScript syntax, as std::regex; a count over kMostRegexRepetitions in a
// {n}, {n,} or {n,m} is refused with std::regex_error (error_badbrace), as
// an expression that does not compile is.
std::regex CompileBoundedRegex(const std::string& pattern);

} // namespace Tollmark::Varnock::Runtime
