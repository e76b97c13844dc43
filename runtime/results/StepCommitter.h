// The way of a run's finished steps into the database: each goes to the
// run's journal with one write when it ends, and a thread of its own moves
// them from there into the database in batches.
#pragma once

#include "runtime/results/StepRows.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Tollmark::Varnock::Runtime
{

class Database;
class StepJournal;

// When the journalled steps move into the database: `delay` after the first
// of a batch ended, or at once when `steps` or `bytes` of them wait. Past
// `journalRestart` bytes the journal starts again once its steps are stored.
struct Batching
{
    std::chrono::milliseconds delay{250};
    std::size_t steps = 1000;
    std::size_t bytes = 4 << 20;
    std::size_t journalRestart = 16 << 20;
};

// Moves the steps of run `runId` from its journal into `db`, one short
// transaction a batch, so that other runs and outside readers share the
// database; a step never waits for the database. The steps wait for their
// batch in the journal only: the memory of a run does not follow the
// length of its batches. Thread-safe.
class StepCommitter
{
public:
    StepCommitter(Database& db, std::int64_t runId, std::unique_ptr<StepJournal> journal,
                  const Batching& batching);
    ~StepCommitter(); // the thread ends; what it has not moved stays in the journal
    StepCommitter(const StepCommitter&) = delete;
    StepCommitter& operator=(const StepCommitter&) = delete;

    // Called on the committing thread after each batch reached the database
    // (set before the first step; it must not block).
    void OnCommitted(std::function<void()> listener);
    // The step numbered next in the run, into the journal; wakes the thread
    // when a batch is due. Throws when the journal cannot take it.
    void Record(const StepRows& rows);
    // The failure of the latest batch ("" when it went in).
    std::string Error() const;
    // Moves what is recorded into the database now; throws a DatabaseError
    // (the steps stay in the journal).
    void CommitNow();
    // Runs `write` in a transaction of its own after the steps recorded so far.
    void WriteAfterSteps(const std::function<void()>& write);
    // The same without moving the steps first (the run row closed even when
    // they cannot go in: they stay in the journal).
    void WriteBesideSteps(const std::function<void()>& write);
    // Ends the thread (at the end of the run, before the last CommitNow).
    void Stop();
    const std::filesystem::path& JournalFile() const;
    // Once every step is in the database; a step recorded after it throws.
    void RemoveJournal();

private:
    void Loop();
    bool BatchFullLocked() const;
    // The caller holds dbMutex_.
    void CommitPending();

    Database& db_;
    std::int64_t runId_;
    Batching batching_;
    // Lock order: dbMutex_ before mutex_.
    std::mutex dbMutex_;
    mutable std::mutex mutex_;
    std::unique_ptr<StepJournal> journal_;
    std::filesystem::path journalFile_;
    std::function<void()> onCommitted_;
    std::int64_t stepsRecorded_ = 0;  // the number of the latest step in the journal
    std::int64_t stepsCommitted_ = 0; // of those, in the database
    std::size_t committedBytes_ = 0;  // the journal's bytes before the steps not in the database
    // Where the batch on its way in ends (the committed ones when none is).
    std::int64_t stepsTaken_ = 0;
    std::size_t bytesTaken_ = 0;
    std::chrono::steady_clock::time_point pendingSince_{};
    std::string commitError_;
    bool stopping_ = false;
    std::condition_variable batchDue_;
    std::thread thread_;
};

} // namespace Tollmark::Varnock::Runtime
