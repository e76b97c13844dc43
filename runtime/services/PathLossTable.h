#pragma once
// The store behind SendSyncGetPathLoss: the procedure's RF paths and their
// losses over frequency.

#include "runtime/touchstone/TouchstoneFile.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class PathLossError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The RF path table of a procedure. Losses are written as positive
// attenuation in dB; Transmission() answers what the block asks for: the
// path's transmission in dB, negative for an attenuating path.
class PathLossTable
{
public:
    struct FixedLoss
    {
        double lossDb;
    };
    // Frequency (MHz) → loss (dB), interpolated linearly between rows.
    struct FrequencyTable
    {
        std::filesystem::path file;
        std::vector<double> frequenciesMHz;
        std::vector<double> lossesDb;
    };
    struct TouchstonePath
    {
        TouchstoneFile file;
        std::string parameter; // "S21"
    };
    using Path = std::variant<FixedLoss, FrequencyTable, TouchstonePath>;

    void AddFixed(const std::string& name, double lossDb);
    // Both load their file now, so a missing or bad file stops the run before it starts.
    void AddTable(const std::string& name, const std::filesystem::path& csvFile);
    void AddTouchstone(const std::string& name, const std::filesystem::path& file,
                       const std::string& parameter);

    bool Has(const std::string& name) const { return paths_.count(name) != 0; }
    double Transmission(const std::string& name, double frequencyHz) const;

    static FrequencyTable ReadTable(const std::filesystem::path& csvFile);

private:
    std::map<std::string, Path> paths_;
};

} // namespace Tollmark::Varnock::Runtime
