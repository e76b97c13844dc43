// report --db-server: a run of the results server copied into a temporary
// station database and rendered by the station's own report.
#include "runtime/forward/ServerReport.h"

#include "runtime/forward/ServerArchive.h"
#include "runtime/results/Database.h"
#include "runtime/results/Report.h"
#include "runtime/results/Schema.h"
#include "runtime/results/Verdict.h"

namespace Tollmark::Varnock::Runtime
{
namespace
{

// The copy goes where the report goes, and whatever happens it goes again.
class TemporaryFolder
{
public:
    // The folder is a new one inside the parent, named with a value from NewRunUuid, so that
    // reports written to the same place at the same time do not share a database file.
    explicit TemporaryFolder(const std::filesystem::path& parent)
        : path_(parent / (".report-" + NewRunUuid()))
    {
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        // The error_code form reports a failed removal through `ignored`; an exception leaving a
        // destructor would end the program, also while another error is on its way out.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copied object would remove the same folder a second time, possibly while the other is
    // still using it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

// Copies the run row, its steps, results and traces under the server's ids, closes the copy and
// lets WriteReport read it. If anything throws on the way, unwinding still removes the temporary
// folder, though `folder` itself stays.
void WriteServerReport(const std::string& url, std::int64_t runId,
                       const std::filesystem::path& folder)
{
    ServerArchive archive(url);
    // Asked for before anything is created on disk, so an unknown id leaves no folder behind.
    const auto run = archive.Run(runId);
    if (!run)
        throw std::runtime_error("the results server has no run " + std::to_string(runId));
    std::filesystem::create_directories(folder);
    // Must outlive the WriteReport call at the end, which reads the database inside it; the folder
    // goes when this function returns or throws.
    TemporaryFolder copy(folder);
    {
        // The enclosing block closes this database before the report opens the same file and
        // before the folder is removed.
        Database db(copy.Path() / "varnock.sqlite", Database::Mode::ReadWrite);
        PrepareSchema(db);
        // One transaction around the inserts spares SQLite a commit for each row, which matters
        // for a run with many steps.
        InTransaction(
            db,
            [&]
            {
                // Values are bound by position, so the Bind calls here and below must follow the
                // column list exactly. A new column needs its name, its question mark and its Bind
                // at the same place in all three.
                auto& insertRun = db.Prepare(
                    "INSERT INTO runs(id, procedure, file, folder, started, finished, exit_status, "
                    "summary, verdict, station, operator, dut, loop_units, run_uuid, lot, "
                    "run_folder) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
                // Two folders are stored: `folder` is the absolute path the report is written to,
                // while `run_folder`, bound last, is the one the server recorded for the run.
                insertRun.Bind(run->id)
                    .Bind(run->procedure)
                    .Bind(run->file)
                    .Bind(std::filesystem::absolute(folder).string())
                    .Bind(run->started)
                    .Bind(run->finished);
                // The exit status may be missing. It still needs a bind of its own, as NULL, or
                // each later value would land one column too early.
                if (run->exitStatus)
                    insertRun.Bind(*run->exitStatus);
                else
                    insertRun.BindNull();
                insertRun.Bind(run->summary)
                    .Bind(run->verdict)
                    .Bind(run->station)
                    .Bind(run->operatorName)
                    .Bind(run->dut)
                    .Bind(run->loopUnits)
                    .Bind(run->runUuid)
                    .Bind(run->lot)
                    .Bind(run->folder)
                    .Run();
                // Prepared once and then bound and run for each step. The server's step id is kept
                // as the local id, because the results and traces below refer to their step by it.
                auto& insertStep = db.Prepare(
                    "INSERT INTO steps(id, run_id, step_index, description, function, repetition, "
                    "test_step_id, loop_number, loop_values, block, started, finished, outcome, "
                    "message, parameters, reply, verdict) "
                    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
                // Steps returns its vector by value; the range-for keeps that temporary alive for
                // the whole loop.
                for (const auto& s : archive.Steps(runId))
                    insertStep.Bind(s.id)
                        .Bind(run->id)
                        .Bind(s.index)
                        .Bind(s.description)
                        .Bind(s.function)
                        .Bind(s.repetition)
                        .Bind(s.testStepId)
                        .Bind(s.loopNumber)
                        .Bind(s.loopValues)
                        .Bind(s.block)
                        .Bind(s.started)
                        .Bind(s.finished)
                        .Bind(s.outcome)
                        .Bind(s.message)
                        .Bind(s.parameters)
                        .Bind(s.reply)
                        .Bind(s.verdict)
                        .Run();
                // No id is given, so SQLite assigns one; the link to the step is step_id, which
                // matches the ids inserted above.
                auto& insertResult = db.Prepare(
                    "INSERT INTO results(run_id, step_id, time, repetition, test_step_id, "
                    "loop_number, loop_values, block, result_tag, kind, name, unit, value, number, "
                    "low_limit, high_limit, verdict, reason) "
                    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
                for (const auto& r : archive.Results(runId))
                    insertResult.Bind(run->id)
                        .Bind(r.stepId)
                        .Bind(r.time)
                        .Bind(r.repetition)
                        .Bind(r.testStepId)
                        .Bind(r.loopNumber)
                        .Bind(r.loopValues)
                        .Bind(r.block)
                        .Bind(r.resultTag)
                        .Bind(r.kind)
                        .Bind(r.name)
                        .Bind(r.unit)
                        .Bind(r.value)
                        .Bind(r.number)
                        .Bind(r.low)
                        .Bind(r.high)
                        .Bind(r.verdict)
                        .Bind(r.reason)
                        .Run();
                auto& insertTrace = db.Prepare("INSERT INTO traces(run_id, step_id, time, name, "
                                               "file, content) VALUES(?,?,?,?,?,?)");
                for (const auto& t : archive.Traces(runId))
                    insertTrace.Bind(run->id)
                        .Bind(t.stepId)
                        .Bind(t.time)
                        .Bind(t.name)
                        .Bind(t.file)
                        .Bind(t.content)
                        .Run();
            });
    }
    // The copy holds the run under the id it has on the server, so the same number finds it here.
    // The report goes to the caller's folder, outside the temporary one, and so survives the
    // cleanup.
    WriteReport(copy.Path() / "varnock.sqlite", run->id, folder);
}

} // namespace Tollmark::Varnock::Runtime
