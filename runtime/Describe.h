// varnock-run describe: what a block offers, as its user reads it.
#pragma once

#include "runtime/procedure/BlockCatalogue.h"

#include <filesystem>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// The catalogue of a block as its user reads it: the functions in document
// order with their purpose, parameters (type, default, unit, limits,
// choices, pattern, field size) and replies, and the results the block logs.
// `function` empty: every function.
std::string DescribeText(const BlockCatalogue& catalogue, const std::string& library,
                         const std::string& function);
std::string DescribeJson(const BlockCatalogue& catalogue, const std::string& library,
                         const std::string& function);

// varnock-run describe TYPE_OR_LIBRARY [FUNCTION] [--json] [--library-dir DIR]...
// argv[0] is "describe".
int DescribeMain(int argc, char** argv, const std::filesystem::path& programFolder);

} // namespace Tollmark::Varnock::Runtime
