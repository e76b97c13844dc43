// Reading a procedure's RF path table and interpolating a path's loss at a
// frequency (PathLossTable.h).

#include "runtime/services/PathLossTable.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

bool ParseDouble(std::string text, double& value)
{
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    if (first == std::string::npos)
        return false;
    text = text.substr(first, last - first + 1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

void PathLossTable::AddFixed(const std::string& name, double lossDb)
{
    paths_[name] = FixedLoss{lossDb};
}

void PathLossTable::AddTable(const std::string& name, const std::filesystem::path& csvFile)
{
    paths_[name] = ReadTable(csvFile);
}

void PathLossTable::AddTouchstone(const std::string& name, const std::filesystem::path& file,
                                  const std::string& parameter)
{
    try
    {
        auto touchstone = TouchstoneFile::Load(file);
        touchstone.Value(parameter, touchstone.FrequenciesHz().front()); // the parameter exists
        paths_[name] = TouchstonePath{std::move(touchstone), parameter};
    }
    catch (const TouchstoneError& e)
    {
        throw PathLossError("path " + name + ": " + e.what());
    }
}

PathLossTable::FrequencyTable PathLossTable::ReadTable(const std::filesystem::path& csvFile)
{
    std::ifstream in(csvFile);
    if (!in)
        throw PathLossError(csvFile.string() + ": cannot be opened");
    FrequencyTable table{csvFile, {}, {}};
    std::string line;
    int number = 0;
    bool headed = false;
    while (std::getline(in, line))
    {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const auto separator = line.find_first_of(",;\t");
        double frequency = 0;
        double loss = 0;
        const bool numeric = separator != std::string::npos &&
                             ParseDouble(line.substr(0, separator), frequency) &&
                             ParseDouble(line.substr(separator + 1), loss);
        if (!numeric)
        {
            // A heading such as "frequency MHz,loss dB", comments above it or not.
            if (table.frequenciesMHz.empty() && !headed)
            {
                headed = true;
                continue;
            }
            throw PathLossError(csvFile.string() + ", line " + std::to_string(number) +
                                ": expected \"frequency MHz, loss dB\"");
        }
        if (!table.frequenciesMHz.empty() && frequency <= table.frequenciesMHz.back())
            throw PathLossError(csvFile.string() + ", line " + std::to_string(number) +
                                ": frequencies must increase");
        table.frequenciesMHz.push_back(frequency);
        table.lossesDb.push_back(loss);
    }
    if (table.frequenciesMHz.empty())
        throw PathLossError(csvFile.string() + ": no rows");
    return table;
}

double PathLossTable::Transmission(const std::string& name, double frequencyHz) const
{
    const auto found = paths_.find(name);
    if (found == paths_.end())
        throw PathLossError("no RF path named \"" + name + "\" in the procedure's path table");
    struct Visitor
    {
        const std::string& name;
        double frequencyHz;
        double operator()(const FixedLoss& fixed) const { return -fixed.lossDb; }
        double operator()(const FrequencyTable& table) const
        {
            const double mhz = frequencyHz / 1e6;
            const auto& f = table.frequenciesMHz;
            if (mhz < f.front() || mhz > f.back())
            {
                std::ostringstream out;
                out << "path " << name << ": " << mhz << " MHz is outside " << table.file.string()
                    << " (" << f.front() << " MHz to " << f.back() << " MHz)";
                throw PathLossError(out.str());
            }
            const auto upper = std::upper_bound(f.begin(), f.end(), mhz);
            if (upper == f.end())
                return -table.lossesDb.back();
            const auto i1 = static_cast<std::size_t>(upper - f.begin());
            if (i1 == 0)
                return -table.lossesDb.front();
            const auto i0 = i1 - 1;
            const double t = (mhz - f[i0]) / (f[i1] - f[i0]);
            return -(table.lossesDb[i0] + t * (table.lossesDb[i1] - table.lossesDb[i0]));
        }
        double operator()(const TouchstonePath& path) const
        {
            try
            {
                return 20.0 * std::log10(std::abs(path.file.Value(path.parameter, frequencyHz)));
            }
            catch (const TouchstoneError& e)
            {
                throw PathLossError("path " + name + ": " + e.what());
            }
        }
    };
    return std::visit(Visitor{name, frequencyHz}, found->second);
}

} // namespace Tollmark::Varnock::Runtime
