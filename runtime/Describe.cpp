// varnock-run describe: a block's catalogue as text or JSON.
#include "runtime/Describe.h"

#include "runtime/BlockLibraries.h"
#include "runtime/Console.h"
#include "runtime/Runner.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <set>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

namespace Document = Tollmark::Varnock::Toolkit::Document;

// What the document says of a field, with the rule the runtime checks it by.
struct Field
{
    const Document::FieldEntry& entry;
    const ParameterRule& rule;
};

struct Described
{
    const Document::FunctionEntry& entry;
    std::vector<Field> parameters;
    std::vector<Field> replies;
};

std::vector<Field> Fields(const std::vector<Document::FieldEntry>& entries,
                          const std::vector<ParameterRule>& rules)
{
    std::vector<Field> fields;
    for (std::size_t i = 0; i < entries.size() && i < rules.size(); ++i)
        fields.push_back({entries[i], rules[i]});
    return fields;
}

std::vector<Described> Selected(const BlockCatalogue& catalogue, const std::string& function)
{
    if (!function.empty() && !catalogue.Function(function))
    {
        std::string known;
        for (const auto& f : catalogue.Functions())
            known += (known.empty() ? "" : ", ") + f.id;
        throw std::runtime_error("block type " + catalogue.BlockType() + " has no function \"" +
                                 function + "\" (known: " + known + ")");
    }
    std::vector<Described> functions;
    for (const auto& entry : catalogue.Document().provided)
    {
        const auto* rule = catalogue.Function(entry.id);
        if (!rule || (!function.empty() && entry.id != function))
            continue;
        functions.push_back({entry, Fields(entry.parameters, rule->parameters),
                             Fields(entry.replies, rule->replies)});
    }
    return functions;
}

std::string KindName(const ParameterRule& rule)
{
    switch (rule.kind)
    {
    case ParameterRule::Kind::Bool:
        return "bool";
    case ParameterRule::Kind::Int:
        return "int";
    case ParameterRule::Kind::Double:
        return "double";
    case ParameterRule::Kind::Text:
        break;
    }
    return "text";
}

std::string Number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The longest text a field takes (its bytes without the terminator); 0: any.
std::size_t MaxTextBytes(const ParameterRule& rule)
{
    return rule.capacity == 0 ? 0 : rule.capacity - 1;
}

void TextOfField(std::ostringstream& out, const Field& field, bool reply)
{
    const auto& rule = field.rule;
    const auto& entry = field.entry;
    out << "    " << rule.id << " (" << rule.type << ")";
    if (!entry.name.empty() && entry.name != rule.id)
        out << " \"" << entry.name << "\"";
    out << "\n";
    std::vector<std::string> facts;
    if (rule.kind == ParameterRule::Kind::Text)
        facts.push_back(MaxTextBytes(rule)
                            ? "text of at most " + std::to_string(MaxTextBytes(rule)) + " bytes"
                            : "text of any length");
    if (!reply)
    {
        if (rule.defaultValue)
            facts.push_back("default \"" + *rule.defaultValue + "\"");
        else
            facts.push_back(rule.kind == ParameterRule::Kind::Text ? "default empty"
                                                                   : "no default: must be given");
    }
    if (!rule.unit.empty())
        facts.push_back("unit " + rule.unit);
    if (rule.min || rule.max)
        facts.push_back("limits " + (rule.min ? Number(*rule.min) : "-inf") + " to " +
                        (rule.max ? Number(*rule.max) : "inf"));
    if (!rule.pattern.empty())
        facts.push_back("pattern " + rule.pattern +
                        (rule.patternMessage.empty() ? "" : " (" + rule.patternMessage + ")"));
    if (rule.type.rfind("RF_Path", 0) == 0)
        facts.push_back("a path name of the procedure's paths:");
    for (const auto& fact : facts)
        out << "        " << fact << "\n";
    if (!entry.choices.empty())
    {
        out << "        one of:";
        for (std::size_t i = 0; i < entry.choices.size(); ++i)
        {
            const auto& choice = entry.choices[i];
            out << " " << choice.value;
            if (!choice.label.empty() && choice.label != choice.value)
                out << " (" << choice.label << ")";
            out << (i + 1 < entry.choices.size() ? "," : "");
        }
        out << "\n";
    }
    if (!entry.description.empty() && entry.description != entry.name)
        out << "        " << entry.description << "\n";
}

std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        }
        else
            out += c;
    }
    return out + "\"";
}

// One rule per line, so that tools that grep find a parameter with all it says.
std::string JsonOfField(const Field& field)
{
    const auto& rule = field.rule;
    const auto& entry = field.entry;
    std::string out = "{\"id\": " + Json(rule.id) + ", \"name\": " + Json(entry.name) +
                      ", \"type\": " + Json(rule.type) + ", \"kind\": " + Json(KindName(rule));
    if (rule.kind == ParameterRule::Kind::Text)
        out += ", \"maxBytes\": " + std::to_string(MaxTextBytes(rule));
    out += ", \"default\": " + (rule.defaultValue ? Json(*rule.defaultValue) : "null");
    out += ", \"unit\": " + Json(rule.unit);
    out += ", \"min\": " + (rule.min ? Number(*rule.min) : "null");
    out += ", \"max\": " + (rule.max ? Number(*rule.max) : "null");
    out += ", \"choices\": [";
    for (std::size_t i = 0; i < entry.choices.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"value\": " + Json(entry.choices[i].value) +
               ", \"label\": " + Json(entry.choices[i].label) + "}";
    out += "], \"pattern\": " + Json(rule.pattern) +
           ", \"patternMessage\": " + Json(rule.patternMessage) +
           ", \"description\": " + Json(entry.description) + "}";
    return out;
}

std::string JsonOfFields(const std::vector<Field>& fields)
{
    std::string out = "[";
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += std::string(i ? "," : "") + "\n        " + JsonOfField(fields[i]);
    return out + (fields.empty() ? "]" : "\n      ]");
}

} // namespace

std::string DescribeText(const BlockCatalogue& catalogue, const std::string& library,
                         const std::string& function)
{
    const auto functions = Selected(catalogue, function);
    std::ostringstream out;
    out << catalogue.BlockType() << ": " << catalogue.Document().description << "\n";
    out << "library " << library << "\n";
    if (function.empty())
        out << catalogue.Functions().size() << " functions:\n";
    for (const auto& function : functions)
    {
        out << "\n" << function.entry.id;
        if (!function.entry.name.empty() && function.entry.name != function.entry.id)
            out << " \"" << function.entry.name << "\"";
        out << ": " << function.entry.description << "\n";
        out << "  parameters" << (function.parameters.empty() ? ": none" : " (in record order):")
            << "\n";
        for (const auto& parameter : function.parameters)
            TextOfField(out, parameter, false);
        out << "  replies" << (function.replies.empty() ? ": none" : ":") << "\n";
        for (const auto& reply : function.replies)
            TextOfField(out, reply, true);
    }
    // The document names the results of the block, not of each function;
    // the library's result table adds each one's unit and the functions
    // that log it, and results named by a pattern (Harm. %i).
    const auto& units = catalogue.Units();
    out << "\nresults the block logs (name, kind, type" << (units.Empty() ? "" : ", unit")
        << "):\n";
    std::set<const ResultUnit*> told;
    const auto unitOf = [&](const ResultUnit* entry)
    {
        told.insert(entry);
        std::string text =
            ", unit " + (entry->unit.empty() ? std::string("none (text)") : entry->unit);
        text += "; logged by ";
        for (std::size_t i = 0; i < entry->functions.size(); ++i)
            text += (i ? ", " : "") + entry->functions[i];
        return text;
    };
    for (const auto& result : catalogue.Document().results)
    {
        const auto* entry = units.Find(result.id);
        out << "  " << result.id << " (" << result.kind << ", " << result.type
            << (entry ? unitOf(entry) : "") << ")\n";
    }
    for (const auto& entry : units.Entries())
        if (!told.count(&entry))
            out << "  " << entry.name << " (" << entry.kind << unitOf(&entry) << ")\n";
    return out.str();
}

std::string DescribeJson(const BlockCatalogue& catalogue, const std::string& library,
                         const std::string& function)
{
    const auto functions = Selected(catalogue, function);
    std::string out = "{\n  \"type\": " + Json(catalogue.BlockType()) +
                      ",\n  \"description\": " + Json(catalogue.Document().description) +
                      ",\n  \"library\": " + Json(library) +
                      ",\n  \"inPort\": " + Json(catalogue.InPort()) +
                      ",\n  \"outPort\": " + Json(catalogue.OutPort()) + ",\n  \"functions\": [";
    for (std::size_t i = 0; i < functions.size(); ++i)
    {
        const auto& function = functions[i];
        out += std::string(i ? "," : "") + "\n    {\"id\": " + Json(function.entry.id) +
               ", \"name\": " + Json(function.entry.name) +
               ", \"purpose\": " + Json(function.entry.description) +
               ",\n      \"parameters\": " + JsonOfFields(function.parameters) +
               ",\n      \"replies\": " + JsonOfFields(function.replies) + "}";
    }
    out += "\n  ],\n  \"results\": [";
    const auto& results = catalogue.Document().results;
    for (std::size_t i = 0; i < results.size(); ++i)
    {
        const auto* entry = catalogue.Units().Find(results[i].id);
        out += std::string(i ? "," : "") + "\n    {\"id\": " + Json(results[i].id) +
               ", \"kind\": " + Json(results[i].kind) + ", \"type\": " + Json(results[i].type) +
               ", \"unit\": " + (entry ? Json(entry->unit) : std::string("null")) + "}";
    }
    out += "\n  ],\n  \"resultTable\": [";
    const auto& entries = catalogue.Units().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        std::string functions;
        for (const auto& function : entries[i].functions)
            functions += (functions.empty() ? "" : ", ") + Json(function);
        out += std::string(i ? "," : "") + "\n    {\"name\": " + Json(entries[i].name) +
               ", \"kind\": " + Json(entries[i].kind) + ", \"unit\": " + Json(entries[i].unit) +
               ", \"functions\": [" + functions + "]}";
    }
    return out + "\n  ]\n}\n";
}

int DescribeMain(int argc, char** argv, const std::filesystem::path& programFolder)
{
    std::string target;
    std::string function;
    bool json = false;
    RunOptions options;
    CLI::App app{"varnock-run describe: the catalogue of a block from its library's definition "
                 "document: its functions in order with their purpose, every parameter with its "
                 "type, default, unit, limits, choices, pattern and field size, the replies, and "
                 "the results the block logs.",
                 "varnock-run describe"};
    app.add_option("type", target,
                   "a block type (found where runs find block libraries) or the path of a "
                   "block library")
        ->required();
    app.add_option("function", function, "only this function");
    app.add_flag("--json", json, "JSON for tools instead of text");
    app.add_option("--library-dir", options.libraryFolders,
                   "a further folder of block libraries, searched after the runtime's own "
                   "(repeatable)")
        ->check(CLI::ExistingDirectory);
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        const int code = app.exit(e);
        return code == 0 ? 0 : kRunSetupError;
    }
    options.programFolder = programFolder;
    try
    {
        // A name with a slash or a suffix is a library file the user names.
        const bool isFile =
            target.find('/') != std::string::npos || std::filesystem::path(target).has_extension();
        BlockLibraries libraries(LibraryFolders(options));
        const auto library = isFile ? std::filesystem::path(target) : libraries.Find(target);
        const auto catalogue = BlockLibraries::ReadLibrary(library);
        const auto text = json ? DescribeJson(catalogue, library.string(), function)
                               : DescribeText(catalogue, library.string(), function);
        if (json)
            std::fwrite(text.data(), 1, text.size(),
                        stdout); // its strings escape every control byte
        else
            PrintShown(stdout, text);
        return 0;
    }
    catch (const std::exception& e)
    {
        PrintShown(stderr, std::string("varnock-run describe: ") + e.what());
        return kRunSetupError;
    }
}

} // namespace Tollmark::Varnock::Runtime
