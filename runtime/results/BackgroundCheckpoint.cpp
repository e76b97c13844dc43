#include "runtime/results/BackgroundCheckpoint.h"

#include <sqlite3.h>

#include <cstdio>

namespace Varnock::Runtime
{
namespace
{

constexpr int kBusyTimeoutMs = 10000;

} // namespace

BackgroundCheckpoint::BackgroundCheckpoint(sqlite3* writer, std::filesystem::path file, int pages)
    : writer_(writer), file_(std::move(file)), pages_(pages)
{
    thread_ = std::thread([this] { Loop(); });
    // Replaces the writer's own automatic checkpoints.
    sqlite3_wal_hook(writer_, &BackgroundCheckpoint::Committed, this);
}

BackgroundCheckpoint::~BackgroundCheckpoint()
{
    sqlite3_wal_hook(writer_, nullptr, nullptr);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

int BackgroundCheckpoint::Committed(void* self, sqlite3*, const char*, int pages)
{
    auto& checkpoint = *static_cast<BackgroundCheckpoint*>(self);
    if (pages < checkpoint.pages_)
        return SQLITE_OK;
    {
        std::lock_guard lock(checkpoint.mutex_);
        if (checkpoint.due_)
            return SQLITE_OK;
        checkpoint.due_ = true;
    }
    checkpoint.wake_.notify_all();
    return SQLITE_OK;
}

void BackgroundCheckpoint::Loop()
{
    sqlite3* db = nullptr;
    std::unique_lock lock(mutex_);
    while (true)
    {
        wake_.wait(lock, [this] { return due_ || stopping_; });
        if (stopping_)
            break;
        lock.unlock();
        if (!db)
        {
            if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK)
            {
                std::fprintf(stderr, "results: cannot open %s for a checkpoint: %s\n",
                             file_.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
                sqlite3_close(db);
                db = nullptr;
            }
            else
                sqlite3_busy_timeout(db, kBusyTimeoutMs);
        }
        if (db)
        {
            const int status =
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            // Busy: another connection is checkpointing; the next full log tries again.
            if (status != SQLITE_OK && status != SQLITE_BUSY)
                std::fprintf(stderr, "results: checkpoint of %s failed: %s\n", file_.c_str(),
                             sqlite3_errmsg(db));
        }
        lock.lock();
        due_ = false;
    }
    lock.unlock();
    sqlite3_close(db);
}

} // namespace Varnock::Runtime
