// analyzer-sim: a simulated RF signal analyzer answering SCPI on 127.0.0.1.

#include "common/Version.h"
#include "sim/app/SimOptions.h"
#include "sim/server/HislipServer.h"
#include "sim/server/RawServer.h"
#include "toolkit/platform/RuntimeSignals.h"
#include "toolkit/platform/TemporaryFolder.h"
#include "toolkit/platform/UserId.h"
#include "toolkit/platform/WakePipe.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace
{
using Tollmark::Varnock::Sim::FaultSpec;
namespace Platform = Tollmark::Varnock::Toolkit::Platform;

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> out;
    std::string item;
    for (char c : text + ",")
    {
        if (c == ',')
        {
            if (!item.empty())
                out.push_back(item);
            item.clear();
        }
        else if (c != ' ')
            item.push_back(c);
    }
    return out;
}

// What the command line gives, before it is laid over the configuration file.
struct CommandLine
{
    int port = 5025;
    int hislipPort = -1; // -1: no HiSLIP server
    std::string idleTimeout = "300s";
    std::string messageDeadline = "30s";
    std::string family, firmware, serial, options, storage, config;
    std::vector<std::string> delays, noAnswers, errors, answers, garbage, noResults;
    // Whole numbers, range-checked once read (kNumberRanges).
    long long dropAfter = 0, refSignalRed = 0, dpdPending = 0;
    std::uint64_t seed = 1;
    bool noProbe = false, verbose = false, sameUser = false;
};

void AddInstrumentOptions(CLI::App& app, CommandLine& line)
{
    app.add_option("--port", line.port, "TCP port on 127.0.0.1; 0 picks a free one (default 5025)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--hislip-port", line.hislipPort,
                   "Also serve HiSLIP on this TCP port of 127.0.0.1; 0 picks a free one "
                   "(default: no HiSLIP)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--idle-timeout", line.idleTimeout,
                   "Disconnect a raw client or close a HiSLIP session that sends nothing (or "
                   "reads no answer) for this long, in ms, s or us; 0 never (default 300s)");
    app.add_option("--message-deadline", line.messageDeadline,
                   "Disconnect a raw client that takes longer than this to send one whole "
                   "message, in ms, s or us; 0 never (default 30s)");
    app.add_flag("--same-user", line.sameUser,
                 "Serve only clients run by the user that runs the simulator; others are "
                 "refused before any byte and logged (default: every local client)");
    app.add_option("--family", line.family, "Analyzer family (default ZR9)")
        ->check(CLI::IsMember({"ZR9", "ZR4", "ZR6"}));
    app.add_option("--firmware", line.firmware, "Firmware version in *IDN? (default 2.30.03)");
    app.add_option("--serial", line.serial, "Serial number in *IDN? (default 100005)");
    app.add_option(
        "--options", line.options,
        "Installed options, comma-separated, for *OPT? (default: the family's, ZR9 "
        "Q27,Q63,Q59,Q58,H32,H31, ZR4 Q27,Q63,Q58,H31, ZR6 Q27,Q63,Q59,Q58,H31; an empty text: "
        "none)");
    app.add_option(
        "--storage", line.storage,
        "Folder that holds the analyzer's file system (default: a new folder in the temp folder)");
    app.add_option("--config", line.config,
                   "YAML file with settings, model, scripted answers and faults")
        ->check(CLI::ExistingFile);
}

void AddFaultOptions(CLI::App& app, CommandLine& line)
{
    app.add_option("--delay", line.delays,
                   "HEADER=DURATION: answer that header after a delay, e.g. \"*IDN?=20ms\"");
    app.add_option("--no-answer", line.noAnswers, "HEADER: run that query but never answer it");
    app.add_option("--drop-after", line.dropAfter, "Drop each connection after serving N commands");
    app.add_option("--error", line.errors,
                   "HEADER=CODE[,TEXT]: put that error into the queue whenever the header runs");
    app.add_option("--answer", line.answers,
                   "QUERY=A|B|C: answer the query with A, then B, then C (the last repeats)");
    app.add_option("--garbage", line.garbage,
                   "QUERY: answer the query with a text that is not a number");
    app.add_option("--no-result", line.noResults,
                   "GAIN, P1DB, P2DB, P3DB, EVM, ACP or MCAC: that result answers NAN");
    app.add_option("--refsignal-red", line.refSignalRed,
                   "The first N reference-signal transfers leave CONF:REFS:CWF:LEDS? at RED");
    app.add_option("--dpd-pending", line.dpdPending,
                   "CONF:DPD:UPD:LEDS? answers YELL N times after each update");
    app.add_option("--seed", line.seed,
                   "Seed of the waveforms, the noise and the capture places; the same seed "
                   "repeats a run exactly (default 1)");
    app.add_flag("--no-probe", line.noProbe, "PROB:SET:STAT? answers NDET (no probe connected)");
    app.add_flag("-v,--verbose", line.verbose, "Log every message and answer on standard error");
}

// The instrument settings given on the command line win over the file's.
// A whole-number switch within its range (kNumberRanges).
unsigned CountOption(const char* option, long long value)
{
    const std::string name = std::string(option).substr(2);
    return static_cast<unsigned>(
        Tollmark::Varnock::Sim::CheckNumber(option, name, static_cast<double>(value)));
}

void ApplyInstrumentOptions(const CLI::App& app, const CommandLine& line,
                            Tollmark::Varnock::Sim::InstrumentConfig& in)
{
    if (app.count("--family"))
        in.family = line.family;
    if (app.count("--firmware"))
        in.firmware = line.firmware;
    if (app.count("--serial"))
        in.serial = line.serial;
    if (app.count("--options"))
        in.options = SplitList(line.options);
    if (app.count("--storage"))
        in.storage = line.storage;
    if (app.count("--refsignal-red"))
        in.refSignalRedWrites = CountOption("--refsignal-red", line.refSignalRed);
    if (app.count("--dpd-pending"))
        in.dpdPendingPolls = CountOption("--dpd-pending", line.dpdPending);
    if (app.count("--seed"))
        in.seed = line.seed;
    if (line.noProbe)
        in.probeDetected = false;
    for (const auto& r : line.noResults)
        in.noResult.insert(r);
}

void ApplyFaultOptions(const CLI::App& app, const CommandLine& line,
                       Tollmark::Varnock::Sim::SimOptions& sim)
{
    if (app.count("--drop-after"))
        sim.dropAfter = CountOption("--drop-after", line.dropAfter);
    const std::pair<FaultSpec::Kind, const std::vector<std::string>*> scripted[] = {
        {FaultSpec::Kind::Delay, &line.delays},
        {FaultSpec::Kind::NoAnswer, &line.noAnswers},
        {FaultSpec::Kind::Error, &line.errors},
        {FaultSpec::Kind::Answer, &line.answers},
    };
    for (const auto& [kind, arguments] : scripted)
        for (const auto& argument : *arguments)
            sim.faults.push_back(Tollmark::Varnock::Sim::ParseFaultArgument(kind, argument));
    for (const auto& header : line.garbage)
        sim.faults.push_back(FaultSpec{FaultSpec::Kind::Answer, header, {"not-a-number"}});
}

// Whether it made one: a storage folder the simulator made itself goes
// again when the start fails, so that a refused start leaves nothing behind.
bool MakeStorageFolder(Tollmark::Varnock::Sim::InstrumentConfig& in)
{
    if (!in.storage.empty())
        return false;
    const auto pattern = std::filesystem::temp_directory_path() / "analyzer-sim-XXXXXX";
    const auto folder = Platform::MakeUniqueFolder(pattern);
    if (folder.empty())
        throw std::runtime_error("cannot create a storage folder in " + pattern.string());
    in.storage = folder.string();
    return true;
}

// SIGTERM and SIGINT poke the stop pipe the servers watch; SIGPIPE is ignored.
void InstallStopSignals(const Platform::WakePipe& stop)
{
    Platform::WatchInterrupts([&stop](int) { stop.Poke(); });
}

// Serves the raw socket (and HiSLIP when asked) until a stop signal.
void Serve(Tollmark::Varnock::Sim::Instrument& instrument, const CommandLine& line,
           const Platform::WakePipe& stop, bool& listening)
{
    const auto idle =
        Tollmark::Varnock::Sim::CheckedDuration("--idle-timeout", "idle-timeout", line.idleTimeout);
    const auto deadline = Tollmark::Varnock::Sim::CheckedDuration(
        "--message-deadline", "message-deadline", line.messageDeadline);
    Tollmark::Varnock::Sim::RawServer server(instrument, static_cast<std::uint16_t>(line.port),
                                             std::cerr, line.verbose, idle, deadline);
    std::optional<std::uint32_t> onlyUser;
    if (line.sameUser)
        onlyUser = Platform::EffectiveUserId();
    server.ServeOnlyUser(onlyUser);
    std::cerr << "analyzer-sim: " << instrument.Identity() << ", options "
              << instrument.OptionList() << ", storage " << instrument.Files().Root().string()
              << (onlyUser ? ", serving user id " + std::to_string(*onlyUser) + " only" : "")
              << std::endl;
    std::unique_ptr<Tollmark::Varnock::Sim::HislipServer> hislip;
    std::thread hislipThread;
    if (line.hislipPort >= 0)
    {
        Tollmark::Varnock::Sim::HislipSettings settings;
        settings.idleTimeout = idle;
        settings.onlyUser = onlyUser;
        hislip = std::make_unique<Tollmark::Varnock::Sim::HislipServer>(
            instrument, static_cast<std::uint16_t>(line.hislipPort), std::cerr, line.verbose,
            settings);
        hislipThread = std::thread([&hislip, &stop] { hislip->Run(stop.ReadFd()); });
    }
    std::cout << "listening raw=" << server.Port();
    if (hislip)
        std::cout << " hislip=" << hislip->Port();
    std::cout << std::endl;
    listening = true;
    server.Run(stop.ReadFd());
    if (hislipThread.joinable())
    {
        stop.Poke(); // the raw server may also end on its own
        hislipThread.join();
    }
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Simulated RF signal analyzer: a SCPI instrument on a raw socket of 127.0.0.1.\n"
                 "Prints 'listening raw=PORT' (with ' hislip=PORT' when HiSLIP is on) on "
                 "standard output once it accepts clients; "
                 "logs connections (and with --verbose every message) on standard error."};
    app.set_help_flag("-h,--help", "Show this help and exit");
    app.set_version_flag("--version",
                         std::string("analyzer-sim ") + Tollmark::Varnock::Common::kVersion,
                         "Show the release and exit");
    CommandLine line;
    AddInstrumentOptions(app, line);
    AddFaultOptions(app, line);
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // --help and --version end with 0; a bad switch with 2, as a bad value does.
        return app.exit(e) == 0 ? 0 : 2;
    }

    std::string ownStorage;
    bool listening = false;
    try
    {
        Tollmark::Varnock::Sim::SimOptions sim;
        if (!line.config.empty())
            Tollmark::Varnock::Sim::LoadConfigFile(line.config, sim);
        ApplyInstrumentOptions(app, line, sim.instrument);
        ApplyFaultOptions(app, line, sim);
        if (MakeStorageFolder(sim.instrument))
            ownStorage = sim.instrument.storage;

        Tollmark::Varnock::Sim::Instrument instrument(sim.instrument);
        Tollmark::Varnock::Sim::ApplyFaults(instrument, sim);
        // The signal watcher's thread may poke it until the process ends.
        static const auto& stop = *new Platform::WakePipe("stop signals");
        InstallStopSignals(stop);
        Serve(instrument, line, stop, listening);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "analyzer-sim: " << e.what() << std::endl;
        if (!ownStorage.empty() && !listening)
        {
            std::error_code ignored;
            std::filesystem::remove_all(ownStorage, ignored);
        }
        return 2;
    }
}
