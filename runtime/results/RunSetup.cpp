// The run folder's setup.json and instruments.json: written with the
// runtime's own JSON helpers, read back with the YAML reader (JSON is YAML).
#include "runtime/results/RunSetup.h"

#include "runtime/results/Json.h"
#include "runtime/results/LoopValues.h"
#include "runtime/results/RunFile.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// A setup file larger than this is not a runtime's and is not read.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

using Fields = std::vector<std::pair<std::string, std::string>>;

// A missing bound becomes "", which Number turns back into no value, so a bound of 0 stays
// distinct from none.
std::string Bound(const std::optional<double>& value)
{
    return value ? FormatNumber(*value) : "";
}

// Frequency 1920 and Band 3 give "Frequency=1920;Band=3", the form LimitOf hands to
// SplitLoopValues. No conditions give "".
std::string JoinWhere(const std::vector<std::pair<std::string, std::string>>& where)
{
    std::string text;
    for (const auto& [variable, value] : where)
        text += (text.empty() ? "" : ";") + variable + "=" + value;
    return text;
}

// Puts each object on a line of its own: none give "[]", while two give "[", two indented lines
// parted by a comma, and "]" on the last line.
std::string Array(const std::vector<Fields>& objects)
{
    std::string text = "[";
    for (std::size_t i = 0; i < objects.size(); ++i)
        text += std::string(i ? ",\n  " : "\n  ") + JsonObject(objects[i]);
    return text + (objects.empty() ? "]" : "\n]");
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    RunFile out;
    out.Create(path);
    out << text;
    // A short text reaches the file only when Close drains the buffer, so the stream is tested
    // after it; tested earlier, a full disk could go unnoticed.
    out.Close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::optional<YAML::Node> Load(const std::filesystem::path& path)
{
    // With the error code a missing file is an ordinary empty result, not an exception. The size
    // is checked before anything is read, as the whole text is then held in memory for the parser.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    try
    {
        // An empty file parses to a null node rather than failing; ReadRunSetup drops it because
        // it is not a map.
        return YAML::Load(text.str());
    }
    catch (const YAML::Exception&)
    {
        return std::nullopt;
    }
}

// The text of a field, "" when it is missing or not a text.
std::string Text(const YAML::Node& object, const char* key)
{
    try
    {
        // A missing key gives a node that tests false, so the && ends before its type is asked
        // for. A null, a list or a map is no scalar and gives "" as well.
        const auto value = object[key];
        return value && value.IsScalar() ? value.Scalar() : "";
    }
    catch (const YAML::Exception&)
    {
        return "";
    }
}

// A missing list, or a value that is not a list, counts as empty, and an element that is not a map
// is passed over, so one bad entry does not cost the others.
template <typename Visit> void EachObject(const YAML::Node& list, Visit visit)
{
    if (!list || !list.IsSequence())
        return;
    for (const auto& object : list)
        if (object.IsMap())
            visit(object);
}

std::optional<double> Number(const std::string& text)
{
    return text.empty() ? std::nullopt : ParseNumber(text);
}

Limit LimitOf(const YAML::Node& o)
{
    Limit limit;
    limit.result = Text(o, "result");
    limit.reply = Text(o, "reply");
    limit.min = Number(Text(o, "min"));
    limit.max = Number(Text(o, "max"));
    // An expected value may itself be the empty text, which "equals" alone cannot tell from no
    // expectation. With equals "" and has_equals "true" the limit expects ""; with "false" it
    // expects nothing. A text that is not empty counts without the flag.
    if (const auto equals = Text(o, "equals"); !equals.empty() || Text(o, "has_equals") == "true")
    {
        limit.equals = equals;
        // The file holds only the flag, so the number is parsed again from the text. Equals "10"
        // without the flag stays a text and gets no number.
        if (Text(o, "equals_number") == "true")
            limit.equalsNumber = ParseNumber(equals);
    }
    limit.matches = Text(o, "matches");
    limit.unit = Text(o, "unit");
    limit.block = Text(o, "block");
    // The sign is tested before the cast, since a negative double has no defined value as
    // unsigned. "2" gives step 2; "-1" or "" leaves the step unset.
    if (const auto step = Number(Text(o, "step")); step && *step >= 0)
        limit.step = static_cast<unsigned>(*step);
    limit.stepName = Text(o, "step_name");
    limit.where = SplitLoopValues(Text(o, "where"));
    limit.origin = Text(o, "origin");
    return limit;
}

} // namespace

// Fields holds texts only, so bounds, flags and the step are turned into text here. The keys must
// match those ReadRunSetup and LimitOf ask for: a key renamed on one side reads back as "" without
// an error. The instruments are not written here but by WriteInstruments.
void WriteRunSetup(const std::filesystem::path& runFolder, const RunSetup& setup)
{
    std::vector<Fields> generator, changes, paths, limits;
    for (const auto& g : setup.generator)
        generator.push_back({{"id", g.id}, {"value", g.value}, {"source", g.source}});
    for (const auto& c : setup.generatorChanges)
        changes.push_back({{"origin", c.origin}, {"settings", c.settings}});
    for (const auto& p : setup.paths)
        paths.push_back(
            {{"name", p.name}, {"kind", p.kind}, {"source", p.source}, {"range", p.range}});
    for (const auto& l : setup.limits)
        limits.push_back({{"result", l.result},
                          {"reply", l.reply},
                          {"min", Bound(l.min)},
                          {"max", Bound(l.max)},
                          {"equals", l.equals.value_or("")},
                          {"has_equals", l.equals ? "true" : "false"},
                          {"equals_number", l.equalsNumber ? "true" : "false"},
                          {"matches", l.matches},
                          {"unit", l.unit},
                          {"block", l.block},
                          {"step", l.step ? std::to_string(*l.step) : ""},
                          {"step_name", l.stepName},
                          {"where", JoinWhere(l.where)},
                          {"origin", l.origin}});
    // The whole text is built before the file is created. A second call for the same folder
    // throws, because the name is then taken.
    WriteFile(runFolder / kSetupFile, "{\"generator\": " + Array(generator) +
                                          ",\n\"generator_changes\": " + Array(changes) +
                                          ",\n\"paths\": " + Array(paths) +
                                          ",\n\"limits\": " + Array(limits) + "}\n");
}

void WriteInstruments(const std::filesystem::path& runFolder,
                      const std::vector<InstrumentIdentity>& instruments)
{
    std::vector<Fields> objects;
    for (const auto& i : instruments)
        objects.push_back({{"block", i.block},
                           {"resource", i.resource},
                           {"identity", i.identity},
                           {"options", i.options}});
    WriteFile(runFolder / kInstrumentsFile, "{\"instruments\": " + Array(objects) + "}\n");
}

RunSetup ReadRunSetup(const std::filesystem::path& runFolder)
{
    RunSetup setup;
    // An empty folder joined with the file name would be a relative path, and a setup.json in the
    // working directory would be read as this run's.
    if (runFolder.empty())
        return setup;
    if (const auto root = Load(runFolder / kSetupFile); root && root->IsMap())
    {
        // Set as soon as the file parses to a map, even when its lists are missing or empty.
        setup.found = true;
        EachObject(
            (*root)["generator"],
            [&](const YAML::Node& o) {
                // The braces fill the members in the order they are declared. They are all
                // strings, so reordering them in the struct would still compile but swap the
                // values.
                setup.generator.push_back({Text(o, "id"), Text(o, "value"), Text(o, "source")});
            });
        EachObject((*root)["generator_changes"],
                   [&](const YAML::Node& o) {
                       setup.generatorChanges.push_back({Text(o, "origin"), Text(o, "settings")});
                   });
        EachObject((*root)["paths"],
                   [&](const YAML::Node& o)
                   {
                       setup.paths.push_back(
                           {Text(o, "name"), Text(o, "kind"), Text(o, "source"), Text(o, "range")});
                   });
        EachObject((*root)["limits"],
                   [&](const YAML::Node& o) { setup.limits.push_back(LimitOf(o)); });
    }
    // Read independently of setup.json: a run that has no instruments file keeps the setup read
    // above, and this file does not change `found`.
    if (const auto root = Load(runFolder / kInstrumentsFile); root && root->IsMap())
        EachObject((*root)["instruments"],
                   [&](const YAML::Node& o)
                   {
                       setup.instruments.push_back({Text(o, "block"), Text(o, "resource"),
                                                    Text(o, "identity"), Text(o, "options")});
                   });
    return setup;
}

} // namespace Tollmark::Varnock::Runtime
