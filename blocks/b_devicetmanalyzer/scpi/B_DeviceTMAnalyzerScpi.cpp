// SCPI pass-through: the procedure's own commands, sent as they stand.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::FormatBoundedTextF;
using Tollmark::Varnock::Common::StdException;

// The worker returns 0 for a failed write after logging it and resetting the connection's status.
// OR-ing in the accumulated status keeps the sign bit, so 0 | -5 replies -5; two positive codes
// would merge their bits, so only the sign of the reply is dependable.
ReplySCPIWriteTillDoneTypePtr
B_DeviceTMAnalyzer::SCPIWriteTillDone(SCPIWriteTillDoneTypePtr& parameter)
{
    EnsureWorker();
    // Named strings keep the c_str() pointers valid until the worker call has returned.
    const std::string command = parameter->GetScpiCmd();
    const std::string resultType = parameter->GetresultType();
    const std::string resultHeader = parameter->GetresultHeader();
    const std::string resultUnit = parameter->GetresultUnit();
    const int written = worker->SCPIWriteTillDone(
        command.c_str(), parameter->GetTimeoutMsec(), parameter->GetWaitForever(),
        parameter->GetwriteToResults(), resultType.c_str(), parameter->GetdecimalPlaces(),
        resultHeader.c_str(), resultUnit.c_str());
    // A negative accumulated status of the worker shows in the reply even
    // when this write succeeded.
    return CreateReplySCPIWriteTillDoneTypePtr(written | worker->GetStatus());
}

ReplySCPIWriteTypePtr B_DeviceTMAnalyzer::SCPIWrite(SCPIWriteTypePtr& parameter)
{
    EnsureWorker();
    const std::string command = parameter->GetScpiCmd();
    const std::string resultType = parameter->GetresultType();
    const std::string resultHeader = parameter->GetresultHeader();
    const std::string resultUnit = parameter->GetresultUnit();
    // The typed result is logged inside this call, before the status is looked at below.
    worker->SCPIWrite(command, parameter->GetwriteToResults(), resultType.c_str(),
                      parameter->GetdecimalPlaces(), resultHeader.c_str(), resultUnit.c_str());
    if (VisaStdGetStatus(0) < 0)
        throw StdException(FormatBoundedTextF("TMAnalyzer SCPI Write %s failed.", command.c_str()));
    return CreateReplySCPIWriteTypePtr(VisaStdGetStatus(0));
}

// The worker's query returns nothing, so the outcome is taken from the VISA status afterwards;
// when that is negative the exception replaces the reply and any text read is dropped.
ReplySCPIQueryTypePtr B_DeviceTMAnalyzer::SCPIQuery(SCPIQueryTypePtr& parameter)
{
    EnsureWorker();
    const std::string command = parameter->GetScpiCmd();
    std::string reply;
    worker->SCPIQuery(reply, command);
    if (VisaStdGetStatus(0) < 0)
        throw StdException(FormatBoundedTextF("TMAnalyzer SCPI Query %s failed.", command.c_str()));
    // The reply goes in as an argument of "%s", so a percent sign in the instrument's answer is
    // not taken as a format.
    return CreateReplySCPIQueryTypePtr("%s", reply.c_str());
}

// Sends no command, so it fetches the answer to one sent earlier, for instance a query text passed
// through SCPIWrite.
ReplySCPIReadTypePtr B_DeviceTMAnalyzer::SCPIRead(SCPIReadTypePtr&)
{
    EnsureWorker();
    std::string reply;
    worker->SCPIRead(reply);
    if (VisaStdGetStatus(0) < 0)
        throw StdException("TMAnalyzer SCPI Read failed.");
    return CreateReplySCPIReadTypePtr("%s", reply.c_str());
}

} // namespace TM_B_DeviceTMAnalyzer
