// The Touchstone readers of a run and their lookups (SnpReaders.h).

#include "runtime/services/SnpReaders.h"

#include <cctype>

namespace Tollmark::Varnock::Runtime
{

std::uint32_t SnpReaders::Create()
{
    std::lock_guard lock(mutex_);
    const auto id = next_++;
    readers_[id];
    return id;
}

void SnpReaders::Delete(std::uint32_t reader)
{
    std::lock_guard lock(mutex_);
    if (!readers_.erase(reader))
        throw TouchstoneError("no Touchstone reader with id " + std::to_string(reader));
}

int SnpReaders::ReadFile(std::uint32_t reader, const std::string& path, std::string& error)
{
    std::optional<TouchstoneFile> file;
    try
    {
        file = TouchstoneFile::Load(path);
    }
    catch (const TouchstoneError& e)
    {
        error = e.what();
        return -1;
    }
    std::lock_guard lock(mutex_);
    const auto found = readers_.find(reader);
    if (found == readers_.end())
    {
        error = "no Touchstone reader with id " + std::to_string(reader);
        return -1;
    }
    found->second = std::move(file);
    return 0;
}

std::complex<double> SnpReaders::Value(std::uint32_t reader, const std::string& parameter,
                                       double frequencyHz, int row, int column)
{
    std::lock_guard lock(mutex_);
    const auto found = readers_.find(reader);
    if (found == readers_.end())
        throw TouchstoneError("no Touchstone reader with id " + std::to_string(reader));
    if (!found->second)
        throw TouchstoneError("Touchstone reader " + std::to_string(reader) + " has no file");
    const auto& file = *found->second;
    if (!parameter.empty() &&
        std::toupper(static_cast<unsigned char>(parameter[0])) != file.Parameter())
        throw TouchstoneError("the file holds " + std::string(1, file.Parameter()) +
                              " parameters, not " + parameter);
    return file.Value(row, column, frequencyHz);
}

} // namespace Tollmark::Varnock::Runtime
