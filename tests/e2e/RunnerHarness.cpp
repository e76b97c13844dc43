#include "tests/e2e/RunnerHarness.h"

#include "toolkit/platform/ProcessTable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace E2E
{
namespace
{

using Tollmark::Varnock::Toolkit::Platform::ChildProcess;

// True once the process has exited (a zombie not yet reaped counts).
bool Ended(int pid)
{
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

Workspace::Workspace()
{
    auto pattern = (std::filesystem::temp_directory_path() / "varnock-e2e-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
    std::filesystem::create_directory(Channels());
    ::chmod(Channels().c_str(), 0700);
}

Workspace::~Workspace()
{
    if (::testing::Test::HasFailure())
    {
        std::fprintf(stderr, "e2e: the test's files are kept in %s\n", root_.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path Workspace::Write(const std::string& name, const std::string& text) const
{
    const auto file = root_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

std::string RunOutput::OutText() const
{
    return Joined(out);
}

std::string RunOutput::ErrText() const
{
    return Joined(err);
}

std::filesystem::path RunOutput::RunFolder() const
{
    const std::string prefix = "results: ";
    for (const auto& line : out)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return {};
}

RunnerProcess::RunnerProcess(const Workspace& workspace, const std::filesystem::path& procedure,
                             const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {procedure.string(), "--results", workspace.Results().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Start(argv, {{"VARNOCK_CHANNEL_DIR", workspace.Channels().string()}});
}

RunnerProcess::RunnerProcess(const std::vector<std::string>& arguments)
{
    Start(arguments, {});
}

void RunnerProcess::Start(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment)
{
    std::vector<std::string> argv = {std::string(VARNOCK_BIN_DIR) + "/varnock-run"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_ = ChildProcess::Start(argv, environment,
                                 [this](ChildProcess::Stream stream, const std::string& line)
                                 {
                                     {
                                         std::lock_guard lock(mutex_);
                                         (stream == ChildProcess::Stream::Output ? output_.out
                                                                                 : output_.err)
                                             .push_back(line);
                                     }
                                     changed_.notify_all();
                                 });
}

RunnerProcess::~RunnerProcess() = default;

int RunnerProcess::Pid() const
{
    return child_->Pid();
}

std::string RunnerProcess::LineWith(const std::string& part) const
{
    std::lock_guard lock(mutex_);
    for (const auto* lines : {&output_.out, &output_.err})
        for (const auto& line : *lines)
            if (line.find(part) != std::string::npos)
                return line;
    return "";
}

bool RunnerProcess::WaitForLine(const std::string& part, std::chrono::milliseconds timeout)
{
    const auto holds = [&part](const std::vector<std::string>& lines)
    {
        for (const auto& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    };
    const auto seen = [&]
    {
        std::lock_guard lock(mutex_);
        return holds(output_.out) || holds(output_.err);
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!seen())
    {
        if (Ended(child_->Pid()))
        {
            // It prints nothing more; what it printed last may still be in the pipes.
            child_->WaitFor(5s);
            return seen();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 50ms);
    }
    return true;
}

void RunnerProcess::Interrupt() const
{
    ::kill(child_->Pid(), SIGINT);
}

std::vector<int> RunnerProcess::Children(const std::string& program) const
{
    namespace Platform = Tollmark::Varnock::Toolkit::Platform;
    std::vector<int> found;
    for (const int pid : Platform::ChildProcessIds(child_->Pid()))
        if (Platform::ProgramNameOf(pid) == program)
            found.push_back(pid);
    return found;
}

RunOutput RunnerProcess::Finish()
{
    auto status = child_->WaitFor(kRunLimit);
    if (!status)
    {
        ADD_FAILURE() << "varnock-run did not end within " << kRunLimit.count() << " s; killed it";
        child_->Kill();
        status = child_->Wait();
    }
    std::lock_guard lock(mutex_);
    output_.status = *status;
    return output_;
}

RunOutput RunToEnd(const Workspace& workspace, const std::filesystem::path& procedure,
                   const std::vector<std::string>& arguments)
{
    return RunnerProcess(workspace, procedure, arguments).Finish();
}

RunOutput RunCommand(const std::vector<std::string>& arguments)
{
    return RunnerProcess(arguments).Finish();
}

ResultsDatabase::ResultsDatabase(const std::filesystem::path& file)
{
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        const std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open " + file.string() + ": " + error);
    }
    // Runs may be writing beside this reader; their transactions are short.
    sqlite3_busy_timeout(db_, 10000);
}

ResultsDatabase::~ResultsDatabase()
{
    sqlite3_close(db_);
}

Rows ResultsDatabase::Query(const std::string& sql) const
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    Rows rows;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
    {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
        {
            const auto* text = sqlite3_column_text(statement, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(std::move(row));
    }
    const std::string error = sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        throw std::runtime_error(sql + ": " + error);
    return rows;
}

Rows ReadCsv(const std::filesystem::path& file)
{
    const auto text = ReadText(file);
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quoted)
        {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
            row.push_back(std::exchange(field, {}));
        else if (c == '\n')
        {
            row.push_back(std::exchange(field, {}));
            rows.push_back(std::exchange(row, {}));
        }
        else if (c != '\r')
            field += c;
    }
    if (!field.empty() || !row.empty())
    {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace E2E
