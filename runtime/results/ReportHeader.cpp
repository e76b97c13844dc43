// The head of the run report: the run's facts and verdict, the software and
// procedure it ran with, the instruments as their blocks identified them,
// and the generator settings, path tables and limits in force.
#include "runtime/results/ReportParts.h"

#include "runtime/results/Verdict.h"

namespace Tollmark::Varnock::Runtime::ReportParts
{
namespace
{

// Title, id, headings, cells and the empty note are all escaped in here, so callers pass plain
// text; markup in a cell would show as text. Without rows the note stands in place of the table,
// headings included, and the div is closed on both ways out.
void Table(HtmlOut& html, const std::string& title, const std::string& id,
           const std::vector<std::string>& headings,
           const std::vector<std::vector<std::string>>& rows, const std::string& empty)
{
    html +=
        "<div class=\"header-table\" data-section=\"" + E(id) + "\"><h3>" + E(title) + "</h3>\n";
    if (rows.empty())
    {
        html += "<p class=\"note\">" + E(empty) + "</p></div>\n";
        return;
    }
    std::string head = "<table><tr>";
    for (const auto& heading : headings)
        head += "<th>" + E(heading) + "</th>";
    html += head + "</tr>\n";
    for (const auto& row : rows)
    {
        std::vector<std::string> cells;
        for (const auto& cell : row)
            cells.push_back(E(cell));
        Row(html, cells);
    }
    html += "</table></div>\n";
}

// Joins the conditions a limit sets: block "B", step 3 and Frequency=1920 give "block B, test step
// 3, Frequency=1920". The text is plain and is escaped by Table.
std::string WhereText(const Limit& limit)
{
    std::string text;
    if (!limit.block.empty())
        text += "block " + limit.block;
    // A step name wins over the number. The number is dereferenced only when the name is empty,
    // and then the condition has established that it is set.
    if (!limit.stepName.empty() || limit.step)
        text += std::string(text.empty() ? "" : ", ") + "test step " +
                (limit.stepName.empty() ? std::to_string(*limit.step) : limit.stepName);
    for (const auto& [variable, value] : limit.where)
        text += (text.empty() ? "" : ", ") + variable + "=" + value;
    return text.empty() ? "everywhere" : text;
}

} // namespace

void RenderHeader(HtmlOut& html, const ArchivedRun& run, const RunSetup& setup)
{
    html += "<h1>" + E(run.procedure) + " " + VerdictBadge(run.verdict) + "</h1>\n";
    html += "<table class=\"facts\">\n";
    // Values are kept as plain text and escaped in the loop below. A missing duration or exit
    // status becomes an empty cell, so the row stays.
    const std::vector<std::pair<std::string, std::string>> facts = {
        {"Procedure", run.procedure},
        {"File", run.file},
        {"Procedure SHA-256", run.procedureSha256},
        {"DUT", run.dut},
        {"Lot", run.lot},
        {"Station", run.station},
        {"Operator", run.operatorName},
        {"Started", run.started},
        {"Finished", run.finished.empty() ? "(not finished)" : run.finished},
        {"Duration", Seconds(SecondsBetween(run.started, run.finished))},
        {"Exit status", run.exitStatus ? std::to_string(*run.exitStatus) : ""},
        {"Summary", run.summary},
        {"Software", run.versions},
        {"Folder", run.folder},
    };
    // The name arrives as a finished <th> cell, which RowHtml leaves alone; the value does not
    // start with <td or <th, so it is wrapped in a <td> there.
    for (const auto& [name, value] : facts)
        Row(html, {"<th>" + E(name) + "</th>",
                   name == "Procedure SHA-256" ? "<code>" + E(value) + "</code>" : E(value)});
    // The verdict is not among the facts because its badge is markup, which the loop above would
    // escape.
    Row(html, {"<th>Verdict</th>", VerdictBadge(run.verdict)});
    html += "</table>\n<div class=\"header-tables\">\n";

    std::vector<std::vector<std::string>> rows;
    for (const auto& i : setup.instruments)
        rows.push_back({i.block, i.resource, i.identity, i.options});
    Table(html, "Instruments", "instruments",
          {"block", "resource", "identity (*IDN?)", "options (*OPT?)"}, rows,
          "No instrument answered *IDN? (emulation, or a run of an earlier version).");

    // One vector serves all four tables, so it has to be emptied before each next one or the rows
    // of the last table would show up again.
    rows.clear();
    for (const auto& g : setup.generator)
        rows.push_back({g.id, g.value, g.source});
    // What generator steps changed follows the declared settings in the same three columns, with
    // the origin in the first and the settings text in the second.
    for (const auto& c : setup.generatorChanges)
        rows.push_back({"from " + c.origin, c.settings, "generator step"});
    // With setup.found false, an empty list says nothing about the run, so the note reads "Not
    // recorded." and does not claim that there were no settings. Paths and limits do the same.
    Table(html, "Generator settings", "generator", {"setting", "value", "from"}, rows,
          setup.found ? "The block declares no generator settings." : "Not recorded.");

    rows.clear();
    for (const auto& p : setup.paths)
        rows.push_back({p.name, p.kind, p.source, p.range});
    Table(html, "Path tables", "paths", {"path", "kind", "loss", "range"}, rows,
          setup.found ? "The procedure names no paths." : "Not recorded.");

    rows.clear();
    for (const auto& l : setup.limits)
        rows.push_back({(l.reply.empty() ? "" : "reply ") + l.Subject(), DescribeLimit(l),
                        WhereText(l), l.origin});
    Table(html, "Limits", "limits", {"result", "expects", "applies to", "from"}, rows,
          setup.found ? "The procedure has no limits." : "Not recorded.");
    html += "</div>\n";
}

} // namespace Tollmark::Varnock::Runtime::ReportParts
