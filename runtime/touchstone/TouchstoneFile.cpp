// Reading Touchstone files (1.x and 2.0) and interpolating their values.
#include "runtime/touchstone/TouchstoneFile.h"

#include "toolkit/text/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

using Tollmark::Varnock::Toolkit::Text::Trim;
using Tollmark::Varnock::Toolkit::Text::Upper;

struct Number
{
    double value;
    int line;
};

struct Options
{
    double unitHz = 1e9;
    char parameter = 'S';
    enum class Format
    {
        DB,
        MA,
        RI
    } format = Format::MA;
    double reference = 50.0;
};

// The network data as read, before it becomes a TouchstoneFile.
struct Parsed
{
    int ports = 0;
    Options options;
    std::vector<double> frequencies;
    std::vector<std::complex<double>> values;
};

std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const auto start = text.find_first_not_of(" \t\r,", pos);
        if (start == std::string_view::npos)
            break;
        auto end = text.find_first_of(" \t\r,", start);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

std::optional<double> ToNumber(std::string_view word)
{
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::complex<double> ToComplex(const Options& options, double a, double b)
{
    constexpr double kDegree = std::numbers::pi / 180.0;
    switch (options.format)
    {
    case Options::Format::RI:
        return {a, b};
    case Options::Format::MA:
        return std::polar(a, b * kDegree);
    case Options::Format::DB:
        return std::polar(std::pow(10.0, a / 20.0), b * kDegree);
    }
    return {};
}

class Parser
{
public:
    Parser(std::string_view text, int portsFromName, std::string source)
        : text_(text), source_(std::move(source))
    {
        result_.ports = portsFromName;
    }

    Parsed Run()
    {
        SplitLines();
        const bool version2 =
            std::any_of(lines_.begin(), lines_.end(),
                        [](const Line& l) { return Upper(l.text).rfind("[VERSION]", 0) == 0; });
        if (version2)
            ReadVersion2();
        else
            ReadVersion1();
        if (result_.frequencies.empty())
            Fail(0, "no network data");
        return std::move(result_);
    }

private:
    struct Line
    {
        std::string_view text; // comment removed, trimmed
        int number;
    };

    [[noreturn]] void Fail(int line, const std::string& what) const
    {
        std::ostringstream out;
        out << source_;
        if (line > 0)
            out << ", line " << line;
        out << ": " << what;
        throw TouchstoneError(out.str());
    }

    void SplitLines()
    {
        int number = 0;
        std::size_t pos = 0;
        while (pos <= text_.size())
        {
            auto end = text_.find('\n', pos);
            if (end == std::string_view::npos)
                end = text_.size();
            auto line = text_.substr(pos, end - pos);
            ++number;
            if (const auto bang = line.find('!'); bang != std::string_view::npos)
                line = line.substr(0, bang);
            line = Trim(line);
            if (!line.empty())
                lines_.push_back({line, number});
            pos = end + 1;
        }
    }

    // Only the first option line counts; later ones are ignored, as readers do.
    void ReadOptionLine(const Line& line)
    {
        if (sawOptions_)
            return;
        sawOptions_ = true;
        const auto words = Words(line.text.substr(1));
        for (std::size_t i = 0; i < words.size(); ++i)
        {
            const auto word = Upper(words[i]);
            if (word == "HZ" || word == "KHZ" || word == "MHZ" || word == "GHZ")
                result_.options.unitHz = word == "HZ"    ? 1.0
                                         : word == "KHZ" ? 1e3
                                         : word == "MHZ" ? 1e6
                                                         : 1e9;
            else if (word == "S" || word == "Y" || word == "Z" || word == "H" || word == "G")
                result_.options.parameter = word[0];
            else if (word == "DB")
                result_.options.format = Options::Format::DB;
            else if (word == "MA")
                result_.options.format = Options::Format::MA;
            else if (word == "RI")
                result_.options.format = Options::Format::RI;
            else if (word == "R")
            {
                const auto value = i + 1 < words.size() ? ToNumber(words[i + 1]) : std::nullopt;
                if (!value || *value <= 0.0)
                    Fail(line.number, "option line: R must be followed by a positive resistance");
                result_.options.reference = *value;
                ++i;
            }
            else
                Fail(line.number, "option line: unknown field \"" + std::string(words[i]) + "\"");
        }
    }

    void AppendNumbers(const Line& line, std::vector<Number>& numbers) const
    {
        for (const auto word : Words(line.text))
        {
            const auto value = ToNumber(word);
            if (!value)
                Fail(line.number, "not a number: \"" + std::string(word) + "\"");
            numbers.push_back({*value, line.number});
        }
    }

    // A whole number from 1 to `limit` for `keyword`, or a failure that says why.
    long Count(const Line& line, std::string_view keyword, std::string_view argument,
               long limit) const
    {
        const auto value = ToNumber(argument);
        if (!value || *value < 1 || *value != std::floor(*value))
            Fail(line.number, std::string(keyword) + " needs a positive whole number, not \"" +
                                  std::string(argument) + "\"");
        if (*value > static_cast<double>(limit))
            Fail(line.number, std::string(keyword) + " " + std::string(argument) +
                                  " is more than the limit of " + std::to_string(limit));
        return static_cast<long>(*value);
    }

    void ReadVersion1()
    {
        if (result_.ports <= 0)
            Fail(0, "the port count is not known: a version 1 file needs a name ending in .sNp");
        if (result_.ports > kMaxTouchstonePorts)
            Fail(0, "the name says " + std::to_string(result_.ports) +
                        " ports, more than the limit of " + std::to_string(kMaxTouchstonePorts));
        std::vector<Number> numbers;
        for (const auto& line : lines_)
        {
            if (line.text.front() == '#')
                ReadOptionLine(line);
            else if (line.text.front() == '[')
                Fail(line.number, "keyword in a version 1 file");
            else
                AppendNumbers(line, numbers);
        }
        const int n = result_.ports;
        std::vector<std::pair<int, int>> order; // (row, column) of each value, 0-based
        if (n == 2)
            order = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        else
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    order.emplace_back(r, c);
        ReadPoints(numbers, order, /*twoPortNoiseMayFollow=*/n == 2);

        // Version 1 normalises Y and Z to the reference resistance.
        const double r = result_.options.reference;
        if (result_.options.parameter == 'Z')
            for (auto& v : result_.values)
                v *= r;
        else if (result_.options.parameter == 'Y')
            for (auto& v : result_.values)
                v /= r;
    }

    enum class Section
    {
        Header,
        Information,
        Network,
        Noise,
        End
    };

    // What the keywords of a version 2 file have said so far.
    struct Version2
    {
        Section section = Section::Header;
        std::string matrixFormat = "FULL";
        std::string twoPortOrder;
        std::optional<long> frequencyCount;
        std::vector<Number> numbers;
        bool expectReference = false; // [Reference] without a value: the next line has it
    };

    void ReadVersion2()
    {
        Version2 file;
        for (const auto& line : lines_)
        {
            if (file.section == Section::End)
                break;
            if (line.text.front() == '[')
                ReadKeyword(line, file);
            else
                ReadVersion2Line(line, file);
        }
        if (file.section != Section::End)
            Fail(0, "the file has no [End] keyword");
        if (result_.ports <= 0)
            Fail(0, "the file has no [Number of Ports]");
        const int n = result_.ports;
        if (n == 2 && file.twoPortOrder.empty())
            Fail(0, "a 2-port file needs [Two-Port Data Order]");
        ReadPoints(file.numbers, Version2Order(n, file), false);
        if (file.matrixFormat != "FULL")
            MirrorTriangle();
        if (file.frequencyCount &&
            *file.frequencyCount != static_cast<long>(result_.frequencies.size()))
            Fail(0, "[Number of Frequencies] says " + std::to_string(*file.frequencyCount) +
                        " but the data has " + std::to_string(result_.frequencies.size()));
    }

    void ReadKeyword(const Line& line, Version2& file)
    {
        static constexpr std::pair<std::string_view, Section> kSectionKeywords[] = {
            {"[BEGIN INFORMATION]", Section::Information},
            {"[END INFORMATION]", Section::Header},
            {"[NETWORK DATA]", Section::Network},
            {"[NOISE DATA]", Section::Noise},
            {"[END]", Section::End},
        };
        file.expectReference = false;
        const auto close = line.text.find(']');
        if (close == std::string_view::npos)
            Fail(line.number, "keyword without closing bracket");
        const auto keyword = Upper(line.text.substr(0, close + 1));
        const auto argument = Trim(line.text.substr(close + 1));
        if (file.section == Section::Information && keyword != "[END INFORMATION]")
            return;
        if (ReadHeaderKeyword(line, keyword, argument, file))
            return;
        for (const auto& [name, section] : kSectionKeywords)
            if (keyword == name)
                file.section = section;
        // Other keywords carry nothing the network data needs.
    }

    // The keywords that describe the network data; false for any other.
    bool ReadHeaderKeyword(const Line& line, const std::string& keyword, std::string_view argument,
                           Version2& file)
    {
        if (keyword == "[VERSION]")
        {
            if (!argument.starts_with("2"))
                Fail(line.number, "unsupported version \"" + std::string(argument) + "\"");
        }
        else if (keyword == "[NUMBER OF PORTS]")
            result_.ports =
                static_cast<int>(Count(line, "[Number of Ports]", argument, kMaxTouchstonePorts));
        else if (keyword == "[TWO-PORT DATA ORDER]")
        {
            file.twoPortOrder = Upper(argument);
            if (file.twoPortOrder != "12_21" && file.twoPortOrder != "21_12")
                Fail(line.number, "[Two-Port Data Order] must be 12_21 or 21_12");
        }
        else if (keyword == "[NUMBER OF FREQUENCIES]")
            file.frequencyCount =
                Count(line, "[Number of Frequencies]", argument, kMaxTouchstoneFrequencies);
        else if (keyword == "[REFERENCE]")
        {
            const auto words = Words(argument);
            if (words.empty())
                file.expectReference = true;
            else if (const auto value = ToNumber(words.front()); value && *value > 0)
                result_.options.reference = *value;
            else
                Fail(line.number, "[Reference] needs a positive resistance");
        }
        else if (keyword == "[MATRIX FORMAT]")
        {
            file.matrixFormat = Upper(argument);
            if (file.matrixFormat != "FULL" && file.matrixFormat != "LOWER" &&
                file.matrixFormat != "UPPER")
                Fail(line.number, "[Matrix Format] must be Full, Lower or Upper");
        }
        else if (keyword == "[MIXED-MODE ORDER]")
            Fail(line.number, "mixed-mode data is not supported");
        else
            return false;
        return true;
    }

    // A line that is no keyword: options, a reference value or network data.
    void ReadVersion2Line(const Line& line, Version2& file)
    {
        if (file.section == Section::Information || file.section == Section::Noise)
            return;
        if (line.text.front() == '#')
        {
            ReadOptionLine(line);
            return;
        }
        if (file.expectReference)
        {
            const auto words = Words(line.text);
            const auto value = words.empty() ? std::nullopt : ToNumber(words.front());
            if (!value || *value <= 0)
                Fail(line.number, "[Reference] needs a positive resistance");
            result_.options.reference = *value;
            file.expectReference = false;
            return;
        }
        if (file.section != Section::Network)
            Fail(line.number, "data outside [Network Data]");
        AppendNumbers(line, file.numbers);
    }

    // (row, column) of each value of a data point, 0-based, as the matrix format lists them.
    static std::vector<std::pair<int, int>> Version2Order(int n, const Version2& file)
    {
        std::vector<std::pair<int, int>> order;
        if (n == 2 && file.twoPortOrder == "21_12" && file.matrixFormat == "FULL")
            return {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (file.matrixFormat == "FULL" || (file.matrixFormat == "LOWER" && c <= r) ||
                    (file.matrixFormat == "UPPER" && c >= r))
                    order.emplace_back(r, c);
        return order;
    }

    void ReadPoints(const std::vector<Number>& numbers,
                    const std::vector<std::pair<int, int>>& order, bool twoPortNoiseMayFollow)
    {
        const int n = result_.ports;
        const std::size_t perPoint = 1 + 2 * order.size();
        std::size_t i = 0;
        while (i < numbers.size())
        {
            const double frequency = numbers[i].value * result_.options.unitHz;
            if (!std::isfinite(frequency))
                Fail(numbers[i].line, "frequency out of range");
            if (!result_.frequencies.empty() && frequency <= result_.frequencies.back())
            {
                if (twoPortNoiseMayFollow && frequency < result_.frequencies.back())
                    return; // the noise parameters begin here
                Fail(numbers[i].line, "frequencies must increase");
            }
            if (i + perPoint > numbers.size())
                Fail(numbers[i].line, "incomplete data point: expected " +
                                          std::to_string(perPoint) + " numbers, found " +
                                          std::to_string(numbers.size() - i));
            result_.frequencies.push_back(frequency);
            const auto base = result_.values.size();
            result_.values.resize(base + static_cast<std::size_t>(n) * n);
            for (std::size_t k = 0; k < order.size(); ++k)
            {
                const auto [row, column] = order[k];
                result_.values[base + static_cast<std::size_t>(row) * n + column] = ToComplex(
                    result_.options, numbers[i + 1 + 2 * k].value, numbers[i + 2 + 2 * k].value);
            }
            i += perPoint;
        }
    }

    void MirrorTriangle()
    {
        const auto n = static_cast<std::size_t>(result_.ports);
        for (std::size_t base = 0; base < result_.values.size(); base += n * n)
            for (std::size_t r = 0; r < n; ++r)
                for (std::size_t c = 0; c < r; ++c)
                {
                    auto& lower = result_.values[base + r * n + c];
                    auto& upper = result_.values[base + c * n + r];
                    if (lower == std::complex<double>())
                        lower = upper;
                    else
                        upper = lower;
                }
    }

    std::string_view text_;
    std::string source_;
    std::vector<Line> lines_;
    bool sawOptions_ = false;
    Parsed result_;
};

} // namespace

int PortsFromFileName(const std::filesystem::path& path)
{
    const auto extension = Upper(path.extension().string());
    if (extension.size() < 4 || extension[1] != 'S' || extension.back() != 'P')
        return 0;
    const auto digits = std::string_view(extension).substr(2, extension.size() - 3);
    int ports = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ports);
    if (error != std::errc() || end != digits.data() + digits.size() || ports < 1)
        return 0;
    return ports;
}

TouchstoneFile TouchstoneFile::Load(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw TouchstoneError(path.string() + ": cannot be opened");
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        throw TouchstoneError(path.string() + ": cannot be read");
    return Parse(content.str(), PortsFromFileName(path), path.string());
}

TouchstoneFile TouchstoneFile::Parse(std::string_view text, int portsFromName,
                                     const std::string& sourceName)
{
    auto parsed = Parser(text, portsFromName, sourceName).Run();
    TouchstoneFile file;
    file.source_ = sourceName;
    file.ports_ = parsed.ports;
    file.parameter_ = parsed.options.parameter;
    file.reference_ = parsed.options.reference;
    file.frequencies_ = std::move(parsed.frequencies);
    file.values_ = std::move(parsed.values);
    return file;
}

std::complex<double> TouchstoneFile::At(std::size_t point, int row, int column) const
{
    const auto n = static_cast<std::size_t>(ports_);
    return values_[point * n * n + static_cast<std::size_t>(row - 1) * n +
                   static_cast<std::size_t>(column - 1)];
}

std::complex<double> TouchstoneFile::Value(int row, int column, double frequencyHz) const
{
    if (row < 1 || row > ports_ || column < 1 || column > ports_)
        throw TouchstoneError(source_ + ": no parameter " + std::string(1, parameter_) +
                              std::to_string(row) + "," + std::to_string(column) + " in a " +
                              std::to_string(ports_) + "-port file");
    const double first = frequencies_.front();
    const double last = frequencies_.back();
    const double slack = 1e-9 * std::max(std::abs(first), std::abs(last));
    if (!(frequencyHz >= first - slack && frequencyHz <= last + slack))
    {
        std::ostringstream out;
        out << source_ << ": frequency " << frequencyHz << " Hz is outside the data (" << first
            << " Hz to " << last << " Hz)";
        throw TouchstoneError(out.str());
    }
    const auto upper = std::upper_bound(frequencies_.begin(), frequencies_.end(), frequencyHz);
    if (upper == frequencies_.begin())
        return At(0, row, column);
    if (upper == frequencies_.end())
        return At(frequencies_.size() - 1, row, column);
    const auto i1 = static_cast<std::size_t>(upper - frequencies_.begin());
    const auto i0 = i1 - 1;
    const double t = (frequencyHz - frequencies_[i0]) / (frequencies_[i1] - frequencies_[i0]);
    const auto v0 = At(i0, row, column);
    const auto v1 = At(i1, row, column);
    const double magnitude = std::abs(v0) + t * (std::abs(v1) - std::abs(v0));
    const double turn = std::remainder(std::arg(v1) - std::arg(v0), 2 * std::numbers::pi);
    return std::polar(magnitude, std::arg(v0) + t * turn);
}

std::complex<double> TouchstoneFile::Value(std::string_view name, double frequencyHz) const
{
    const auto bad = [&]
    {
        return TouchstoneError(source_ + ": \"" + std::string(name) +
                               "\" is not a parameter name such as " + parameter_ + "21");
    };
    if (name.size() < 3 || std::toupper(static_cast<unsigned char>(name[0])) != parameter_)
        throw bad();
    const auto indices = name.substr(1);
    int row = 0;
    int column = 0;
    const auto separator = indices.find_first_of(",_");
    if (separator != std::string_view::npos)
    {
        const auto r = ToNumber(indices.substr(0, separator));
        const auto c = ToNumber(indices.substr(separator + 1));
        const auto index = [](double v) { return v == std::floor(v) && std::abs(v) <= 1e6; };
        if (!r || !c || !index(*r) || !index(*c))
            throw bad();
        row = static_cast<int>(*r);
        column = static_cast<int>(*c);
    }
    else if (indices.size() == 2 && std::isdigit(static_cast<unsigned char>(indices[0])) &&
             std::isdigit(static_cast<unsigned char>(indices[1])))
    {
        row = indices[0] - '0';
        column = indices[1] - '0';
    }
    else
        throw bad();
    return Value(row, column, frequencyHz);
}

double TouchstoneFile::MagnitudeDb(int row, int column, double frequencyHz) const
{
    return 20.0 * std::log10(std::abs(Value(row, column, frequencyHz)));
}

double TouchstoneFile::PhaseDeg(int row, int column, double frequencyHz) const
{
    return std::arg(Value(row, column, frequencyHz)) * 180.0 / std::numbers::pi;
}

} // namespace Tollmark::Varnock::Runtime
