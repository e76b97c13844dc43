// A run's steps from its journal into the database, batch by batch, on a
// thread of their own.
#include "runtime/results/StepCommitter.h"

#include "runtime/results/Database.h"
#include "runtime/results/StepJournal.h"

#include <cstdio>
#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{

StepCommitter::StepCommitter(Database& db, std::int64_t runId, std::unique_ptr<StepJournal> journal,
                             const Batching& batching)
    : db_(db), runId_(runId), batching_(batching), journal_(std::move(journal)),
      journalFile_(journal_->File())
{
    committedBytes_ = bytesTaken_ = journal_->Bytes();
    thread_ = std::thread([this] { Loop(); });
}

StepCommitter::~StepCommitter()
{
    Stop();
}

void StepCommitter::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    batchDue_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void StepCommitter::OnCommitted(std::function<void()> listener)
{
    std::lock_guard lock(mutex_);
    onCommitted_ = std::move(listener);
}

const std::filesystem::path& StepCommitter::JournalFile() const
{
    return journalFile_;
}

std::string StepCommitter::Error() const
{
    std::lock_guard lock(mutex_);
    return commitError_;
}

bool StepCommitter::BatchFullLocked() const
{
    return static_cast<std::size_t>(stepsRecorded_ - stepsTaken_) >= batching_.steps ||
           (journal_ && journal_->Bytes() - bytesTaken_ >= batching_.bytes);
}

void StepCommitter::Record(const StepRows& rows)
{
    std::lock_guard lock(mutex_);
    if (!journal_)
        throw std::logic_error("a step recorded after the run was finished");
    journal_->Append(stepsRecorded_ + 1, rows);
    const bool first = stepsRecorded_ == stepsTaken_;
    ++stepsRecorded_;
    if (first)
        pendingSince_ = std::chrono::steady_clock::now();
    if (first || BatchFullLocked())
        batchDue_.notify_one();
}

void StepCommitter::Loop()
{
    std::unique_lock lock(mutex_);
    for (;;)
    {
        batchDue_.wait(
            lock,
            [this] { return stopping_ || (stepsRecorded_ > stepsTaken_ && commitError_.empty()); });
        if (stopping_)
            return;
        // A long step does not hold back the ones before it.
        batchDue_.wait_until(lock, pendingSince_ + batching_.delay,
                             [this] { return stopping_ || BatchFullLocked(); });
        if (stopping_)
            return;
        lock.unlock();
        try
        {
            std::lock_guard db(dbMutex_);
            CommitPending();
        }
        catch (const std::exception&)
        {
            // Kept in commitError_: the next step or the end of the run reports it.
        }
        lock.lock();
    }
}

void StepCommitter::CommitNow()
{
    std::lock_guard db(dbMutex_);
    CommitPending();
}

void StepCommitter::WriteAfterSteps(const std::function<void()>& write)
{
    std::lock_guard db(dbMutex_);
    CommitPending();
    InTransaction(db_, write);
}

void StepCommitter::WriteBesideSteps(const std::function<void()>& write)
{
    std::lock_guard db(dbMutex_);
    InTransaction(db_, write);
}

void StepCommitter::RemoveJournal()
{
    std::lock_guard db(dbMutex_); // no batch is reading it
    std::lock_guard lock(mutex_);
    if (journal_)
        journal_->Remove();
    journal_.reset();
}

void StepCommitter::CommitPending()
{
    std::size_t from = 0, to = 0;
    std::int64_t steps = 0;
    {
        std::lock_guard lock(mutex_);
        steps = stepsRecorded_ - stepsCommitted_;
        if (steps == 0 || !journal_)
            return;
        from = committedBytes_;
        to = journal_->Bytes();
        stepsTaken_ = stepsRecorded_;
        bytesTaken_ = to;
    }
    // The records up to `to` are whole and stay as they are while later
    // steps are appended (only this thread starts the journal again).
    try
    {
        InTransaction(db_,
                      [&]
                      {
                          journal_->ReadSteps(from, to,
                                              [this](const StepRows& rows)
                                              { InsertStepRows(db_, runId_, rows); });
                      });
    }
    catch (const std::exception& e)
    {
        // Still in the journal: the next try takes them from there again.
        {
            std::lock_guard lock(mutex_);
            stepsTaken_ = stepsCommitted_;
            bytesTaken_ = committedBytes_;
            commitError_ = e.what();
        }
        if (dynamic_cast<const DatabaseError*>(&e))
            throw;
        throw DatabaseError(e.what());
    }
    std::lock_guard lock(mutex_);
    stepsCommitted_ += steps;
    committedBytes_ = to;
    commitError_.clear();
    if (onCommitted_)
        onCommitted_();
    if (journal_->Bytes() >= batching_.journalRestart)
        try
        {
            committedBytes_ = bytesTaken_ = journal_->Restart(committedBytes_);
        }
        catch (const std::exception& e)
        {
            // The journal as it was stays whole; it only grows on.
            std::fprintf(stderr, "results: the step journal was not started again: %s\n", e.what());
        }
}

} // namespace Tollmark::Varnock::Runtime
