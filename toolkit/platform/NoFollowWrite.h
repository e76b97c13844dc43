#pragma once

// A whole file written at a path that may have been prepared by someone else:
// a symbolic link placed at the file name itself is never written through.

#include <filesystem>
#include <string_view>

namespace Tollmark::Varnock::Toolkit::Platform
{

enum class FileWrite
{
    Written,
    NotOpened,  // no such folder, no permission, or a link at the name
    WriteFailed // opened (and emptied), but not all bytes could be written
};

// Creates the file (mode 0644 before the umask) or empties an existing one,
// then writes all of `bytes`.
FileWrite WriteFileWithoutFollowing(const std::filesystem::path& path, std::string_view bytes);

} // namespace Tollmark::Varnock::Toolkit::Platform
