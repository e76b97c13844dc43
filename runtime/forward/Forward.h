// Sending a station's runs to the results server, batch by batch, exactly once.
#pragma once

#include "runtime/forward/ServerConnection.h"
#include "runtime/results/Database.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tollmark::Varnock::Runtime
{

struct ForwardCount
{
    std::int64_t runs = 0, steps = 0, results = 0;
};

// Sends what the server lacks of one run of the station's database: the
// steps past its watermark (runs.forwarded_steps) with their results and
// traces, the run row, and once the run has ended its end and the results
// of no step. Each batch goes by COPY into staging tables and on with
// INSERT ... ON CONFLICT DO NOTHING on (run UUID, step ordinal, position),
// in one transaction; the watermark moves only after the commit, so a
// batch sent twice is stored once. Throws a ServerError (nothing is lost:
// the next try starts at the watermark).
inline constexpr std::int64_t kStepsPerBatch = 5000;

// `batchDone` hears of every batch the server has committed.
ForwardCount ForwardRun(Database& station, ServerConnection& server, std::int64_t runId,
                        std::int64_t stepsPerBatch = kStepsPerBatch,
                        const std::function<void()>& batchDone = {});

// Every run of the station's database that the server lacks anything of.
ForwardCount ForwardStation(Database& station, ServerConnection& server);

// A station timestamp for a TIMESTAMPTZ: as it is when it carries its
// offset, local time given the local offset (earlier versions), nothing
// when it is not a timestamp.
std::optional<std::string> ServerStamp(const std::string& stamp);

} // namespace Tollmark::Varnock::Runtime
