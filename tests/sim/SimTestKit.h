#pragma once
// The real analyzer-sim started for a test (through the shared launcher) and a
// plain TCP client that talks to it.

#include "tests/support/processes/AnalyzerSim.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace SimTest
{

// analyzer-sim of this build, its log and storage in a fresh folder under the
// tests' work folder, started with `args` after --port 0 --storage FOLDER.
inline Tollmark::Varnock::Testing::AnalyzerSimOptions
OptionsWith(std::vector<std::string> args = {})
{
    Tollmark::Varnock::Testing::AnalyzerSimOptions options;
    options.program = ANALYZER_SIM_PATH;
    options.workFolder = SIM_TEST_WORK_DIR;
    options.args = std::move(args);
    return options;
}

// Runs analyzer-sim to its end (for argument errors); answers exit status and log.
inline int RunToEnd(const std::vector<std::string>& args, std::string& log)
{
    return Tollmark::Varnock::Testing::AnalyzerSim::RunToEnd(ANALYZER_SIM_PATH, args, log);
}

class ScpiClient
{
public:
    explicit ScpiClient(int port);
    ~ScpiClient();
    ScpiClient(const ScpiClient&) = delete;
    ScpiClient& operator=(const ScpiClient&) = delete;

    void Send(std::string_view bytes);
    void Write(std::string_view command) { Send(std::string(command) + "\n"); }
    // One answer line without its line feed; nullopt when the peer closed.
    // Throws after the timeout (a hung test fails instead of hanging).
    std::optional<std::string>
    ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A definite-length block answer and its line feed; the block's bytes.
    std::string ReadBlock(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::string Query(std::string_view command);
    // True when the peer closes the connection before sending anything more.
    bool ClosedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Close();

private:
    bool Fill(std::chrono::milliseconds timeout); // false: peer closed
    int fd_ = -1;
    std::string buffer_;
};

std::filesystem::path MakeTempDir(const std::string& prefix);

// A command and the answer line it must give. An empty answer means: the
// command answers nothing (checked by the *OPC? that follows it being the
// next line to arrive).
struct Exchange
{
    const char* send;
    const char* answer;
};
void RunExchanges(ScpiClient& client, std::span<const Exchange> exchanges);

} // namespace SimTest
