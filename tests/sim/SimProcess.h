#pragma once
// Starts the real analyzer-sim for a test, waits for its "listening" line and
// keeps its log; a plain TCP client talks to it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sim_test
{

class SimProcess
{
public:
    // Starts analyzer-sim with --port 0, a fresh storage folder (unless args
    // name one) and args; throws std::runtime_error when it does not listen.
    explicit SimProcess(std::vector<std::string> args = {}, bool ownStorage = true);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    int port() const { return port_; }
    const std::filesystem::path& storage() const { return storage_; }
    const std::filesystem::path& logFile() const { return log_; }
    std::string log() const;
    // SIGTERM and wait; the exit status, or 128 + signal.
    int stop();

    // Runs analyzer-sim to its end (for argument errors); answers exit status and log.
    static int runToEnd(const std::vector<std::string>& args, std::string& log);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path dir_;
    std::filesystem::path storage_;
    std::filesystem::path log_;
};

class ScpiClient
{
public:
    explicit ScpiClient(int port);
    ~ScpiClient();
    ScpiClient(const ScpiClient&) = delete;
    ScpiClient& operator=(const ScpiClient&) = delete;

    void send(std::string_view bytes);
    void write(std::string_view command) { send(std::string(command) + "\n"); }
    // One answer line without its line feed; nullopt when the peer closed.
    // Throws after the timeout (a hung test fails instead of hanging).
    std::optional<std::string>
    readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A definite-length block answer and its line feed; the block's bytes.
    std::string readBlock(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::string query(std::string_view command);
    // True when the peer closes the connection before sending anything more.
    bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void close();

private:
    bool fill(std::chrono::milliseconds timeout); // false: peer closed
    int fd_ = -1;
    std::string buffer_;
};

std::filesystem::path makeTempDir(const std::string& prefix);

} // namespace sim_test
