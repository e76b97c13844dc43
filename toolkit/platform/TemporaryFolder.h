#pragma once

// Folders of a unique name for a process's own files (the simulator's
// storage, the harnesses' scratch space).
#include <filesystem>

namespace Tollmark::Varnock::Toolkit::Platform
{

// Makes a new folder, readable by its owner only, named like `pattern` with
// its trailing "XXXXXX" replaced by a unique suffix. Answers the folder made,
// or an empty path (errno tells why).
std::filesystem::path MakeUniqueFolder(const std::filesystem::path& pattern);

} // namespace Tollmark::Varnock::Toolkit::Platform
