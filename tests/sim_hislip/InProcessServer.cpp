#include "tests/sim_hislip/InProcessServer.h"

#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace HislipTest
{

Tollmark::Varnock::Sim::HislipSettings SmallLimits()
{
    Tollmark::Varnock::Sim::HislipSettings s;
    s.maximumMessageSize = 4096;
    s.maximumControlPayload = 512;
    s.maximumSessions = 4;
    return s;
}

InProcessServer::InProcessServer(Tollmark::Varnock::Sim::HislipSettings settings,
                                 const std::vector<Tollmark::Varnock::Sim::FaultSpec>& faults)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "hislip-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    storage_ = pattern;
    Tollmark::Varnock::Sim::SimOptions options;
    options.instrument.storage = storage_;
    options.faults = faults;
    instrument_ = std::make_unique<Tollmark::Varnock::Sim::Instrument>(options.instrument);
    Tollmark::Varnock::Sim::ApplyFaults(*instrument_, options);
    server_ = std::make_unique<Tollmark::Varnock::Sim::HislipServer>(*instrument_, 0, log_, false,
                                                                     settings);
    if (::pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { server_->Run(stop_[0]); });
}

InProcessServer::~InProcessServer()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_[1], &byte, 1);
    thread_.join();
    server_.reset();
    ::close(stop_[0]);
    ::close(stop_[1]);
    if (std::getenv("HISLIP_TEST_LOG") != nullptr)
        std::cerr << log_.str();
    std::error_code ignored;
    std::filesystem::remove_all(storage_, ignored);
}

} // namespace HislipTest
