// The one table of the columns both readers of runs select.
#include "runtime/results/ArchiveColumns.h"

namespace Tollmark::Varnock::Runtime
{

// Ties the SQL expressions of a SELECT list to the members that receive them, one vector for each
// kind of archived row. SelectList writes the expressions in vector order and FillRow reads the
// cells by the same index, so a row must be filled from the vector that built its query. A null
// second entry means the server uses the station's expression, and the member's type picks the
// cell accessor. The vectors are filled during static initialization, so static initializers
// elsewhere must not read them.
const std::vector<ArchiveColumn<ArchivedRun>> kRunColumns = {
    {"id", nullptr, false, &ArchivedRun::id},
    {"procedure", nullptr, false, &ArchivedRun::procedure},
    {"file", nullptr, false, &ArchivedRun::file},
    // The server knows the folder relative to the station's results folder.
    {"folder", "run_folder", false, &ArchivedRun::folder},
    {"started", nullptr, true, &ArchivedRun::started},
    {"finished", nullptr, true, &ArchivedRun::finished},
    {"exit_status", nullptr, false, &ArchivedRun::exitStatus},
    {"summary", nullptr, false, &ArchivedRun::summary},
    {"verdict", nullptr, false, &ArchivedRun::verdict},
    {"station", nullptr, false, &ArchivedRun::station},
    {"operator", nullptr, false, &ArchivedRun::operatorName},
    {"dut", nullptr, false, &ArchivedRun::dut},
    {"loop_units", nullptr, false, &ArchivedRun::loopUnits},
    {"run_uuid", nullptr, false, &ArchivedRun::runUuid},
    {"lot", nullptr, false, &ArchivedRun::lot},
    {"versions", nullptr, false, &ArchivedRun::versions},
    {"procedure_sha256", nullptr, false, &ArchivedRun::procedureSha256},
};

// The expressions need a query that names the steps table s. None differs for the server, but the
// two stamps are still wrapped in to_char there, and a step with no finish time reads back as an
// empty text.
const std::vector<ArchiveColumn<ArchivedStep>> kStepColumns = {
    {"s.id", nullptr, false, &ArchivedStep::id},
    {"s.step_index", nullptr, false, &ArchivedStep::index},
    {"s.description", nullptr, false, &ArchivedStep::description},
    {"s.function", nullptr, false, &ArchivedStep::function},
    {"s.repetition", nullptr, false, &ArchivedStep::repetition},
    {"s.test_step_id", nullptr, false, &ArchivedStep::testStepId},
    {"s.loop_number", nullptr, false, &ArchivedStep::loopNumber},
    {"s.loop_values", nullptr, false, &ArchivedStep::loopValues},
    {"s.block", nullptr, false, &ArchivedStep::block},
    {"s.started", nullptr, true, &ArchivedStep::started},
    {"s.finished", nullptr, true, &ArchivedStep::finished},
    {"s.outcome", nullptr, false, &ArchivedStep::outcome},
    {"s.message", nullptr, false, &ArchivedStep::message},
    {"s.parameters", nullptr, false, &ArchivedStep::parameters},
    {"s.reply", nullptr, false, &ArchivedStep::reply},
    {"s.verdict", nullptr, false, &ArchivedStep::verdict},
    {"s.label", nullptr, false, &ArchivedStep::label},
};

// The query must supply both r and its step s. Where no step matches, the s columns are NULL,
// which is why the server's step id needs the COALESCE. The CASE hands over the step's reply only
// on rows of kind 'reply' and gives NULL on others; being an expression without a name does no
// harm, since cells are read by position.
const std::vector<ArchiveColumn<ArchivedResult>> kResultColumns = {
    {"r.id", nullptr, false, &ArchivedResult::id},
    // The server keys a result by its step's ordinal; a result of no step has 0.
    {"r.step_id", "COALESCE(s.id, 0)", false, &ArchivedResult::stepId},
    {"r.time", nullptr, true, &ArchivedResult::time},
    {"r.repetition", nullptr, false, &ArchivedResult::repetition},
    {"r.test_step_id", nullptr, false, &ArchivedResult::testStepId},
    {"r.loop_number", nullptr, false, &ArchivedResult::loopNumber},
    {"r.loop_values", nullptr, false, &ArchivedResult::loopValues},
    {"r.block", nullptr, false, &ArchivedResult::block},
    {"r.result_tag", nullptr, false, &ArchivedResult::resultTag},
    {"r.kind", nullptr, false, &ArchivedResult::kind},
    {"r.name", nullptr, false, &ArchivedResult::name},
    {"r.unit", nullptr, false, &ArchivedResult::unit},
    {"r.value", nullptr, false, &ArchivedResult::value},
    {"r.number", nullptr, false, &ArchivedResult::number},
    {"r.low_limit", nullptr, false, &ArchivedResult::low},
    {"r.high_limit", nullptr, false, &ArchivedResult::high},
    {"r.verdict", nullptr, false, &ArchivedResult::verdict},
    {"r.reason", nullptr, false, &ArchivedResult::reason},
    {"s.step_index", nullptr, false, &ArchivedResult::stepIndex},
    {"s.description", nullptr, false, &ArchivedResult::stepDescription},
    {"s.label", nullptr, false, &ArchivedResult::stepLabel},
    {"CASE WHEN r.kind = 'reply' THEN s.reply END", nullptr, false, &ArchivedResult::stepReply},
};

// Needs t and its step s in the query, as the results do. For the server the list starts "t.id,
// COALESCE(s.id, 0), COALESCE(to_char(t.time", and cell 2 then fills time.
const std::vector<ArchiveColumn<ArchivedTrace>> kTraceColumns = {
    {"t.id", nullptr, false, &ArchivedTrace::id},
    {"t.step_id", "COALESCE(s.id, 0)", false, &ArchivedTrace::stepId},
    {"t.time", nullptr, true, &ArchivedTrace::time},
    {"t.name", nullptr, false, &ArchivedTrace::name},
    {"t.file", nullptr, false, &ArchivedTrace::file},
    {"t.content", nullptr, false, &ArchivedTrace::content},
};

} // namespace Tollmark::Varnock::Runtime
