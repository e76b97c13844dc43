#pragma once
// A private folder for fuzz targets whose parser reads a file: made on first
// use, removed when the fuzzer exits.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace Tollmark::Varnock::Fuzz
{

inline const std::filesystem::path& ScratchFolder()
{
    static const std::filesystem::path kFolder = []
    {
        std::string dir = (std::filesystem::temp_directory_path() / "varnock-fuzz-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr)
            std::abort();
        static std::string removeAtExit;
        removeAtExit = dir;
        std::atexit(
            []
            {
                std::error_code ec;
                std::filesystem::remove_all(removeAtExit, ec);
            });
        return std::filesystem::path(dir);
    }();
    return kFolder;
}

// Writes the input to `name` in the scratch folder and returns its path.
inline std::filesystem::path WriteScratchFile(const std::string& name, std::string_view content)
{
    const auto path = ScratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        std::abort();
    return path;
}

} // namespace Tollmark::Varnock::Fuzz
