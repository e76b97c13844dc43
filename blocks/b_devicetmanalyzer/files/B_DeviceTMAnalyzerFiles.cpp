// Files to the analyzer: the mass-memory transfer and the configuration copy.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/ScopedTimer.h"
#include "blocks/b_devicetmanalyzer/files/FileTransferCommands.h"

#include "common/Exceptions.h"

#include <string>
#include <string_view>
#include <vector>

namespace TM_B_DeviceTMAnalyzer
{

using Tollmark::Varnock::Common::StdException;
namespace Transfer = Commands::FileTransfer;

namespace
{
// The ':'-separated fields of a resource, empty ones kept; a ':' at the very
// end adds no field ("TCPIP::host::hislip0" gives "TCPIP", "", "host", ...).
std::vector<std::string> ResourceFields(std::string_view resource)
{
    std::vector<std::string> fields;
    while (!resource.empty())
    {
        const auto colon = resource.find(':');
        fields.emplace_back(resource.substr(0, colon));
        if (colon == std::string_view::npos)
            break;
        resource.remove_prefix(colon + 1);
    }
    return fields;
}
} // namespace

ReplyTransferFileTypePtr B_DeviceTMAnalyzer::TransferFile(TransferFileTypePtr& parameter)
{
    if (GetEmulationMode())
    {
        SendLogConsole(3, Transfer::kEmulated);
        return CreateReplyTransferFileTypePtr();
    }
    EnsureWorker();
    worker->TransferFile(*parameter);
    return CreateReplyTransferFileTypePtr();
}

ReplyCopyFilesTypePtr B_DeviceTMAnalyzer::CopyFiles(CopyFilesTypePtr& parameter)
{
    EnsureWorker();
    ScopedTimer timer(*this);
    timer.Start();
    std::string resource;
    VisaStdGetResource(resource, Transfer::kResourceEmulated);
    const auto fields = ResourceFields(resource);
    if (fields.size() <= Transfer::kResourceHostField)
    {
        SendLogConsole(1, Transfer::kNoHost, resource.c_str());
        throw StdException(Transfer::kCopyFailed);
    }
    const std::string source = GetPath(Transfer::kProjectFolder) + Transfer::kConfigurationFolder +
                               parameter->GetCommandFile();
    if (!RemoteCopy(source.c_str(), fields[Transfer::kResourceHostField].c_str(), ""))
        throw StdException(Transfer::kCopyFailed);
    timer.Stop();
    SendAsyncLogResultDouble(0, Transfer::kCopyTime, "ms", 4, timer.ElapsedMs());
    return CreateReplyCopyFilesTypePtr(0);
}

} // namespace TM_B_DeviceTMAnalyzer
