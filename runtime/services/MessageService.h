#pragma once
// Messages to other blocks. A run holds no other block: the generator
// stand-in answers GetSigGenSettings on the block's out port with the
// procedure's generator settings, and the asynchronous forms keep that
// answer until the block waits for it.
#include "runtime/Console.h"
#include "runtime/procedure/BlockCatalogue.h"
#include "runtime/procedure/Procedure.h"
#include "runtime/services/ServiceMethods.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Tollmark::Varnock::Runtime
{

class MessageService
{
public:
    MessageService(Console& console, const Procedure& procedure, const BlockCatalogue& catalogue);

    // Settings that a procedure step gives the generator stand-in.
    void SetGenerator(const GeneratorSettings& settings);

    VARNOCK_MESSAGE_CALL_ROWS(VARNOCK_SERVICE_METHOD)

private:
    Link::RecordBytes GeneratorReply(Link::RecordView request);

    Console& console_;
    const BlockCatalogue& catalogue_;

    std::mutex mutex_;
    GeneratorSettings generator_;
    std::map<std::pair<std::string, std::string>, Link::RecordBytes> pendingReplies_;
};

} // namespace Tollmark::Varnock::Runtime
