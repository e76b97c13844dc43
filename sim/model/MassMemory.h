#pragma once
// The analyzer's file system, kept inside one storage folder of the host.
// Instrument paths carry a drive letter and backslashes (C:\T_M\Instr\user);
// the drive becomes a folder of the storage folder and '\' becomes '/'.
// A path with a ".." component, or one that reaches outside the storage
// folder through a link, is refused and nothing is touched.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Sim
{

struct MmemError
{
    int code;
    std::string detail;
};

class MassMemory
{
public:
    static constexpr std::string_view kUserFolder = "C:\\T_M\\Instr\\user";

    // Creates the storage folder and the user folder in it.
    explicit MassMemory(const std::filesystem::path& storage);

    const std::filesystem::path& Root() const { return root_; }
    const std::string& CurrentDirectory() const { return current_; }

    // Each operation answers an error instead of acting when the path is refused.
    std::optional<MmemError> ChangeDirectory(std::string_view path);
    std::optional<MmemError> MakeDirectory(std::string_view path);
    std::optional<MmemError> RemoveDirectory(std::string_view path);
    std::optional<MmemError> WriteFile(std::string_view path, std::string_view bytes);
    // Reads a whole file where `room` says: it is given the file's size and
    // answers room for that many bytes; `read` tells how many came (fewer
    // when the file shrank meanwhile). On an error `room` is not called.
    std::optional<MmemError> ReadFile(std::string_view path,
                                      const std::function<char*(std::size_t size)>& room,
                                      std::size_t& read) const;
    std::optional<MmemError> DeleteFile(std::string_view path);
    // Catalogue of a folder: used,free{,"name,type,size"}; type DIR or BIN.
    std::optional<MmemError> Catalog(std::string_view path, bool withTypes, std::string& out) const;
    std::optional<MmemError> CheckName(std::string_view path) const;

    void Reset() { current_ = std::string(kUserFolder); }

    struct Resolved
    {
        std::string instrument;     // normalised instrument path, C:\a\b
        std::filesystem::path host; // the same inside the storage folder
    };
    // Maps an instrument path, absolute or relative to the current folder.
    std::optional<Resolved> Resolve(std::string_view path, MmemError& error) const;

private:
    std::filesystem::path root_;
    std::string current_;
};

} // namespace Tollmark::Varnock::Sim
