// The run report as a whole: its sections in the order an engineer reads
// them, and report.html written into place.
#include "runtime/results/Report.h"

#include "runtime/results/ReportParts.h"
#include "runtime/results/RunFile.h"

#include "toolkit/platform/ExclusiveFile.h"

namespace Tollmark::Varnock::Runtime
{

void RenderReport(RunArchive& archive, std::int64_t runId,
                  const std::function<void(std::string_view)>& write, const ReportOptions& options)
{
    using namespace ReportParts;
    const auto run = archive.Run(runId);
    if (!run)
        throw std::runtime_error("no run " + std::to_string(runId) + " in the results database");
    const auto setup = ReadRunSetup(options.runFolder.empty() ? std::filesystem::path(run->folder)
                                                              : options.runFolder);
    HtmlOut html(write);
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
            E(run->procedure) + " — run report</title><style>" + kStyle + "</style></head><body>\n";
    // One pass over the results and one over the steps feed every table.
    LimitSummary summary(setup);
    FlaggedList flagged;
    RunTables tables;
    archive.EachResult(runId, RunArchive::ResultOrder::ById,
                       [&](const ArchivedResult& r)
                       {
                           summary.TakeResult(r);
                           flagged.TakeResult(r);
                           tables.TakeResult(r);
                           return true;
                       });
    bool repeated = false; // steps are named with their repetition only in a repeated run
    archive.EachStep(runId,
                     [&](const ArchivedStep& s)
                     {
                         repeated = repeated || s.repetition > 1;
                         flagged.TakeStep(s);
                         tables.TakeStep(s);
                         return true;
                     });
    RenderHeader(html, *run, setup);
    summary.Render(html);
    flagged.Render(html, repeated);
    PlotBudget budget;
    RenderResultPlots(html, archive, *run, budget, options.plotTimings, repeated);
    budget.NextSection();
    RenderTraces(html, archive, runId, budget);
    tables.RenderResults(html);
    tables.RenderSilentSteps(html, repeated);
    tables.RenderTimings(html);
    html += "</body></html>\n";
    html.Flush();
}

std::string RenderReport(RunArchive& archive, std::int64_t runId, const ReportOptions& options)
{
    std::string html;
    RenderReport(
        archive, runId, [&](std::string_view piece) { html += piece; }, options);
    return html;
}

void WriteReport(const std::filesystem::path& database, std::int64_t runId,
                 const std::filesystem::path& runFolder, ReportOptions options)
{
    namespace Platform = Tollmark::Varnock::Toolkit::Platform;
    RunArchive archive(database);
    const auto file = runFolder / "report.html";
    const auto partial = runFolder / "report.html.part";
    if (options.runFolder.empty())
        options.runFolder = runFolder;
    // What is at the temporary name (left by a writer that was killed, or
    // placed there) goes, a link as a link: the report is written only
    // into a file made here, then renamed over the report in one step.
    if (!Platform::RemoveName(partial))
        throw std::runtime_error("cannot write " + file.string() + ": " + partial.string() +
                                 " cannot be removed");
    RunFile out;
    out.Create(partial);
    try
    {
        RenderReport(
            archive, runId,
            [&](std::string_view piece)
            {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                if (!out)
                    throw std::runtime_error("cannot write " + file.string());
            },
            options);
        out.Close();
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
        std::string error;
        if (!Platform::RenameIntoPlace(partial, file, error))
            throw std::runtime_error("cannot write " + file.string() + ": " + error);
    }
    catch (...)
    {
        out.Close();
        Platform::RemoveName(partial);
        throw;
    }
}

} // namespace Tollmark::Varnock::Runtime
