// Firmware versions in identity answers, and the released versions of each
// analyzer family they are judged against.
#include "blocks/b_devicetmanalyzer/text/FirmwareVersion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace TM_B_DeviceTMAnalyzer
{

namespace
{

constexpr std::array<std::string_view, 4> kZr4Versions = {"1.31", "1.40.07", "1.40.09", "1.40.19"};
constexpr std::array<std::string_view, 4> kZr9Versions = {"2.21", "2.22", "2.30", "2.30.03"};

struct FamilyVersions
{
    std::string_view family;
    std::span<const std::string_view> versions;
};

constexpr std::array<FamilyVersions, 2> kReleasedVersions = {{
    {"ZR4", kZr4Versions},
    {"ZR9", kZr9Versions},
}};

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view AfterLast(std::string_view text, char separator)
{
    const auto at = text.rfind(separator);
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

// Components split at every '.'; a '.' at the very end adds no empty one.
// A component's value is its leading number ("03" is 3, none is 0).
std::vector<double> ComponentValues(std::string_view version)
{
    std::vector<double> values;
    std::size_t start = 0;
    while (start < version.size())
    {
        auto dot = version.find('.', start);
        if (dot == std::string_view::npos)
            dot = version.size();
        const std::string component(version.substr(start, dot - start));
        values.push_back(std::strtod(component.c_str(), nullptr));
        start = dot + 1;
    }
    return values;
}

// How version compares with a table entry over the components both have:
// negative, zero or positive at the first differing pair.
int CompareLeading(const std::vector<double>& version, const std::vector<double>& entry)
{
    const std::size_t shared = std::min(version.size(), entry.size());
    for (std::size_t i = 0; i < shared; ++i)
    {
        if (version[i] < entry[i])
            return -1;
        if (version[i] > entry[i])
            return 1;
    }
    return 0;
}

} // namespace

FirmwareVersionText FindFirmwareVersion(std::string_view identity)
{
    FirmwareVersionText result;
    const std::string_view tail = AfterLast(identity, ',');
    result.tail = std::string(tail);
    std::string text(AfterLast(tail, '-'));
    std::replace(text.begin(), text.end(), ' ', '.');

    std::size_t i = 0;
    while (i < text.size())
    {
        if (!IsDigit(text[i]))
        {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        bool dotted = false;
        while (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1]))
        {
            dotted = true;
            ++i;
            while (i < text.size() && IsDigit(text[i]))
                ++i;
        }
        result.version = text.substr(start, i - start);
        if (dotted)
            break;
        if (i < text.size() && text[i] == '.')
            ++i;
    }
    return result;
}

std::span<const std::string_view> ReleasedFirmwareVersions(std::string_view family)
{
    for (const FamilyVersions& entry : kReleasedVersions)
        if (entry.family == family)
            return entry.versions;
    return {};
}

FirmwareVerdict JudgeFirmwareVersion(std::string_view family, std::string_view version)
{
    const std::span<const std::string_view> released = ReleasedFirmwareVersions(family);
    if (released.empty())
        return FirmwareVerdict::UnknownFamily;
    const std::vector<double> components = ComponentValues(version);

    if (CompareLeading(components, ComponentValues(released.front())) < 0)
        return FirmwareVerdict::TooOld;
    if (CompareLeading(components, ComponentValues(released.back())) > 0)
        return FirmwareVerdict::Newer;
    // A version matches an entry when every component the two share is
    // equal: "1.40" matches "1.40.07", and "2.30.1" matches "2.30" because
    // the comparison never looks past the entry's own components.
    for (std::string_view entry : released)
        if (CompareLeading(components, ComponentValues(entry)) == 0)
            return FirmwareVerdict::Listed;
    return FirmwareVerdict::Unlisted;
}

} // namespace TM_B_DeviceTMAnalyzer
