#include "B_Template.h"

#include "common/Exceptions.h"

#include <string>

namespace TM_B_Template
{

namespace
{
// The longest answer read back from the instrument.
constexpr int kReplyLimit = 1024;
// What a block in emulation mode answers instead of asking the instrument.
const std::string kEmulatedIdentity = "Tollmark,Template,0,1.0";

std::string WithoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
} // namespace

ReplyOpenTypePtr B_Template::Open(OpenTypePtr& parameter)
{
    const std::string resource = parameter->GetVisaResource();
    const int status = VisaStdOpen(resource);
    if (status < 0)
        throw Tollmark::Varnock::Common::BlockException("Template: cannot open '" + resource +
                                                        "' (VISA status " + std::to_string(status) +
                                                        ")");
    opened = true;
    return CreateReplyOpenTypePtr(status);
}

ReplyIdentifyTypePtr B_Template::Identify(IdentifyTypePtr&)
{
    std::string identity;
    if (VisaStdQuery("*IDN?", identity, kReplyLimit, kEmulatedIdentity) < 0)
        throw Tollmark::Varnock::Common::BlockException("Template: *IDN? failed");
    identity = WithoutLineEnd(identity);
    SendLogConsole(3, "Template: the instrument is " + identity);
    return CreateReplyIdentifyTypePtr("%s", identity.c_str());
}

ReplyScaleTypePtr B_Template::Scale(ScaleTypePtr& parameter)
{
    return CreateReplyScaleTypePtr(parameter->GetValue() * parameter->GetFactor());
}

RecordPtr<Tollmark::Varnock::Common::Internal::ReplyCheckBlockType>
B_Template::CheckBlock(std::string)
{
    return CreateReplyCheckBlockTypePtr(true, opened ? "instrument open" : "no instrument open");
}

RecordPtr<Tollmark::Varnock::Common::Internal::ReplyCatchType> B_Template::Catch(std::string)
{
    return CreateReplyCatchTypePtr();
}

} // namespace TM_B_Template
