// The network data of a Touchstone file, for the path losses and the
// blocks' Touchstone calls.
#pragma once

#include <complex>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// Any fault in a Touchstone file or in a look-up; the text names the file and,
// for a parse fault, the line.
class TouchstoneError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Bounds on the counts a file may state, checked before anything is
// allocated for them; far above what a measured network has.
inline constexpr int kMaxTouchstonePorts = 1000;
inline constexpr long kMaxTouchstoneFrequencies = 100'000'000;

// Network data of one Touchstone file (version 1.x or 2.0), held as complex
// values per frequency. Values are interpolated between the file's points:
// magnitude and phase linearly in frequency (the phase the shorter way
// round), which keeps a lossy path's attenuation monotonic between points
// where a linear blend of real and imaginary parts would dip.
class TouchstoneFile
{
public:
    // Reads a file; a version 1.x file takes its port count from the
    // extension (.s2p: 2 ports), a version 2.0 file from [Number of Ports].
    static TouchstoneFile Load(const std::filesystem::path& path);

    // Parses text. `portsFromName` is the port count the file name implies
    // (0 when it implies none); `sourceName` names the source in errors.
    static TouchstoneFile Parse(std::string_view text, int portsFromName,
                                const std::string& sourceName);

    int Ports() const { return ports_; }
    char Parameter() const { return parameter_; } // 'S', 'Y', 'Z', 'H' or 'G'
    double ReferenceOhm() const { return reference_; }
    const std::vector<double>& FrequenciesHz() const { return frequencies_; }

    // Value of parameter (row, column), both 1-based, at a frequency in Hz.
    std::complex<double> Value(int row, int column, double frequencyHz) const;
    // Same, with the parameter named as in "S21" (or "S1,12" for ports above 9).
    std::complex<double> Value(std::string_view name, double frequencyHz) const;

    // 20·log10|value| in dB, and the phase in degrees.
    double MagnitudeDb(int row, int column, double frequencyHz) const;
    double PhaseDeg(int row, int column, double frequencyHz) const;

private:
    std::complex<double> At(std::size_t point, int row, int column) const;

    std::string source_;
    int ports_ = 0;
    char parameter_ = 'S';
    double reference_ = 50.0;
    std::vector<double> frequencies_;
    std::vector<std::complex<double>> values_; // per point, ports x ports row-major
};

// Port count implied by a file name such as "coupler.s2p" (0 when none).
int PortsFromFileName(const std::filesystem::path& path);

} // namespace Tollmark::Varnock::Runtime
