// The setup and the versions a run records, made from its procedure, its
// block library and the simulator program beside the runtime.
#include "runtime/RunSetupOf.h"

#include "runtime/touchstone/TouchstoneFile.h"
#include "toolkit/platform/ChildProcess.h"

#include <mutex>

namespace Tollmark::Varnock::Runtime
{
namespace
{

using namespace std::chrono_literals;

// Turns a loaded procedure into the texts kept with a run. SetupOf gathers generator settings,
// generator changes, paths and limits into one RunSetup, with Settings and PathOf forming the
// texts, and RecordSetup writes it to the run folder. RunVersions joins version texts and may
// start the simulator program through VersionOf to ask for its own. The two Record functions hand
// a standard exception back as text, so that the caller can warn and go on.
std::string Settings(const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string text;
    // Pairs (a, 1) and (b, 2) give "a=1;b=2". Every pair adds at least "=", so text is empty only
    // before the first one.
    for (const auto& [id, value] : values)
        text += (text.empty() ? "" : ";") + id + "=" + value;
    return text;
}

// A Touchstone file's first and last frequency; read again here only while
// it is small (the run's path table holds it too).
std::string TouchstoneRange(const std::filesystem::path& file)
{
    // 4 MiB, 4194304 bytes; a file of exactly that size is still read.
    constexpr std::uintmax_t kMaxReadBytes = 4u << 20;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // A size that can't be had and a file that is too large both give this phrase in place of
    // numbers.
    if (error || size > kMaxReadBytes)
        return "the file's frequencies";
    try
    {
        const auto frequencies = TouchstoneFile::Load(file).FrequenciesHz();
        if (frequencies.empty())
            return "";
        // Hertz to megahertz: 1.5e9 becomes 1500.
        return FormatNumber(frequencies.front() / 1e6) + " .. " +
               FormatNumber(frequencies.back() / 1e6) + " MHz";
    }
    catch (const std::exception&)
    {
        // A file that fails to load leaves its range blank; the rest of the setup is still
        // recorded.
        return "";
    }
}

PathSetup PathOf(const std::string& name, const PathEntry& entry)
{
    switch (entry.kind)
    {
    case PathEntry::Kind::Loss:
        return {name, "loss", FormatNumber(entry.lossDb) + " dB", "every frequency"};
    case PathEntry::Kind::Table:
        // Only the file name is kept, not its folder. The range is already in MHz, so nothing is
        // divided here.
        return {name, "table", entry.file.filename().string(),
                entry.rangeMHz ? FormatNumber(entry.rangeMHz->first) + " .. " +
                                     FormatNumber(entry.rangeMHz->second) + " MHz"
                               : ""};
    case PathEntry::Kind::Touchstone:
        return {name, "touchstone", entry.file.filename().string() + " " + entry.parameter,
                TouchstoneRange(entry.file)};
    }
    return {name, "", "", ""};
}

// The first line `program --version` writes, within 5 s; "" when it writes none.
std::string VersionOf(const std::filesystem::path& program)
{
    // Guards first between the output callback and the read at the end; both stand outside the try
    // block so that they outlive the child.
    std::mutex mutex;
    std::string first;
    try
    {
        auto child = Toolkit::Platform::ChildProcess::Start(
            {program.string(), "--version"}, {},
            [&](Toolkit::Platform::ChildProcess::Stream stream, const std::string& line)
            {
                std::lock_guard lock(mutex);
                // Error output and empty lines are passed over, so the first line with text on
                // standard output wins.
                if (stream == Toolkit::Platform::ChildProcess::Stream::Output && first.empty())
                    first = line;
            });
        // A program still running after 5 s is killed; a line it wrote before that still counts.
        if (!child->WaitFor(5s))
            child->Kill();
        child->Wait();
    }
    catch (const std::exception&)
    {
        return "";
    }
    std::lock_guard lock(mutex);
    return first;
}

} // namespace

RunSetup SetupOf(const Procedure& procedure, const BlockCatalogue& catalogue)
{
    RunSetup setup;
    // Without generator settings in the procedure this is empty, and every reply below takes its
    // default.
    const GeneratorSettings given = procedure.generator.value_or(GeneratorSettings{});
    if (const auto* rule = catalogue.RequiredFunction("GetSigGenSettings"))
        for (const auto& reply : rule->replies)
        {
            // The catalogue's replies set the order and the extent: a given setting whose id is
            // not among them is not listed.
            const auto found = given.find(reply.id);
            if (found != given.end())
                setup.generator.push_back({reply.id, found->second, "procedure"});
            else
                setup.generator.push_back({reply.id, reply.defaultValue.value_or(""), "default"});
        }
    // Walks the plan's nodes, not the steps ForEach makes of them, so a change inside a loop is
    // listed once.
    for (const auto& node : procedure.plan.nodes)
        if (node.kind == PlanNode::Kind::GeneratorChange)
        {
            std::vector<std::pair<std::string, std::string>> values(node.settings.begin(),
                                                                    node.settings.end());
            for (const auto& value : node.parameters)
                values.emplace_back(value.id, value.text);
            setup.generatorChanges.push_back(
                {SourcePosition{procedure.plan.file, node.line, node.column}.Text(),
                 Settings(values)});
        }
    for (const auto& [name, entry] : procedure.paths)
        setup.paths.push_back(PathOf(name, entry));
    setup.limits = procedure.limits;
    return setup;
}

std::string RecordSetup(const std::filesystem::path& runFolder, const Procedure& procedure,
                        const BlockCatalogue& catalogue)
{
    try
    {
        // SetupOf runs inside the try too, so a failure while gathering is answered like one while
        // writing.
        WriteRunSetup(runFolder, SetupOf(procedure, catalogue));
        return "";
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}

std::string RecordInstruments(const std::filesystem::path& runFolder,
                              const std::vector<InstrumentIdentity>& instruments)
{
    try
    {
        WriteInstruments(runFolder, instruments);
        return "";
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}

std::string RunVersions(const std::string& runtime, const Procedure& procedure,
                        const BlockCatalogue& catalogue, const std::filesystem::path& programFolder)
{
    auto versions = runtime;
    // A library that states no version is left out along with its type name.
    if (!catalogue.LibraryVersion().empty())
        versions += ", " + catalogue.BlockType() + " " + catalogue.LibraryVersion();
    if (procedure.usesSimulator)
        if (const auto simulator = VersionOf(programFolder / "analyzer-sim"); !simulator.empty())
            versions += ", " + simulator;
    return versions;
}

} // namespace Tollmark::Varnock::Runtime
