// Taking in the steps a killed run left in its journal: each step once,
// also after a crash in the middle; a damaged journal gives its good records
// and is kept. And, for readers, which journals hold steps still to take in.
#include "runtime/results/JournalRecords.h"
#include "runtime/results/StepJournal.h"

#include <cstdio>

namespace Tollmark::Varnock::Runtime
{
namespace
{

namespace Platform = Tollmark::Varnock::Toolkit::Platform;
using namespace JournalRecords;

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void Warn(const std::string& text)
{
    std::fprintf(stderr, "varnock-run: %s\n", text.c_str());
}

// The run a journal's name gives (varnock-run-<id>.journal); 0 when none.
std::int64_t RunOfName(const std::filesystem::path& file)
{
    const auto name = file.filename().string();
    const auto digits =
        name.substr(std::string(kPrefix).size(),
                    name.size() - std::string(kPrefix).size() - std::string(kSuffix).size());
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(digits);
}

// Whether the run already holds a step like this one (a damaged journal's
// steps are not numbered without gaps, so their count tells nothing).
bool HoldsStep(Database& db, std::int64_t runId, const StepRow& step)
{
    auto& query = db.Prepare("SELECT count(*) FROM steps WHERE run_id = ? AND step_index = ? AND "
                             "started = ? AND repetition = ? AND loop_number = ? AND "
                             "test_step_id = ?");
    query.Bind(runId)
        .Bind(step.index)
        .Bind(step.started)
        .Bind(step.repetition)
        .Bind(step.loopNumber)
        .Bind(step.testStepId);
    std::int64_t found = 0;
    while (query.Step())
        found = query.Int(0);
    return found > 0;
}

// Replays one journal whose owner is gone. Batches move the run's steps
// into the database in the order of their numbers, so the run's count of
// steps there says which of the journal's steps are stored already.
void Replay(Database& db, const std::filesystem::path& file, Platform::LockedFile& locked)
{
    auto content = ReadJournal(locked.ReadAll());
    // A journal whose header did not survive: the run its name gives, if
    // that run never finished (its journal is then this one).
    const bool headerless = !content.headed;
    if (headerless)
        content.runId = RunOfName(file);
    std::size_t added = 0;
    bool foreign = false;
    bool gap = false;
    InTransaction(db,
                  [&]
                  {
                      auto& run = db.Prepare("SELECT folder, finished FROM runs WHERE id = ?");
                      run.Bind(content.runId);
                      std::string folder, finished;
                      bool found = false;
                      while (run.Step())
                          folder = run.Text(0), finished = run.Text(1), found = true;
                      if (!found || (headerless ? !finished.empty() || content.steps.empty()
                                                : folder != content.runFolder))
                      {
                          foreign = true;
                          return;
                      }
                      if (headerless)
                          content.runFolder = folder;
                      auto& count = db.Prepare("SELECT count(*) FROM steps WHERE run_id = ?");
                      count.Bind(content.runId);
                      std::int64_t stored = 0;
                      while (count.Step())
                          stored = count.Int(0);
                      for (const auto& step : content.steps)
                          if (content.damaged)
                          {
                              if (!HoldsStep(db, content.runId, step.rows.step))
                              {
                                  InsertStepRows(db, content.runId, step.rows);
                                  ++added;
                              }
                          }
                          else if (step.ordinal == stored + 1)
                          {
                              InsertStepRows(db, content.runId, step.rows);
                              ++stored;
                              ++added;
                          }
                          else if (step.ordinal > stored)
                              gap = true;
                  });
    if (foreign && !content.damaged && content.steps.empty())
    {
        std::filesystem::remove(file); // a run killed before its row was committed
        return;
    }
    if (foreign)
    {
        Warn("the step journal " + file.string() +
             (headerless ? " has lost its header, and run " + std::to_string(content.runId) +
                               " of its name is not an unfinished run of this database"
                         : " names run " + std::to_string(content.runId) + " in " +
                               content.runFolder + ", which this database does not hold") +
             "; it is left as it is");
        return;
    }
    const auto taken = "run " + std::to_string(content.runId) + " ended without storing " +
                       std::to_string(added) + " finished step(s) in the database; they were " +
                       "taken from its journal " + file.string();
    if (content.damaged || gap)
    {
        // Kept for a look at what was lost, once its good records are in.
        auto kept = file;
        kept += ".damaged";
        std::filesystem::rename(file, kept);
        Warn(taken + ", which is damaged (" +
             (gap ? std::string("steps are missing in it")
                  : std::to_string(content.skippedRecords) + " damaged record(s) of " +
                        std::to_string(content.skippedBytes) + " bytes skipped") +
             "): only the steps in those records are lost; it is kept as " + kept.string());
        return;
    }
    std::filesystem::remove(file);
    if (added > 0)
        Warn(taken);
}

} // namespace

void RecoverJournals(Database& db)
{
    const auto root =
        db.File().parent_path().empty() ? std::filesystem::path(".") : db.File().parent_path();
    std::error_code error;
    std::vector<std::filesystem::path> journals, fresh;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end;
         it.increment(error))
    {
        const auto name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        if (EndsWith(name, kSuffix))
            journals.push_back(it->path());
        else if (EndsWith(name, kNewSuffix))
            fresh.push_back(it->path());
    }
    if (error)
    {
        Warn("cannot look for step journals in " + root.string() + ": " + error.message());
        return;
    }
    for (const auto& file : journals)
        try
        {
            if (auto locked = Platform::LockedFile::TryLock(file))
                Replay(db, file, *locked);
        }
        catch (const std::exception& e)
        {
            Warn("the steps in the journal " + file.string() +
                 " are not in the database yet: " + e.what());
        }
    // A run killed while it made its journal: one with a header had its
    // lock once, and held no step yet.
    for (const auto& file : fresh)
        try
        {
            if (auto locked = Platform::LockedFile::TryLock(file))
                if (const auto content = ReadJournal(locked->ReadAll());
                    !content.damaged && !content.tornTail && content.steps.empty())
                    std::filesystem::remove(file);
        }
        catch (const std::exception& e)
        {
            Warn("cannot remove the left-over journal " + file.string() + ": " + e.what());
        }
}

std::vector<std::filesystem::path> EndedJournals(const std::filesystem::path& database)
{
    const auto root =
        database.parent_path().empty() ? std::filesystem::path(".") : database.parent_path();
    std::vector<std::filesystem::path> ended;
    std::error_code error;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end;
         it.increment(error))
    {
        const auto name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0 || !EndsWith(name, kSuffix))
            continue;
        try
        {
            // Held only for this look (no byte is written); a live run holds its own.
            if (Platform::LockedFile::TryLock(it->path()))
                ended.push_back(it->path());
        }
        catch (const Platform::LockedFileError&)
        {
            ended.push_back(it->path());
        }
    }
    std::sort(ended.begin(), ended.end());
    return ended;
}

} // namespace Tollmark::Varnock::Runtime
