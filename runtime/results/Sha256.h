// SHA-256 of a procedure file, recorded with each run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime
{

// The SHA-256 digest of `data` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);
// Of a file's bytes; empty when it cannot be read.
std::string Sha256OfFile(const std::filesystem::path& file);

} // namespace Tollmark::Varnock::Runtime
