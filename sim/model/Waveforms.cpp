#include "sim/model/Waveforms.h"

#include "common/text/TextHelpers.h"

#include <algorithm>

namespace analyzer_sim
{
namespace
{
struct WaveformFamily
{
    std::string_view nameHolds; // compared without regard to case, first match wins
    double crestDb;
};

// SC-FDMA uplink signals peak less than OFDM downlink ones; the code-domain
// standards less again.
constexpr WaveformFamily kFamilies[] = {
    {"PUSCH", 7.0}, {"LTE", 8.0}, {"3GPP", 6.5}, {"WCDMA", 6.5}, {"EVDO", 5.5}, {"CDMA", 5.0},
};

bool holdsNoCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) {
                           return Varnock::Text::UpperChar(a) == Varnock::Text::UpperChar(b);
                       }) != text.end();
}
} // namespace

double waveformCrestFactorDb(std::string_view path, double fallback)
{
    const auto cut = path.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    for (const WaveformFamily& family : kFamilies)
        if (holdsNoCase(name, family.nameHolds))
            return family.crestDb;
    return fallback;
}

} // namespace analyzer_sim
