#include "SimProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sim_test
{
namespace
{
pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int logFd)
{
    std::vector<char*> argv;
    std::string program = ANALYZER_SIM_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::dup2(stdoutFd, 1);
        ::dup2(logFd, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int exitStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
} // namespace

std::filesystem::path makeTempDir(const std::string& prefix)
{
    std::string pattern =
        (std::filesystem::path(SIM_TEST_WORK_DIR) / (prefix + "-XXXXXX")).string();
    std::filesystem::create_directories(SIM_TEST_WORK_DIR);
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

SimProcess::SimProcess(std::vector<std::string> args, bool ownStorage)
{
    dir_ = makeTempDir("sim");
    log_ = dir_ / "analyzer-sim.log";
    storage_ = dir_ / "storage";
    std::vector<std::string> all{"--port", "0"};
    if (ownStorage)
    {
        all.push_back("--storage");
        all.push_back(storage_.string());
    }
    all.insert(all.end(), args.begin(), args.end());

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const int logFd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = spawn(all, out[1], logFd);
    ::close(out[1]);
    ::close(logFd);

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const std::string prefix = "listening raw=";
    if (line.rfind(prefix, 0) != 0)
    {
        stop();
        throw std::runtime_error("analyzer-sim did not listen (log " + log_.string() +
                                 "): " + log());
    }
    port_ = std::stoi(line.substr(prefix.size()));
}

SimProcess::~SimProcess()
{
    stop();
}

std::string SimProcess::log() const
{
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int SimProcess::stop()
{
    if (pid_ <= 0)
        return 0;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return exitStatus(status);
}

int SimProcess::runToEnd(const std::vector<std::string>& args, std::string& log)
{
    const auto dir = makeTempDir("sim-run");
    const auto file = dir / "log";
    const int logFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = spawn(args, logFd, logFd);
    ::close(logFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    log = s.str();
    return exitStatus(status);
}

ScpiClient::ScpiClient(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

ScpiClient::~ScpiClient()
{
    close();
}

void ScpiClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void ScpiClient::send(std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool ScpiClient::fill(std::chrono::milliseconds timeout)
{
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r == 0)
        throw std::runtime_error("no answer within " + std::to_string(timeout.count()) + " ms");
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0)
        return false;
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> ScpiClient::readLine(std::chrono::milliseconds timeout)
{
    for (;;)
    {
        const auto lf = buffer_.find('\n');
        if (lf != std::string::npos)
        {
            std::string line = buffer_.substr(0, lf);
            buffer_.erase(0, lf + 1);
            return line;
        }
        if (!fill(timeout))
            return std::nullopt;
    }
}

std::string ScpiClient::readBlock(std::chrono::milliseconds timeout)
{
    while (buffer_.size() < 2)
        if (!fill(timeout))
            throw std::runtime_error("closed before a block");
    if (buffer_[0] != '#')
        throw std::runtime_error("not a block: " + buffer_.substr(0, 40));
    const std::size_t digits = static_cast<std::size_t>(buffer_[1] - '0');
    while (buffer_.size() < 2 + digits)
        if (!fill(timeout))
            throw std::runtime_error("closed in a block header");
    const std::size_t length = std::stoul(buffer_.substr(2, digits));
    while (buffer_.size() < 2 + digits + length + 1)
        if (!fill(timeout))
            throw std::runtime_error("closed in a block");
    std::string data = buffer_.substr(2 + digits, length);
    if (buffer_[2 + digits + length] != '\n')
        throw std::runtime_error("block not followed by a line feed");
    buffer_.erase(0, 2 + digits + length + 1);
    return data;
}

std::string ScpiClient::query(std::string_view command)
{
    write(command);
    auto line = readLine();
    if (!line)
        throw std::runtime_error("connection closed while waiting for " + std::string(command));
    return *line;
}

bool ScpiClient::closedByPeer(std::chrono::milliseconds timeout)
{
    if (!buffer_.empty())
        return false;
    return !fill(timeout);
}

} // namespace sim_test
