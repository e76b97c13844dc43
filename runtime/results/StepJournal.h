// A run's step journal: its file and records, and the taking in of what a
// killed run left in one.
#pragma once

#include "runtime/results/StepRows.h"
#include "toolkit/platform/LockedFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// The journal of one run: every finished step's rows, appended with one
// write() when the step ends, so they survive a kill of the runtime before
// a batch has moved them into the database. It lies beside the database
// (varnock-run-<run id>.journal), is locked by the running process and is
// removed once all its rows are in the database.
//
// A record is a frame of 16 bytes (a marker, the payload's length and
// CRC-32, and a CRC-32 of those 12 bytes; little endian) and the payload;
// the first record names the run, each further one holds one step. A record
// cut short by a kill is the end of the journal. A record whose frame or
// payload does not check is skipped: the reader goes on at the next marker
// whose frame checks, so a damaged record loses only itself.
class StepJournal
{
public:
    static std::filesystem::path FileOf(const std::filesystem::path& resultsRoot,
                                        std::int64_t runId);

    // Creates and locks the run's journal; throws when it cannot.
    StepJournal(const std::filesystem::path& resultsRoot, std::int64_t runId,
                const std::filesystem::path& runFolder);

    const std::filesystem::path& File() const { return file_; }
    std::size_t Bytes() const { return bytes_; }
    // The run's step number `ordinal` (1, 2, ...: the order in which they
    // end), with one write(); throws, leaving the journal as it was, when it fails.
    void Append(std::int64_t ordinal, const StepRows& rows);
    // The steps whose records lie from byte `from` to byte `to`, each in
    // turn to `each`, read back from the file while later steps are
    // appended (by another thread); throws when they do not read back as
    // they were written. However many steps, it takes a small buffer.
    void ReadSteps(std::size_t from, std::size_t to,
                   const std::function<void(const StepRows&)>& each);
    // Replaces the journal by one that holds only the records from byte
    // `keepFrom` on (the steps not in the database yet): the file does not
    // grow with the run. Returns where those records begin in the new file.
    std::size_t Restart(std::size_t keepFrom);
    // Once every row is in the database.
    void Remove();

private:
    std::filesystem::path file_;
    std::int64_t runId_;
    std::filesystem::path runFolder_;
    std::size_t bytes_ = 0; // before locked_: its initialiser sets it
    Tollmark::Varnock::Toolkit::Platform::LockedFile locked_;
    std::string record_;     // reused: a step's record is built in place
    std::string readBuffer_; // ReadSteps' (the committing thread's alone)
};

// One step of a journal with its number in the run.
struct JournalStep
{
    std::int64_t ordinal = 0;
    StepRows rows;
};

// What a journal holds, read back.
struct JournalContent
{
    std::int64_t runId = 0;
    std::string runFolder;
    std::vector<JournalStep> steps; // the good ones, in the journal's order
    bool headed = false;            // its header record was read (runId, runFolder)
    bool tornTail = false;          // it ends in a record cut short (by a kill)
    bool damaged = false;           // records were skipped (or there is no header)
    std::size_t skippedRecords = 0; // places where a record did not check
    std::size_t skippedBytes = 0;   // the bytes passed over there
};
JournalContent ReadJournal(const std::string& bytes);

// Moves into `db` the rows of every journal beside it whose run has ended
// without doing so (a killed runtime: the journal's lock is free), each
// step once however often this runs, also after a crash in the middle of
// it (a step counts as stored when the run has as many steps in the
// database as its number; in a damaged journal, when the run has a step of
// the same index, start, repetition and loop); then removes the journal. A
// damaged journal gives its good records and is then kept, renamed
// `.damaged`, with one warning line that counts what was skipped; one
// without a good header is taken for the run its name gives when that run
// never finished. Journals of live runs are left alone.
// Problems are told on standard error, never thrown: reading goes on
// without those rows.
void RecoverJournals(Database& db);

// The journals beside `database` whose run ended without moving all their
// steps in (what RecoverJournals would take in), found without writing:
// for a reader to say that steps are missing. One whose lock cannot be
// tried (no access) counts as such.
std::vector<std::filesystem::path> EndedJournals(const std::filesystem::path& database);

} // namespace Tollmark::Varnock::Runtime
