// A message executed unit by unit: the header rule, dispatch with the
// faults, the error queue and the event status, and the answer joined
// from the units' responses.

#include "sim/core/ScpiSession.h"

#include "sim/core/Params.h"
#include "sim/core/ScpiErrors.h"

#include "common/platform/Prefault.h"

#include <cstring>

namespace Tollmark::Varnock::Sim
{
namespace
{
// IEEE 488.2 standard event status bits.
constexpr std::uint8_t kOperationComplete = 0x01;
constexpr std::uint8_t kQueryError = 0x04;
constexpr std::uint8_t kDeviceError = 0x08;
constexpr std::uint8_t kExecutionError = 0x10;
constexpr std::uint8_t kCommandError = 0x20;

std::string BlockHeader(std::size_t length)
{
    const std::string digits = std::to_string(length);
    std::string header(1, '#');
    header += std::to_string(digits.size());
    header += digits;
    return header;
}
} // namespace

void Context::Error(int code, const std::string& detail)
{
    session_.PushError(code, detail);
}

void Context::Respond(std::string text)
{
    if (responded_)
        response_.push_back(',');
    response_ += text;
    responded_ = true;
}

void Context::RespondBlock(std::string_view bytes)
{
    if (!bytes.empty())
        std::memcpy(OpenBlock(bytes.size()), bytes.data(), bytes.size());
    else
        OpenBlock(0);
    CloseBlock(bytes.size());
}

char* Context::OpenBlock(std::size_t length)
{
    if (responded_)
        response_.push_back(',');
    const std::string header = BlockHeader(length);
    // Room for the answer's terminator too, so that a large block is not
    // copied again when the answer is finished.
    response_.reserve(response_.size() + header.size() + length + 2);
    blockHeaderAt_ = response_.size();
    blockLength_ = length;
    response_ += header;
    const std::size_t at = response_.size();
    {
        // A large block's fresh room is made present while it is cleared.
        const Tollmark::Varnock::Common::Platform::PagePrefault prefault(response_.data() + at,
                                                                         length);
        response_.resize(at + length);
    }
    responded_ = true;
    return response_.data() + at;
}

void Context::CloseBlock(std::size_t written)
{
    if (written >= blockLength_)
        return;
    // Fewer bytes than announced: the header gives the bytes there are.
    const std::size_t oldHeader = BlockHeader(blockLength_).size();
    response_.resize(blockHeaderAt_ + oldHeader + written);
    response_.replace(blockHeaderAt_, oldHeader, BlockHeader(written));
    blockLength_ = written;
}

ScpiSession::ScpiSession(const CommandTable& table, SettingStore& store, std::mutex& instrumentLock,
                         FaultPlan* faults)
    : table_(table), store_(store), lock_(instrumentLock), faults_(faults)
{
}

void ScpiSession::PushError(int code, const std::string& detail)
{
    errors_.Push(code, detail);
    if (code <= -100 && code > -200)
        esr_ |= kCommandError;
    else if (code <= -200 && code > -300)
        esr_ |= kExecutionError;
    else if (code <= -400 && code > -500)
        esr_ |= kQueryError;
    else if (code != 0)
        esr_ |= kDeviceError;
}

std::uint8_t ScpiSession::StatusByte() const
{
    std::uint8_t stb = 0;
    if (!errors_.Empty())
        stb |= 0x04; // error/event queue not empty
    if ((esr_ & ese_) != 0)
        stb |= 0x20; // ESB
    if ((stb & sre_ & 0xBF) != 0)
        stb |= 0x40; // MSS
    return stb;
}

void ScpiSession::ClearStatus()
{
    errors_.Clear();
    esr_ = 0;
}

std::vector<Reply> ScpiSession::Feed(std::string_view bytes)
{
    std::vector<Reply> replies;
    framer_.Feed(bytes,
                 [&](FramedMessage&& message)
                 {
                     if (!replies.empty() && replies.back().close)
                         return; // the connection is going away; later messages are not served
                     replies.push_back(Execute(message));
                 });
    return replies;
}

Reply ScpiSession::Execute(const FramedMessage& message)
{
    if (message.error != 0)
    {
        std::lock_guard<std::mutex> guard(lock_);
        PushError(message.error, message.detail);
        return {};
    }
    return Execute(message.text);
}

Reply ScpiSession::Execute(std::string_view message)
{
    std::lock_guard<std::mutex> guard(lock_);
    Reply reply;
    std::vector<std::string> responses;
    std::vector<Mnemonic> prefix;
    MessageReader reader(message);
    Context ctx(*this, store_);
    while (!reader.AtEnd())
    {
        ProgramUnit unit;
        std::optional<ParseError> error;
        if (!reader.Next(unit, error))
        {
            PushError(error->code,
                      error->detail.empty() ? unit.header : error->detail + ": " + unit.header);
            continue;
        }
        if (unit.empty)
            continue;

        std::vector<Mnemonic> path;
        if (!unit.common && !unit.absolute)
            path = prefix;
        path.insert(path.end(), unit.path.begin(), unit.path.end());
        if (!unit.common)
            prefix.assign(path.begin(), path.end() - 1);

        const MatchResult match = table_.Match(path, unit.common);
        if (match.entry == nullptr)
        {
            PushError(match.error, unit.header);
            continue;
        }

        FaultRule* rule = faults_ ? faults_->Find(match.entry, unit.query) : nullptr;
        if (faults_ && faults_->dropAfter > 0 && ++commandsServed_ > faults_->dropAfter)
        {
            reply.bytes.clear();
            reply.close = true;
            return reply;
        }

        ctx.ResetUnit();
        const Invocation inv{*match.entry, unit, match.suffixes};
        Dispatch(ctx, inv);
        bool answered = ctx.Responded();
        std::string response = ctx.TakeResponse();
        if (rule)
        {
            if (rule->errorCode != 0)
                PushError(rule->errorCode, rule->errorDetail);
            if (!rule->answers.empty() && unit.query)
            {
                response = rule->answers[rule->nextAnswer];
                answered = true;
                if (rule->nextAnswer + 1 < rule->answers.size())
                    ++rule->nextAnswer;
            }
            if (rule->noAnswer)
                answered = false;
            reply.delay += rule->delay;
        }
        if (answered)
            responses.push_back(std::move(response));
    }
    // A single answer (a block read back, say) is moved, not copied.
    if (responses.size() == 1)
        reply.bytes = std::move(responses.front());
    else
        for (std::size_t i = 0; i < responses.size(); ++i)
        {
            if (i > 0)
                reply.bytes.push_back(';');
            reply.bytes += responses[i];
        }
    if (!responses.empty())
        reply.bytes.push_back('\n');
    return reply;
}

void ScpiSession::Dispatch(Context& ctx, const Invocation& inv)
{
    const CommandEntry& e = inv.entry;
    const ProgramUnit& unit = inv.unit;
    if (unit.query)
    {
        if (e.commandOnly)
        {
            ctx.Error(UndefinedHeader, unit.header + " has no query form");
            return;
        }
        if (e.onQuery)
        {
            e.onQuery(ctx, inv);
            return;
        }
        if (e.value.type == ValueType::None)
        {
            ctx.Error(UndefinedHeader, unit.header + " has no query form");
            return;
        }
        if (!ExpectParamCount(ctx, unit, 0, 0))
            return;
        ctx.Respond(FormatValue(store_.Get(e, inv.suffixes), e.value));
        return;
    }
    if (e.queryOnly)
    {
        ctx.Error(UndefinedHeader, unit.header + " is a query only");
        return;
    }
    if (e.onSet)
    {
        e.onSet(ctx, inv);
        return;
    }
    if (e.value.type == ValueType::None)
    {
        ExpectParamCount(ctx, unit, 0, 0);
        return;
    }
    StoreSetting(ctx, inv);
}

void StoreSetting(Context& ctx, const Invocation& inv)
{
    if (!ExpectParamCount(ctx, inv.unit, 1, 1))
        return;
    if (auto v = ReadValue(ctx, inv.unit.params[0], inv.entry.value))
        ctx.Settings().Set(inv.entry, inv.suffixes, std::move(*v));
}

void AddSessionCommonCommands(CommandTable& table)
{
    auto byteSetting = [](std::uint8_t& (ScpiSession::*field)())
    {
        return [field](Context& ctx, const Invocation& inv)
        {
            if (!ExpectParamCount(ctx, inv.unit, 1, 1))
                return;
            ValueSpec shape;
            shape.min = 0;
            shape.max = 255;
            if (auto v = ReadNumber(ctx, inv.unit.params[0], shape))
                (ctx.Session().*field)() = static_cast<std::uint8_t>(*v);
        };
    };
    auto byteQuery = [](std::uint8_t& (ScpiSession::*field)())
    {
        return [field](Context& ctx, const Invocation&)
        { ctx.Respond(std::to_string((ctx.Session().*field)())); };
    };
    auto noParams = [](auto action)
    {
        return [action](Context& ctx, const Invocation& inv)
        {
            if (ExpectParamCount(ctx, inv.unit, 0, 0))
                action(ctx);
        };
    };

    CommandEntry& cls =
        table.Add("*CLS", {}, noParams([](Context& ctx) { ctx.Session().ClearStatus(); }));
    cls.commandOnly = true;
    table.Add("*ESE", {}, byteSetting(&ScpiSession::EventStatusEnable),
              byteQuery(&ScpiSession::EventStatusEnable));
    table.Add("*SRE", {}, byteSetting(&ScpiSession::ServiceRequestEnable),
              byteQuery(&ScpiSession::ServiceRequestEnable));
    CommandEntry& esr = table.Add("*ESR", {}, {},
                                  noParams(
                                      [](Context& ctx)
                                      {
                                          ctx.Respond(std::to_string(ctx.Session().EventStatus()));
                                          ctx.Session().EventStatus() = 0;
                                      }));
    esr.queryOnly = true;
    CommandEntry& stb = table.Add(
        "*STB", {}, {},
        noParams([](Context& ctx) { ctx.Respond(std::to_string(ctx.Session().StatusByte())); }));
    stb.queryOnly = true;
    // Every operation of this instrument completes before the next command is
    // read, so *OPC? answers at once and *WAI has nothing to wait for.
    table.Add("*OPC", {},
              noParams([](Context& ctx) { ctx.Session().EventStatus() |= kOperationComplete; }),
              noParams([](Context& ctx) { ctx.Respond("1"); }));
    CommandEntry& wai = table.Add("*WAI", {}, noParams([](Context&) {}));
    wai.commandOnly = true;
    CommandEntry& tst = table.Add("*TST", {}, {}, noParams([](Context& ctx) { ctx.Respond("0"); }));
    tst.queryOnly = true;
}

} // namespace Tollmark::Varnock::Sim
