// The run's step journal: what a killed runtime leaves in it reaches the
// database once, through the next writer of the database (a run, `db
// migrate --db`, `sync`); a reader leaves it and says so.
#include "runtime/results/StepJournal.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/RunArchive.h"
#include "runtime/results/Schema.h"
#include "tests/results/ResultsFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Tollmark::Varnock::Runtime;
using namespace std::chrono_literals;

namespace
{

class StepJournalTest : public ResultsFolderTest
{
protected:
    void SetUp() override
    {
        ResultsFolderTest::SetUp();
        ResultsStore(root_, "first", "p.yaml").Finish(0, ""); // run 1; the run under test is 2
    }

    std::filesystem::path Journal() const { return StepJournal::FileOf(root_, 2); }

    // What the station's next writer does when it opens the database.
    void TakeIn()
    {
        Database db(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
        PrepareSchema(db);
        RecoverJournals(db);
    }

    static void Step(ResultsStore& store, int index)
    {
        store.StepStarted(
            {index, "Analyzer.CheckOption", "CheckOption", "{}", {1, 1, 0, "", "A"}, ""});
        store.AddResult({{1, 1, 0, "", "A"}, "TAG", "result", "Gain", "dB", std::to_string(index)});
        store.AddTrace("T", "Pin,Pout\n" + std::to_string(index) + ",1\n", {1, 1, 0, "", "A"});
        store.StepFinished(StepOutcome::Passed, "");
    }

    // A runtime that records `first` steps, waits until a batch has stored
    // them, records `more` (fewer than `first`, which no batch stores) and
    // dies without a word (as under SIGKILL: no destructor, no end of the run).
    void RunAndDie(int first, int more, std::size_t journalRestart = 16 << 20)
    {
        Batching batching;
        batching.delay = std::chrono::hours(1);
        batching.steps = first > 0 ? static_cast<std::size_t>(first) : 1000000;
        batching.journalRestart = journalRestart;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            try
            {
                ResultsStore store(root_, "killed", "p.yaml", {}, {}, batching);
                for (int i = 1; i <= first; ++i)
                    Step(store, i);
                for (auto deadline = std::chrono::steady_clock::now() + 10s;
                     Query("SELECT count(*) FROM steps WHERE run_id = 2") !=
                     std::vector<std::string>{std::to_string(first)};)
                    if (std::chrono::steady_clock::now() > deadline)
                        ::_exit(3);
                    else
                        std::this_thread::sleep_for(5ms);
                for (int i = first + 1; i <= first + more; ++i)
                    Step(store, i);
                ::_exit(0);
            }
            catch (...)
            {
                ::_exit(2);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_TRUE(std::filesystem::exists(Journal()));
    }

    // The steps of run 2 as "index|number of its Gain result", in order.
    std::vector<std::string> Steps()
    {
        return Query(
            "SELECT s.step_index, r.number FROM steps s JOIN results r ON r.step_id = s.id "
            "WHERE s.run_id = 2 ORDER BY s.id");
    }

    static std::vector<std::string> Numbered(int from, int to)
    {
        std::vector<std::string> rows;
        for (int i = from; i <= to; ++i)
            rows.push_back(std::to_string(i) + "|" + std::to_string(i) + ".0");
        return rows;
    }

    // Where each record of a journal begins (a frame of 16 bytes, the
    // payload's length at its byte 4).
    std::vector<std::size_t> RecordOffsets(const std::string& bytes)
    {
        std::vector<std::size_t> offsets;
        for (std::size_t at = 0; at + 16 <= bytes.size();)
        {
            offsets.push_back(at);
            std::uint32_t length = 0;
            for (int i = 3; i >= 0; --i)
                length = (length << 8) | static_cast<std::uint8_t>(bytes[at + 4 + i]);
            at += 16 + length;
        }
        return offsets;
    }

    void Rewrite(const std::string& bytes)
    {
        std::ofstream out(Journal(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
};

TEST_F(StepJournalTest, TheNextReaderTakesInAKilledRunsStepsOnceEvenAfterACrashInTheMiddle)
{
    RunAndDie(3, 2);
    EXPECT_EQ(Steps(), Numbered(1, 3)) << "the first batch is in, the rest in the journal";
    const auto journal = Read(Journal());
    TakeIn();
    EXPECT_EQ(Steps(), Numbered(1, 5));
    EXPECT_EQ(Query("SELECT count(*) FROM traces WHERE run_id = 2"), std::vector<std::string>{"5"});
    EXPECT_FALSE(std::filesystem::exists(Journal()));
    // A reader killed after its transaction, before it removed the journal.
    Rewrite(journal);
    TakeIn();
    EXPECT_EQ(Steps(), Numbered(1, 5)) << "each step once";
    EXPECT_FALSE(std::filesystem::exists(Journal()));
}

TEST_F(StepJournalTest, AReaderLeavesAKilledRunsJournalAndTheDatabaseAndSaysWhatTakesItIn)
{
    RunAndDie(3, 2);
    const auto journal = Read(Journal());
    const auto database = Read(root_ / "varnock.sqlite");
    ::testing::internal::CaptureStderr();
    const auto steps = RunArchive(root_ / "varnock.sqlite").Steps(2);
    const auto said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(steps.size(), 3u) << "the stored steps only";
    EXPECT_EQ(Read(Journal()), journal);
    EXPECT_EQ(Read(root_ / "varnock.sqlite"), database);
    EXPECT_NE(said.find("1 journal(s) of runs that ended without storing all their steps"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("`varnock-run db migrate --db "), std::string::npos) << said;
    TakeIn();
    EXPECT_EQ(Steps(), Numbered(1, 5));
    ::testing::internal::CaptureStderr();
    RunArchive(root_ / "varnock.sqlite");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(StepJournalTest, ATornLastRecordIsTheStepThatDidNotFinish)
{
    RunAndDie(0, 3);
    const auto journal = Read(Journal());
    Rewrite(journal.substr(0, journal.size() - 5));
    ResultsStore(root_, "next", "p.yaml").Finish(0, ""); // the next run takes them in
    EXPECT_EQ(Steps(), Numbered(1, 2));
    EXPECT_FALSE(std::filesystem::exists(Journal()));
    EXPECT_EQ(Query("SELECT count(*) FROM steps WHERE run_id = 3"), std::vector<std::string>{"0"});
}

// One flipped bit in any field of a record loses that record only: the
// reader finds the next record by its marker, takes in the good steps, keeps
// the journal as it was under ".damaged" and says so in one line; a reader
// killed before that rename and the next one after it store each step once.
TEST_F(StepJournalTest, AFlippedBitLosesOnlyTheRecordItIsIn)
{
    RunAndDie(0, 5);
    const auto pristine = Read(Journal());
    const auto offsets = RecordOffsets(pristine);
    ASSERT_EQ(offsets.size(), 6u) << "the header and five steps";
    const auto allBut = [](int lost)
    {
        std::vector<std::string> rows;
        for (const auto& row : Numbered(1, 5))
            if (row.rfind(std::to_string(lost) + "|", 0) != 0)
                rows.push_back(row);
        return rows;
    };
    const struct
    {
        const char* field;
        std::size_t record; // 0 the header, 1.. the steps
        std::size_t byte;   // in the record
        std::vector<std::string> steps;
    } cases[] = {
        {"marker", 3, 1, allBut(3)},
        {"length, low byte", 3, 4, allBut(3)},
        {"length, high byte", 3, 7, allBut(3)},
        {"payload CRC", 3, 9, allBut(3)},
        {"frame CRC", 3, 14, allBut(3)},
        {"record kind", 3, 16, allBut(3)},
        {"step number", 3, 17, allBut(3)},
        {"a text of the step", 3, 60, allBut(3)},
        {"the first step's length", 1, 5, allBut(1)},
        {"the last step's length", 5, 6, allBut(5)},
        {"the header's length (the run comes from the name)", 0, 4, Numbered(1, 5)},
    };
    auto kept = Journal();
    kept += ".damaged";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field);
        Query("DELETE FROM results WHERE run_id = 2; DELETE FROM traces WHERE run_id = 2; "
              "DELETE FROM steps WHERE run_id = 2");
        std::filesystem::remove(kept);
        auto bytes = pristine;
        bytes[offsets[c.record] + c.byte] ^= 0x10;
        Rewrite(bytes);
        for (int reader = 0; reader < 2; ++reader)
        {
            ::testing::internal::CaptureStderr();
            TakeIn();
            const auto said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(Steps(), c.steps);
            EXPECT_FALSE(std::filesystem::exists(Journal()));
            EXPECT_EQ(Read(kept), bytes) << "kept as it was";
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(", which is damaged (1 damaged record(s) of "), std::string::npos)
                << said;
            Rewrite(bytes); // as left by a reader killed before its rename
        }
        std::filesystem::remove(Journal());
    }
}

// CRC-32 of zlib and Ethernet, bit by bit.
std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes)
    {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// A record of `payload` with its length and CRC-32 in front.
std::string Framed(const std::string& payload)
{
    std::string record;
    for (const auto value : {static_cast<std::uint32_t>(payload.size()), Crc32(payload)})
        for (int i = 0; i < 4; ++i)
            record += static_cast<char>((value >> (8 * i)) & 0xFF);
    return record + payload;
}

TEST_F(StepJournalTest, AJournalOfAnEarlierRuntimeWithoutLabelsIsTakenIn)
{
    RunAndDie(0, 3);
    const auto journal = Read(Journal());
    const auto offsets = RecordOffsets(journal);
    ASSERT_EQ(offsets.size(), 4u) << "the header and three steps";
    // Format 1: records framed by their length and CRC-32 only, the header
    // says 1, and a step's record ends before its label (here an empty one:
    // its length, four zero bytes).
    std::string earlier;
    for (std::size_t i = 0; i < offsets.size(); ++i)
    {
        const auto end = i + 1 < offsets.size() ? offsets[i + 1] : journal.size();
        auto payload = journal.substr(offsets[i] + 16, end - offsets[i] - 16);
        if (i == 0)
        {
            ASSERT_EQ(payload[1], 2) << "the format after the header's kind";
            payload[1] = 1;
        }
        else
        {
            ASSERT_EQ(payload.substr(payload.size() - 4), std::string(4, '\0'));
            payload.resize(payload.size() - 4);
        }
        earlier += Framed(payload);
    }
    Rewrite(earlier);
    TakeIn();
    EXPECT_EQ(Steps(), Numbered(1, 3));
    EXPECT_EQ(Query("SELECT DISTINCT label FROM steps WHERE run_id = 2"),
              std::vector<std::string>{""});
    EXPECT_FALSE(std::filesystem::exists(Journal()));
}

TEST_F(StepJournalTest, AJournalStartsAgainOnceItsStepsAreStored)
{
    // 20 steps pass the 2 KiB after which the journal starts again.
    RunAndDie(20, 2, 2048);
    EXPECT_LT(std::filesystem::file_size(Journal()), 2048u) << "the header and two steps";
    TakeIn();
    EXPECT_EQ(Steps(), Numbered(1, 22));
}

// The batches read the steps back from the journal while later ones are
// appended: records across the reads' bounds, longer than one read, and
// in journals started again reach the database whole and in order.
TEST_F(StepJournalTest, StepsOfEverySizeReachTheDatabaseAsTheyWereRecorded)
{
    Batching batching;
    batching.delay = std::chrono::hours(1);
    batching.steps = 7;
    batching.journalRestart = 64 << 10;
    std::vector<std::string> expected;
    {
        ResultsStore store(root_, "sizes", "p.yaml", {}, {}, batching);
        for (int i = 1; i <= 40; ++i)
        {
            const std::size_t size =
                i % 5 == 0 ? 100 << 10 : static_cast<std::size_t>(i * 997 % 3000);
            const char fill = static_cast<char>('a' + i % 26);
            store.StepStarted(
                {i, "Analyzer.CheckOption", "CheckOption", "{}", {1, 1, 0, "", "A"}, ""});
            store.AddTrace("T", std::string(size, fill), {1, 1, 0, "", "A"});
            store.StepFinished(StepOutcome::Passed, "");
            expected.push_back(std::to_string(i) + "|" + std::to_string(size) + "|" +
                               (size ? std::string(1, fill) : ""));
        }
        store.Finish(0, "");
    }
    EXPECT_EQ(Query("SELECT s.step_index, length(t.content), substr(t.content, 1, 1) FROM steps s "
                    "JOIN traces t ON t.step_id = s.id WHERE s.run_id = 2 ORDER BY s.id"),
              expected);
    EXPECT_FALSE(std::filesystem::exists(Journal()));
}

// Steps recorded while a batch was on its way in are what a journal that
// starts again keeps, with their numbers, where the next batch reads them.
TEST_F(StepJournalTest, AJournalStartedAgainKeepsTheStepsAfterTheStoredOnes)
{
    StepJournal journal(root_, 7, root_ / "run");
    std::vector<std::size_t> ends;
    for (int i = 1; i <= 5; ++i)
    {
        StepRows rows;
        rows.step.index = i;
        rows.step.description = std::string(static_cast<std::size_t>(i) * 40, 'x');
        journal.Append(i, rows);
        ends.push_back(journal.Bytes());
    }
    const auto start = journal.Restart(ends[1]); // steps 1 and 2 are in the database
    std::vector<std::int64_t> read;
    journal.ReadSteps(start, journal.Bytes(),
                      [&](const StepRows& rows) { read.push_back(rows.step.index); });
    EXPECT_EQ(read, (std::vector<std::int64_t>{3, 4, 5}));
    const auto content = ReadJournal(Read(StepJournal::FileOf(root_, 7)));
    EXPECT_FALSE(content.damaged || content.tornTail);
    EXPECT_EQ(content.runId, 7);
    std::vector<std::int64_t> ordinals;
    for (const auto& step : content.steps)
        ordinals.push_back(step.ordinal);
    EXPECT_EQ(ordinals, (std::vector<std::int64_t>{3, 4, 5}));
    journal.Remove();
}

// A reader sees a running run's steps within a batch's delay, and leaves
// its journal alone; the run's end leaves no journal.
TEST_F(StepJournalTest, AReaderDuringARunSeesItsStepsSoonAndLeavesItsJournal)
{
    ResultsStore store(root_, "live", "p.yaml");
    for (int i = 1; i <= 3; ++i)
        Step(store, i);
    const auto size = std::filesystem::file_size(Journal());
    std::vector<ArchivedStep> seen;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         seen.size() < 3 && std::chrono::steady_clock::now() < deadline;)
    {
        seen = RunArchive(root_ / "varnock.sqlite").Steps(2);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::filesystem::file_size(Journal()), size);
    store.Finish(0, "");
    EXPECT_FALSE(std::filesystem::exists(Journal()));
    EXPECT_EQ(Steps(), Numbered(1, 3));
}

} // namespace
