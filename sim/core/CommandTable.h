#pragma once
// The command tree as data: header patterns in long/short form with their
// value description and handlers. A pattern reads like an instrument
// manual: "[SENSe]:FREQuency:CENTer", "TRACe<1-6>[:DATA]", "*IDN": nodes
// separated by ':', optional nodes in brackets, a numeric suffix range in
// angle brackets (an omitted suffix means the lowest value). The short form of
// a node is its upper-case part.

#include "sim/core/ScpiParser.h"
#include "sim/core/Units.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Tollmark::Varnock::Sim
{

class Context;
struct CommandEntry;

struct PatternNode
{
    std::string longForm;  // upper case
    std::string shortForm; // upper case
    bool optional = false;
    bool hasSuffix = false;
    int minSuffix = 1;
    int maxSuffix = 1;
};

struct HeaderPattern
{
    std::string text;
    bool common = false;
    std::vector<PatternNode> nodes;

    static HeaderPattern Parse(std::string_view text); // throws std::invalid_argument
};

// A choice of character data, in pattern form ("EXTernal", "SAN", "EXT3").
struct Choice
{
    std::string longForm;
    std::string shortForm;
};

enum class ValueType
{
    None,   // the header keeps no value (events, custom handlers)
    Number, // numeric with unit, range and MIN/MAX/DEF
    Bool,   // ON/OFF/1/0
    Choice, // one of a list of character data
    Text,   // a string parameter
};

using Value = std::variant<double, bool, std::string>;

struct ValueSpec
{
    ValueType type = ValueType::None;
    Unit unit = Unit::None;
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    Value initial = 0.0;
    std::vector<Choice> choices;
    std::vector<double> steps;   // a number takes only these values (empty: any in range)
    std::string stepsText;       // how the error names them: "50 or 75"
    bool global = false;         // one value for the instrument, not one per channel
    bool sharedSuffixes = false; // one value whatever suffixes are typed
};

struct Invocation
{
    const CommandEntry& entry;
    const ProgramUnit& unit;
    std::vector<int> suffixes; // one per suffix-capable node of the pattern, defaults filled in
};

using Handler = std::function<void(Context&, const Invocation&)>;

struct CommandEntry
{
    HeaderPattern pattern;
    ValueSpec value;
    Handler onSet;            // command form; empty: store the value (or accept an event)
    Handler onQuery;          // query form; empty: answer the stored value
    bool event = false;       // command form takes no parameter
    bool queryOnly = false;   // no command form
    bool commandOnly = false; // no query form
};

struct MatchResult
{
    const CommandEntry* entry = nullptr;
    std::vector<int> suffixes;
    int error = 0; // -113 when nothing matched, -114 when only a suffix was out of range
};

class CommandTable
{
public:
    // Adds an entry; the pattern text must be unique.
    CommandEntry& Add(CommandEntry entry);
    CommandEntry& Add(std::string_view pattern, ValueSpec value = {}, Handler onSet = {},
                      Handler onQuery = {});

    MatchResult Match(const std::vector<Mnemonic>& path, bool common) const;
    const CommandEntry* Find(std::string_view patternText) const;

    // Suffix values of a pattern when the client typed none.
    static std::vector<int> DefaultSuffixes(const HeaderPattern& pattern);
    // Storage key of a setting: pattern text plus its suffix values.
    static std::string SettingKey(const CommandEntry& entry, const std::vector<int>& suffixes);

private:
    std::vector<std::unique_ptr<CommandEntry>> entries_;
    std::multimap<std::string, const CommandEntry*> byFirstMnemonic_;
    std::map<std::string, const CommandEntry*, std::less<>> byPattern_;
};

// Case-insensitive match of a typed word against a long/short form pair.
bool MnemonicMatches(std::string_view typed, std::string_view longForm, std::string_view shortForm);
Choice MakeChoice(std::string_view patternForm);
std::vector<Choice> MakeChoices(std::initializer_list<std::string_view> patternForms);

} // namespace Tollmark::Varnock::Sim
