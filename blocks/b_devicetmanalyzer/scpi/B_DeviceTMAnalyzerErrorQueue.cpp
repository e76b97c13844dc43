// The analyzer's error queue and the errors the VISA layer saved from it.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/scpi/SavedErrors.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

// The worker logs while it drains the queue and fills text: two errors followed by a no-error
// entry take three queries and give "ErrorsCount: 2".
ReplyCheckErrorsTypePtr B_DeviceTMAnalyzer::CheckErrors(CheckErrorsTypePtr&)
{
    EnsureWorker();
    std::string text;
    worker->CheckErrors(text);
    return CreateReplyCheckErrorsTypePtr(text.c_str());
}

ReplyReadErrorQueueTypePtr B_DeviceTMAnalyzer::ReadErrorQueue(ReadErrorQueueTypePtr&)
{
    EnsureWorker();
    return CreateReplyReadErrorQueueTypePtr(VisaSaveErrorQueue(worker->GetConnId()));
}

// Sends no SYST:ERR? itself, unlike CheckErrors: it logs what the VISA layer has saved and replies
// with the number of lines.
ReplyLogErrorQueueTypePtr B_DeviceTMAnalyzer::LogErrorQueue(LogErrorQueueTypePtr&)
{
    EnsureWorker();
    return CreateReplyLogErrorQueueTypePtr(
        LogSavedErrorLines(*this, "TMAnalyzer saved errors: %s"));
}

} // namespace TM_B_DeviceTMAnalyzer
