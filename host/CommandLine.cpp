// The host's command line: its options, the --instance groups, help and
// the errors a bad line gets.
#include "host/CommandLine.h"

#include "common/Version.h"
#include "host/InstanceRecord.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <set>

namespace Tollmark::Varnock::Host
{
namespace
{

constexpr const char* kProgramName = "VarnockBlockSurrogate";
constexpr const char* kInstanceGroup = "Each instance (from one --instance up to the next)";

void AddLibraryOption(CLI::App& app, HostOptions& options)
{
    app.add_option("--library", options.library, "block library to load (path)")->required();
}

void AddInstanceOptions(CLI::App& app, InstanceOptions& instance)
{
    app.add_option("--instance", instance.name,
                   "starts an instance: its name, under which the block and the runtime know it")
        ->required()
        ->group(kInstanceGroup);
    app.add_option("--label", instance.label, "its label, shown in thread and error texts")
        ->required()
        ->group(kInstanceGroup);
    app.add_option("--block-channel", instance.blockChannel,
                   "channel on which its block function calls arrive (needed with --mode 1)")
        ->group(kInstanceGroup);
    app.add_option("--runtime-channel", instance.runtimeChannel,
                   "channel on which it calls the runtime (needed with --mode 1)")
        ->group(kInstanceGroup);
    app.add_option("--log-level", instance.logLevel,
                   "console log threshold: 0 off, 1 errors ... 4 details")
        ->capture_default_str()
        ->group(kInstanceGroup);
    app.add_option("--mode", instance.runtimeMode,
                   "runtime mode: 1 runtime over the two channels, 0 no runtime")
        ->capture_default_str()
        ->group(kInstanceGroup);
    app.add_flag("--emulation", instance.emulation, "run without an instrument")
        ->group(kInstanceGroup);
}

void PrintHelp()
{
    HostOptions options;
    InstanceOptions instance;
    CLI::App app("Hosts instances of one block library for the runtime. Prints 'ready' once every "
                 "instance exists, then reads commands on standard input.",
                 kProgramName);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", std::string(Common::kVersion), "print the release and exit");
    AddLibraryOption(app, options);
    AddInstanceOptions(app, instance);
    app.footer(
        "Usage: " + std::string(kProgramName) +
        " --library PATH --instance NAME --label LABEL --block-channel C1 "
        "--runtime-channel C2 [--log-level 4] [--mode 1] [--emulation] [--instance NAME ...]\n"
        "Names, labels and channel names have at most 63 bytes.\n\n"
        "Standard input:\n"
        "  stop   destroys the instances, newest first, and exits 0\n"
        "  end of input (or SIGTERM) means the runtime is gone: exits 3 at once\n"
        "         without destroying the instances\n\n"
        "Exit status: 0 stopped, 1 bad command line or library, 2 an instance could not\n"
        "be created, 3 runtime gone, 4 stop not finished within 10 s, 5 an instance\n"
        "failed to be destroyed.");
    std::cout << app.help();
}

bool IsInstanceStart(const std::string& argument)
{
    return argument == "--instance" || argument.rfind("--instance=", 0) == 0;
}

// CLI11 takes its arguments in reverse order when given as a vector.
void Parse(CLI::App& app, std::vector<std::string> arguments)
{
    // The same options on every system: on Windows an argument such as
    // "/abs/path" is a value, not an option.
    app.allow_windows_style_options(false);
    std::reverse(arguments.begin(), arguments.end());
    app.parse(arguments);
}

std::string CheckLength(const char* what, const std::string& value)
{
    if (value.size() <= kMaxRecordNameBytes)
        return {};
    return std::string(what) + " '" + value + "' is " + std::to_string(value.size()) +
           " bytes long; at most " + std::to_string(kMaxRecordNameBytes) + " bytes are allowed";
}

// The first problem of an instance's options, or an empty text.
std::string CheckInstance(const InstanceOptions& instance)
{
    if (instance.name.empty())
        return "the instance name is empty";
    for (const auto& [what, value] :
         {std::pair<const char*, const std::string&>{"instance name", instance.name},
          {"label", instance.label},
          {"block channel name", instance.blockChannel},
          {"runtime channel name", instance.runtimeChannel}})
        if (auto problem = CheckLength(what, value); !problem.empty())
            return problem;
    if (instance.runtimeMode == 1 &&
        (instance.blockChannel.empty() || instance.runtimeChannel.empty()))
        return "--mode 1 needs --block-channel and --runtime-channel";
    return {};
}

CommandLineResult Refuse(const std::string& problem)
{
    std::cerr << kProgramName << ": " << problem << "\nRun with --help for more information.\n";
    return {std::nullopt, 1};
}

} // namespace

CommandLineResult ParseCommandLine(int argc, const char* const* argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; }))
    {
        PrintHelp();
        return {std::nullopt, 0};
    }
    if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end())
    {
        std::cout << kProgramName << " " << Common::kVersion << "\n";
        return {std::nullopt, 0};
    }

    std::vector<std::vector<std::string>> groups(1);
    for (const auto& argument : arguments)
    {
        if (IsInstanceStart(argument))
            groups.emplace_back();
        groups.back().push_back(argument);
    }

    HostOptions options;
    try
    {
        CLI::App global(kProgramName, kProgramName);
        global.set_help_flag();
        AddLibraryOption(global, options);
        Parse(global, groups.front());
    }
    catch (const CLI::ParseError& error)
    {
        return Refuse(error.what());
    }
    if (options.library.empty())
        return Refuse("--library: the path is empty");
    const std::string blockTypeName = BlockTypeNameOf(options.library);
    if (auto problem = CheckLength("block type name", blockTypeName); !problem.empty())
        return Refuse(problem + " (the library's file name without suffix)");
    if (groups.size() == 1)
        return Refuse("no instance given: at least one --instance is needed");

    std::set<std::string> names;
    for (std::size_t index = 1; index < groups.size(); ++index)
    {
        InstanceOptions instance;
        try
        {
            CLI::App group(kProgramName, kProgramName);
            group.set_help_flag();
            AddInstanceOptions(group, instance);
            Parse(group, groups[index]);
        }
        catch (const CLI::ParseError& error)
        {
            return Refuse("instance " + std::to_string(index) + ": " + error.what());
        }
        if (auto problem = CheckInstance(instance); !problem.empty())
            return Refuse("instance '" + instance.name + "': " + problem);
        if (!names.insert(instance.name).second)
            return Refuse("instance '" + instance.name + "' is given twice");
        options.instances.push_back(std::move(instance));
    }
    return {std::move(options), 0};
}

} // namespace Tollmark::Varnock::Host
