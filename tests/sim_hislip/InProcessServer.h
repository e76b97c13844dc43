#pragma once
// The HiSLIP server on a free port of this test process, with its own
// instrument and storage folder; stopped and joined on destruction.

#include "sim/app/SimOptions.h"
#include "sim/server/HislipServer.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace HislipTest
{

// Small limits, so the tests reach them with little data.
Tollmark::Varnock::Sim::HislipSettings SmallLimits();

class InProcessServer
{
public:
    explicit InProcessServer(Tollmark::Varnock::Sim::HislipSettings settings = SmallLimits(),
                             const std::vector<Tollmark::Varnock::Sim::FaultSpec>& faults = {});
    ~InProcessServer();

    std::uint16_t Port() const { return server_->Port(); }
    Tollmark::Varnock::Sim::Instrument& Instrument() { return *instrument_; }

private:
    std::filesystem::path storage_;
    std::ostringstream log_;
    std::unique_ptr<Tollmark::Varnock::Sim::Instrument> instrument_;
    std::unique_ptr<Tollmark::Varnock::Sim::HislipServer> server_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace HislipTest
