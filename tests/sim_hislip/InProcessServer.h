#pragma once
// The HiSLIP server on a free port of this test process, with its own
// instrument and storage folder; stopped and joined on destruction.

#include "sim/app/SimOptions.h"
#include "sim/server/HislipServer.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace hislip_test
{

// Small limits, so the tests reach them with little data.
analyzer_sim::HislipSettings smallLimits();

class InProcessServer
{
public:
    explicit InProcessServer(analyzer_sim::HislipSettings settings = smallLimits(),
                             const std::vector<analyzer_sim::FaultSpec>& faults = {});
    ~InProcessServer();

    std::uint16_t port() const { return server_->port(); }
    analyzer_sim::Instrument& instrument() { return *instrument_; }

private:
    std::filesystem::path storage_;
    std::ostringstream log_;
    std::unique_ptr<analyzer_sim::Instrument> instrument_;
    std::unique_ptr<analyzer_sim::HislipServer> server_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace hislip_test
