// The block class itself: its two block-local timers, the worker guard of every
// worker-based block function, and the retirement of a worker a second Init
// replaces.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"

#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"

#include <cstdio>

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::StdException;

B_DeviceTMAnalyzer::B_DeviceTMAnalyzer(Tollmark::Varnock::Common::BlockInstanceDllInfo info)
    : B_DeviceTMAnalyzerDefinition(info)
{
    initTimer = static_cast<std::uint32_t>(CreateTimer());
    spareTimer = static_cast<std::uint32_t>(CreateTimer());
}

B_DeviceTMAnalyzer::~B_DeviceTMAnalyzer()
{
    // Block-local timers: only an unknown id fails, and these exist.
    try
    {
        DeleteTimer(static_cast<int>(initTimer));
        DeleteTimer(static_cast<int>(spareTimer));
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "B_DeviceTMAnalyzer: %s\n", error.what());
    }
    // The connection stays as it is: the runtime owns the session.
    worker.reset();
}

void B_DeviceTMAnalyzer::EnsureWorker()
{
    if (worker)
        return;
    throw StdException(Tollmark::Varnock::Common::FormatBoundedTextF(
        "%s, Worker is not initialized. Please add the 'Init' BlockFunction to your test "
        "procedure.",
        GetResultTag().c_str()));
}

void B_DeviceTMAnalyzer::RetireWorker()
{
    if (!worker)
        return;
    // A second Init replaces the worker: close the connection the old one
    // opened (when it is open) rather than leave the session behind, then
    // destroy it. A failing close is only reported; the new open follows.
    if (VisaStdGetConnId() > 0 && VisaStdClose() < 0)
        SendLogConsole(2, "WARNING: TMAnalyzer Init: closing the previous connection failed.");
    worker.reset();
}

} // namespace TM_B_DeviceTMAnalyzer
