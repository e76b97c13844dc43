#pragma once
// The store behind the Touchstone calls: readers by id, each holding the
// file it read.

#include "runtime/touchstone/TouchstoneFile.h"

#include <complex>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// Touchstone readers that blocks create, fill with a file and query.
class SnpReaders
{
public:
    std::uint32_t Create();
    void Delete(std::uint32_t reader);
    // Returns 0 when the file was read, −1 (with `error` set) when not.
    int ReadFile(std::uint32_t reader, const std::string& path, std::string& error);
    // `parameter` is the parameter letter ("S"), rows and columns 1-based.
    std::complex<double> Value(std::uint32_t reader, const std::string& parameter,
                               double frequencyHz, int row, int column);

private:
    std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, std::optional<TouchstoneFile>> readers_;
};

} // namespace Tollmark::Varnock::Runtime
