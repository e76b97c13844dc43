// One run of a procedure: load and check, the simulator, the host and the
// channels, every step with its results and verdicts, the summary.
#include "runtime/Runner.h"

#include "common/platform/Platform.h"
#include "runtime/BlockLibraries.h"
#include "runtime/Console.h"
#include "runtime/RunServices.h"
#include "runtime/RunSetupOf.h"
#include "runtime/SimulatorProcess.h"
#include "runtime/forward/RunForwarder.h"
#include "runtime/link/BlockLink.h"
#include "runtime/link/SurrogateHost.h"
#include "runtime/procedure/RecordBuilder.h"
#include "runtime/results/Json.h"
#include "runtime/results/Report.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/StepName.h"
#include "toolkit/platform/ChildProcess.h"
#include "toolkit/platform/Identity.h"
#include "toolkit/platform/RuntimeSignals.h"
#include "toolkit/text/TextHelpers.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

namespace Tollmark::Varnock::Runtime
{
namespace
{

namespace Platform = Tollmark::Varnock::Toolkit::Platform;
namespace BlockPlatform = Tollmark::Varnock::Common::Platform;
using namespace std::chrono_literals;

// What Ctrl-C reaches while a run is going on.
struct AbortState
{
    // Above zero means that the run is being aborted. The members are atomic because the interrupt
    // callback can touch them while the run is using them.
    std::atomic<int> interrupts{0};
    // Null while there is no such object, so each user loads the pointer once, tests it and goes
    // on with that same copy.
    std::atomic<Visa::VisaSessionManager*> visa{nullptr};
    std::atomic<Link::SurrogateHost*> host{nullptr};
    std::atomic<Console*> console{nullptr};
};
AbortState abortState;

// The first interrupt aborts the VISA waits, so that a block function stuck on an instrument gets
// an answer and can return. From the second on the host is killed as well, for a function that
// still does not come back.
void OnInterrupt(int count)
{
    // Stored before anything is aborted: when the running call comes back because of the abort,
    // Aborted() has to be true already, or the step would be recorded as an ordinary failure.
    abortState.interrupts = count;
    if (auto* console = abortState.console.load())
        console->Message(Console::Level::Warning, "runtime",
                         count == 1 ? "abort: waiting for the running block function to answer "
                                      "(Ctrl-C again kills the host)"
                                    : "abort: killing the host");
    if (auto* visa = abortState.visa.load())
        visa->Abort();
    if (count >= 2)
        if (auto* host = abortState.host.load())
            host->Kill();
}

// What an aborted step reads, before the block's answer to the abort.
constexpr const char* kAbortedStep = "aborted (Ctrl-C)";

// Stays true until the next RunProcedure sets the count back to zero; clearing the abort of the
// VISA manager in FinishStage does not change it.
bool Aborted()
{
    return abortState.interrupts.load() > 0;
}

// Used twice for a run: by RunProcedure just for the errors it may throw, with the table dropped,
// and by Stage for the table that the services keep.
PathLossTable BuildPaths(const Procedure& procedure)
{
    PathLossTable table;
    for (const auto& [name, entry] : procedure.paths)
        switch (entry.kind)
        {
        case PathEntry::Kind::Loss:
            table.AddFixed(name, entry.lossDb);
            break;
        case PathEntry::Kind::Table:
            table.AddTable(name, entry.file);
            break;
        // A Touchstone file holds several S-parameters, so the entry must also say which of them
        // gives the loss.
        case PathEntry::Kind::Touchstone:
            table.AddTouchstone(name, entry.file, entry.parameter);
            break;
        }
    return table;
}

// Decodes the reply record by the reply layout in the function's rule into pairs of id and value.
// A result without a record, such as a text reply, gives an empty list.
std::vector<std::pair<std::string, std::string>> ReplyFields(const FunctionRule& rule,
                                                             const Link::ExecuteResult& result)
{
    if (!result.reply)
        return {};
    return ReadRecord(rule.replies, result.reply->data(), result.reply->size());
}

// The reply as the console shows it: its fields (read once by ReplyFields)
// or the text of a text reply.
std::string DescribeReply(const Link::ExecuteResult& result,
                          const std::vector<std::pair<std::string, std::string>>& fields)
{
    if (!result.reply)
        return result.replyText;
    std::string text;
    for (const auto& [id, value] : fields)
    {
        // Empty only before the first field, so a Power of 10 and a Count of 3 become "Power = 10,
        // Count = 3".
        if (!text.empty())
            text += ", ";
        text += id;
        text += " = ";
        text += value;
    }
    return text;
}

// The unit of each loop variable, taken from a parameter it stands for in
// full ("${Frequency}" in a Frequency in MHz): the report's axes show it.
std::string LoopUnits(const Procedure& procedure)
{
    // emplace keeps the first unit found, so when two parameters use the same variable with
    // different units, the earlier one in the plan wins.
    std::map<std::string, std::string> units;
    // The first closing brace must be the last character. "${Frequency}" has 12 characters with
    // the brace at index 11, and substr(2, 9) gives the name; "${A}${B}" has its first brace at
    // index 3 of 8 characters and is passed over, as is "${}", which is too short.
    for (const auto& node : procedure.plan.nodes)
        for (const auto& value : node.parameters)
            if (value.fromLoop && value.rule && !value.rule->unit.empty() &&
                value.text.size() > 3 && value.text.rfind("${", 0) == 0 &&
                value.text.find('}') == value.text.size() - 1)
                units.emplace(value.text.substr(2, value.text.size() - 3), value.rule->unit);
    std::string text;
    // Gives a text such as "Frequency=MHz;Power=dBm", sorted by variable name because the map is.
    for (const auto& [variable, unit] : units)
        text += (text.empty() ? "" : ";") + variable + "=" + unit;
    return text;
}

// No verdict is shown like a pass. Whatever is not named here, such as Error or Aborted, falls
// through to the error level.
Console::Level LevelOf(Verdict verdict)
{
    return verdict == Verdict::Pass || verdict == Verdict::None ? Console::Level::Info
           : verdict == Verdict::Inconclusive                   ? Console::Level::Warning
                                                                : Console::Level::Error;
}

// What the run row says of the station, the operator, the DUT and the plan.
RunInfo RunInfoFor(const RunOptions& options, const Procedure& procedure,
                   const BlockCatalogue& catalogue)
{
    RunInfo info;
    info.station = options.station.empty() ? Platform::HostName() : options.station;
    info.operatorName = options.operatorName.empty() ? Platform::LoginName() : options.operatorName;
    info.dut = options.dut.empty() ? procedure.dut : options.dut;
    info.loopUnits = LoopUnits(procedure);
    info.repetitions = procedure.plan.repetitions;
    info.lot = options.lot.empty() ? procedure.lot : options.lot;
    info.versions = RunVersions(options.versions, procedure, catalogue, options.programFolder);
    return info;
}

// The verdict, then only what did not pass, then the counts.
void PrintSummary(Console& console, const ResultsStore& results, Verdict verdict,
                  const std::string& summary)
{
    const auto shown = verdict == Verdict::None ? Verdict::Pass : verdict;
    console.Line("verdict: " + Toolkit::Text::Upper(VerdictText(shown)), LevelOf(shown));
    for (const auto& item : results.Flagged())
        console.Line("  " + Toolkit::Text::Upper(VerdictText(item.verdict)) + "  " + item.text,
                     LevelOf(item.verdict));
    console.Line(summary);
    console.Flush();
}

// What stands from the simulator's start to the host's stop. Members end in
// reverse: the host before the links, the simulator and the services; Ctrl-C
// forgets the host and the VISA sessions before any of them.
struct Stage
{
    // Builds the services only; StartStage fills in the rest. The Stage is therefore complete
    // before anything can fail to start, and its destructor runs and cleans up after a start that
    // got only halfway.
    Stage(Console& console, ResultsStore& results, const Procedure& procedure,
          const BlockCatalogue& catalogue)
        : services(console, results, procedure, catalogue, BuildPaths(procedure))
    {
    }
    ~Stage()
    {
        abortState.host = nullptr;
        abortState.visa = nullptr;
    }
    // The links and abortState refer to the services inside this object, so it must stay at one
    // address. Deleting the copies rules out moves too.
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    RunServices services;
    std::unique_ptr<SimulatorProcess> simulator;
    std::map<std::string, std::unique_ptr<Link::BlockLink>> links;
    std::unique_ptr<Link::SurrogateHost> host;
    std::map<std::string, bool> checked; // instances whose CheckBlock has run
};

// How the steps went so far.
struct StepTally
{
    // RunStep raises this before it uses it, so the first step has index 0 and is shown as 1.
    int index = -1;
    int total = 0;
    // An aborted step counts neither as passed nor as failed, and a generator change only moves
    // the index, so both counts together can stay below the total.
    int passed = 0;
    int failed = 0;
    // Set when a call broke off and the host process turned out to have ended. There is then
    // nobody left to send Catch to and nothing to stop.
    bool hostGone = false;
    std::optional<std::string> recordFailure; // a step that could not be recorded
};

class Run
{
public:
    Run(const RunOptions& options, const Procedure& procedure, const BlockCatalogue& catalogue,
        const std::filesystem::path& library)
        : options_(options), procedure_(procedure), catalogue_(catalogue), library_(library),
          console_(stdout, Platform::StandardOutputIsTerminal()),
          blockErrorsFail_(
              options.blockErrorsFail.value_or(procedure.blockErrorsFail.value_or(false))),
          judgesReplies_(std::any_of(procedure.limits.begin(), procedure.limits.end(),
                                     [](const Limit& limit) { return !limit.reply.empty(); }))
    {
    }

    int Execute()
    {
        for (const auto& warning : procedure_.warnings)
            PrintShown(stderr, warning);
        // Before the store: it outlives the store's last call of it.
        std::unique_ptr<RunForwarder> forwarder;
        std::unique_ptr<ResultsStore> store;
        try
        {
            store = std::make_unique<ResultsStore>(
                options_.resultsRoot, procedure_.name, procedure_.file,
                RunInfoFor(options_, procedure_, catalogue_), procedure_.limits);
        }
        catch (const std::exception& e)
        {
            PrintShown(stderr, std::string("varnock-run: ") + e.what());
            return kRunSetupError;
        }
        auto& results = *store;
        console_.SetLogSink([&results](const std::string& line) { results.AppendConsole(line); });
        if (const auto failed = RecordSetup(results.RunFolder(), procedure_, catalogue_);
            !failed.empty())
            console_.Message(Console::Level::Warning, "runtime", failed);
        if (!options_.resultsServer.empty())
        {
            forwarder = std::make_unique<RunForwarder>(
                results.DatabasePath(), results.RunId(), options_.resultsServer,
                [this](const std::string& line)
                { console_.Message(Console::Level::Warning, "results", line); });
            results.OnCommitted([raw = forwarder.get()] { raw->Committed(); });
        }
        abortState.console = &console_;
        console_.Message(Console::Level::Info, "runtime",
                         "procedure " + procedure_.name + ", results in " +
                             results.RunFolder().string());
        Verdict outcome = Verdict::None;
        bool setupFailed = false;
        std::string summary;
        try
        {
            outcome = RunSteps(results, summary);
        }
        catch (const std::exception& e)
        {
            console_.Message(Console::Level::Error, "runtime", e.what());
            summary = e.what();
            setupFailed = !stepsBegun_;
            outcome = Aborted() ? Verdict::Aborted : Verdict::Error;
        }
        abortState.console = nullptr;
        console_.EndProgress();
        auto verdict = outcome;
        int status = setupFailed ? kRunSetupError : StatusOf(outcome);
        try
        {
            verdict = results.Conclude(outcome);
        }
        catch (const std::exception& e)
        {
            console_.Message(Console::Level::Error, "runtime", e.what());
            verdict = Worst(results.RunVerdict(), Verdict::Error);
        }
        if (!setupFailed)
            status = StatusOf(verdict);
        try
        {
            results.Finish(status, summary, verdict);
        }
        catch (const std::exception& e)
        {
            // What was committed before is kept; only the run row stays open.
            console_.Message(Console::Level::Error, "runtime",
                             std::string("the run row could not be closed: ") + e.what());
        }
        if (forwarder)
            forwarder->Finish();
        PrintSummary(console_, results, verdict, summary);
        console_.SetLogSink(nullptr);
        try
        {
            WriteReport(results.DatabasePath(), results.RunId(), results.RunFolder());
        }
        catch (const std::exception& e)
        {
            PrintShown(stderr, std::string("varnock-run: report.html not written: ") + e.what());
        }
        std::printf("results: %s\ndatabase: %s\n", results.RunFolder().c_str(),
                    results.DatabasePath().c_str());
        std::fflush(stdout);
        return status;
    }

private:
    // From the simulator's start to the host's stop. The plan makes each step
    // as it comes: memory does not grow with the loops.
    Verdict RunSteps(ResultsStore& results, std::string& summary)
    {
        Stage stage(console_, results, procedure_, catalogue_);
        StartStage(stage, results);
        StepTally tally;
        tally.total = static_cast<int>(procedure_.plan.StepCount());
        procedure_.plan.ForEach([&](const PlannedStep& step)
                                { return RunStep(stage, results, step, tally); });
        const auto verdict = FinishStage(stage, tally, summary);
        if (const auto failed =
                RecordInstruments(results.RunFolder(), stage.services.Instruments());
            !failed.empty())
            console_.Message(Console::Level::Warning, "runtime", failed);
        return verdict;
    }

    // The simulator (when the procedure uses it) and the host with both
    // channels of every instance, up to the host's "ready".
    void StartStage(Stage& stage, ResultsStore& results)
    {
        // Comes before the links are opened, so that the first VISA operation of a block is
        // already traced.
        if (options_.traceIo)
            stage.services.TraceIo(results.RunFolder() / "io");
        if (procedure_.usesSimulator)
        {
            // Starts beside the host; waited for once the host is on its way.
            stage.simulator =
                SimulatorProcess::Launch(options_.programFolder / "analyzer-sim",
                                         procedure_.simulator.value_or(SimulatorSettings{}),
                                         results.RunFolder() / "analyzer-storage", console_);
        }
        // Set before the host starts, so an interrupt during a slow start already reaches the VISA
        // waits.
        abortState.visa = &stage.services.Visa();
        auto hostOptions = HostOptionsFor(OpenLinks(stage));
        stage.host = std::make_unique<Link::SurrogateHost>(std::move(hostOptions));
        abortState.host = stage.host.get();
        if (stage.simulator)
        {
            // The services get the simulator only once it is listening, so that no `sim` resource
            // is directed to one that cannot take a connection yet.
            stage.simulator->WaitListening();
            stage.services.SetSimulator(stage.simulator.get());
        }
        if (!stage.host->WaitReady(30s))
        {
            // Tells a host that ended, whose exit status is worth showing, from one that still
            // runs but is too slow. The extra second gives a host that is just ending the time to
            // do so.
            const auto exit = stage.host->WaitExit(1s);
            throw std::runtime_error(exit
                                         ? "the host ended with status " + std::to_string(*exit) +
                                               " before its blocks were ready (see the lines above)"
                                         : "the host did not get its blocks ready within 30 s");
        }
    }

    // Both channels of every instance exist before the host starts.
    std::vector<Link::HostInstance> OpenLinks(Stage& stage)
    {
        std::vector<Link::HostInstance> instances;
        const auto tag = std::to_string(BlockPlatform::CurrentProcessId());
        for (std::size_t i = 0; i < procedure_.blocks.size(); ++i)
        {
            const auto& block = procedure_.blocks[i];
            const auto base = "run" + tag + "-" + std::to_string(i + 1);
            Link::BlockLinkOptions link;
            link.instance = block.name;
            link.blockChannel = base + "-block";
            link.runtimeChannel = base + "-runtime";
            stage.links[block.name] = std::make_unique<Link::BlockLink>(link, stage.services);
            instances.push_back({block.name, block.label, link.blockChannel, link.runtimeChannel,
                                 static_cast<unsigned>(std::max(block.logLevel, 0)), 1,
                                 block.emulation});
        }
        return instances;
    }

    Link::HostOptions HostOptionsFor(std::vector<Link::HostInstance> instances)
    {
        Link::HostOptions hostOptions;
        hostOptions.hostPath = (options_.programFolder / "VarnockBlockSurrogate").string();
        hostOptions.libraryPath = library_.string();
        hostOptions.instances = std::move(instances);
        // Captures this Run, which is all right because the host belongs to the Stage inside
        // RunSteps and ends before the Run does.
        hostOptions.onLine = [this](Link::HostStream stream, const std::string& line)
        { console_.HostLine(line, stream == Link::HostStream::Error); };
        return hostOptions;
    }

    // Whether the run goes on after this step.
    bool RunStep(Stage& stage, ResultsStore& results, const PlannedStep& step, StepTally& tally)
    {
        ++tally.index;
        // RunCall looks for an abort after its call; this catches one that came between two steps,
        // before another function is started.
        if (Aborted())
            return false;
        // Takes effect for the calls that follow and is not recorded as a step in the results.
        if (const auto* change = std::get_if<PlannedGeneratorChange>(&step))
        {
            stage.services.SetGenerator(change->settings);
            console_.Message(Console::Level::Detail, "runtime", "generator settings changed");
            return true;
        }
        const auto outcome = RunCall(stage, results, std::get<PlannedCall>(step), tally);
        // A step without its record ends the run even if it passed, because the results would no
        // longer tell what was run.
        if (tally.recordFailure || outcome == StepOutcome::Aborted)
            return false;
        // After a failed step the run goes on only if the host is still there, the options say to
        // keep going and no block has asked for an abort. With keepGoing off, the first failure is
        // the last step.
        return outcome == StepOutcome::Passed ||
               !(tally.hostGone || !options_.keepGoing || stage.services.SequencerAbortRequested());
    }

    // Runs one block function and records it; returns the outcome recorded.
    StepOutcome RunCall(Stage& stage, ResultsStore& results, const PlannedCall& call,
                        StepTally& tally)
    {
        const auto description = call.Describe();
        console_.Progress(tally.index + 1, tally.total, NameOf(call, description));
        stage.services.SetCurrentCall(call.instance, call.context);
        const ResultContext context{call.context.repetition, call.context.testStepId,
                                    call.context.loopNumber, call.context.loopValues,
                                    call.instance};
        stepsBegun_ = true;
        results.StepStarted({tally.index + 1, description, call.function,
                             JsonObject(call.parameters), context, call.label});
        std::string reply = "{}";
        std::vector<std::pair<std::string, std::string>> fields;
        auto failure = CallBlock(stage, call, reply, fields, tally.hostGone);
        stage.services.CallEnded(call.instance);
        if (Aborted())
        {
            // The block's own failure text says what the cut-short calls did
            // to it, not why the step ended: it comes after the reason.
            RecordStep(results, StepOutcome::Aborted,
                       failure.empty() ? std::string(kAbortedStep)
                                       : std::string(kAbortedStep) + ": " + failure,
                       reply, tally);
            return StepOutcome::Aborted;
        }
        if (stage.services.SequencerAbortRequested() && failure.empty())
            failure = "the block asked to abort the run";
        if (failure.empty())
        {
            ++tally.passed;
            JudgeStep(stage, results, call, fields);
            RecordStep(results, StepOutcome::Passed, "", reply, tally);
            return StepOutcome::Passed;
        }
        ++tally.failed;
        // The block's text may not say which instrument call let it down.
        if (const auto visa = stage.services.LastVisaFailure(call.instance); !visa.empty())
            failure += " (after the failed VISA call " + visa + ")";
        console_.Message(Console::Level::Error, call.instance,
                         NameOf(call, description) + " failed: " + failure);
        RecordStep(results, StepOutcome::Failed, failure, reply, tally);
        return StepOutcome::Failed;
    }

    // A call as the console and the summary name it.
    std::string NameOf(const PlannedCall& call, const std::string& description) const
    {
        return StepName(description, call.context.testStepId, call.label, call.context.loopNumber,
                        call.context.repetition, procedure_.plan.repetitions > 1);
    }

    // A step that passed is judged on: its reply by the expectations on it,
    // and, under block-errors: fail, by the errors the block logged meanwhile.
    void JudgeStep(Stage& stage, ResultsStore& results, const PlannedCall& call,
                   const std::vector<std::pair<std::string, std::string>>& fields)
    {
        if (judgesReplies_)
        {
            const auto& rule = *catalogue_.Function(call.function);
            std::vector<std::string> replyIds;
            for (const auto& reply : rule.replies)
                replyIds.push_back(reply.id);
            results.JudgeReply(replyIds, fields);
        }
        const auto error = stage.services.TakeStepError(call.instance);
        if (blockErrorsFail_ && !error.empty())
        {
            console_.Message(Console::Level::Error, call.instance,
                             NameOf(call, call.Describe()) +
                                 " fails: the block logged an error (block-errors: fail)");
            results.FailStep(error);
        }
    }

    // Calls the block function (and CheckBlock after an instance's first
    // Init); returns the failure, "" when it passed, and fills in the reply
    // and its fields.
    std::string CallBlock(Stage& stage, const PlannedCall& call, std::string& reply,
                          std::vector<std::pair<std::string, std::string>>& replyFields,
                          bool& hostGone)
    {
        const auto& rule = *catalogue_.Function(call.function);
        auto& link = *stage.links.at(call.instance);
        Link::ExecuteCall request;
        request.functionId = call.function;
        request.record = BuildRecord(rule.parameters, call.parameters, call.context);
        request.resultTag = call.function + "#" + std::to_string(call.context.testStepId);
        request.replyRoute = catalogue_.InPort();
        try
        {
            const auto result = link.Execute(request);
            if (!result.ok)
                return result.error;
            replyFields = ReplyFields(rule, result);
            const auto& fields = replyFields;
            reply = JsonObject(fields);
            const auto described = DescribeReply(result, fields);
            std::string passed;
            passed.reserve(call.function.size() + described.size() + 9);
            passed += call.function;
            passed += " passed";
            if (!described.empty())
            {
                passed += ": ";
                passed += described;
            }
            console_.Message(Console::Level::Info, call.instance, passed);
            if (call.function == "Init" && !stage.checked[call.instance])
                return CheckAfterInit(stage, call.instance, link);
            return "";
        }
        catch (const std::exception& e)
        {
            hostGone = stage.host->WaitExit(200ms).has_value();
            return hostGone ? "the host ended while " + call.Describe() + " was running (" +
                                  e.what() + ")"
                            : std::string("the link to the block failed: ") + e.what();
        }
    }

    std::string CheckAfterInit(Stage& stage, const std::string& instance, Link::BlockLink& link)
    {
        // Set before the check runs, so a check that fails or throws is not repeated after a later
        // Init.
        stage.checked[instance] = true;
        const auto check = link.Check();
        // ok tells whether the call was answered and passed what the block found, so the reason
        // comes from error in the first case and from message in the second.
        if (!check.ok || !check.passed)
            return "CheckBlock after Init failed: " + (check.ok ? check.message : check.error);
        console_.Message(Console::Level::Info, instance,
                         "CheckBlock passed" + (check.message.empty() ? "" : ": " + check.message));
        return "";
    }

    // A step that cannot be recorded (a full disk, a file size limit) ends
    // the run in order: the host is stopped, the summary printed and the run
    // row closed as far as possible.
    void RecordStep(ResultsStore& results, StepOutcome outcome, const std::string& message,
                    const std::string& reply, StepTally& tally)
    {
        try
        {
            results.StepFinished(outcome, message, reply);
        }
        catch (const std::exception& e)
        {
            // The exception stops here but is remembered, so that RunStep ends the walk and
            // FinishStage can still stop the host properly.
            tally.recordFailure = e.what();
            console_.Message(Console::Level::Error, "runtime", e.what());
        }
    }

    // Catch after an abort, then the host stopped; the summary and the
    // verdict of how the steps ended.
    Verdict FinishStage(Stage& stage, const StepTally& tally, std::string& summary)
    {
        console_.EndProgress();
        // Read once for the whole method, so an interrupt that comes only during Catch or the stop
        // does not turn finished steps into an aborted run.
        const bool aborted = Aborted();
        // The aborted waits have failed; Catch may talk to the instrument again.
        stage.services.Visa().ClearAbort();
        // Only an abort leads to Catch; a run that ended at a failed step goes straight to the
        // stop.
        if (aborted && !tally.hostGone)
            for (const auto& [name, link] : stage.links)
            {
                const auto caught = link->Catch();
                console_.Message(caught.ok ? Console::Level::Info : Console::Level::Warning, name,
                                 caught.ok ? "Catch done" : "Catch failed: " + caught.error);
            }
        if (!tally.hostGone)
        {
            // The host's blocks make their last calls as they close.
            for (const auto& [name, link] : stage.links)
                link->ServeInBackground();
            // Blocks this thread for up to 15 s. Without the links serving in the background, a
            // block that calls the runtime as it closes would get no answer in that time.
            const int exit = stage.host->Stop(15s);
            // An unexpected exit status gives only a warning and does not change the verdict,
            // since the steps are over.
            if (exit != Link::kHostStopped)
                console_.Message(Console::Level::Warning, "runtime",
                                 "the host ended with status " + std::to_string(exit));
        }
        // Three passed steps, one failed and an interrupt give "3 step(s) passed, 1 failed, run
        // aborted".
        summary = std::to_string(tally.passed) + " step(s) passed, " +
                  std::to_string(tally.failed) + " failed" + (aborted ? ", run aborted" : "") +
                  (tally.recordFailure ? ", run stopped: " + *tally.recordFailure : "");
        // An abort outranks a step that could not be recorded. Failed steps do not show in this
        // verdict: None leaves the judgement to what the results store has on record.
        if (aborted)
            return Verdict::Aborted;
        return tally.recordFailure ? Verdict::Error : Verdict::None;
    }

    const RunOptions& options_;
    const Procedure& procedure_;
    const BlockCatalogue& catalogue_;
    std::filesystem::path library_;
    Console console_;
    bool blockErrorsFail_ = false;
    bool judgesReplies_ = false; // a limit expects something of a reply field
    bool stepsBegun_ = false;
};

} // namespace

// The program's own folder comes first, followed by those from the options in the order given.
std::vector<std::filesystem::path> LibraryFolders(const RunOptions& options)
{
    std::vector<std::filesystem::path> folders{options.programFolder};
    folders.insert(folders.end(), options.libraryFolders.begin(), options.libraryFolders.end());
    return folders;
}

Procedure LoadProcedureOf(const RunOptions& options, BlockLibraries& libraries)
{
    std::vector<Override> overrides;
    for (const auto& text : options.overrides)
        overrides.push_back(Override::Parse(text));
    return LoadProcedure(
        options.procedure,
        [&libraries](const std::string& type) -> const BlockCatalogue&
        { return libraries.Catalogue(type); },
        overrides, options.repeat, options.limits);
}

int RunProcedure(const RunOptions& options)
{
    BlockLibraries libraries(LibraryFolders(options));
    Procedure procedure;
    try
    {
        procedure = LoadProcedureOf(options, libraries);
        BuildPaths(procedure); // a bad path file stops the run before it starts
    }
    catch (const ProcedureError& e)
    {
        for (const auto& message : e.Messages())
            PrintShown(stderr, message);
        return kRunSetupError;
    }
    catch (const std::exception& e)
    {
        PrintShown(stderr, options.procedure.string() + ": " + e.what());
        return kRunSetupError;
    }
    for (const auto& warning : options.checkOnly ? procedure.warnings : std::vector<std::string>())
        PrintShown(stderr, warning);
    if (options.checkOnly)
    {
        PrintShown(stdout, options.procedure.string() + ": " +
                               std::to_string(procedure.plan.StepCount()) +
                               " step(s), all parameters valid");
        return kRunPassed;
    }
    // The check has made sure that every block is of this one type.
    const auto& type = procedure.blocks.front().type;
    static bool watching = false;
    if (!watching)
    {
        Platform::WatchInterrupts(OnInterrupt);
        Platform::IgnoreFileSizeSignal();
        watching = true;
    }
    abortState.interrupts = 0;
    return Run(options, procedure, libraries.Catalogue(type), libraries.Find(type)).Execute();
}

} // namespace Tollmark::Varnock::Runtime
