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

std::string blockHeader(std::size_t length)
{
    const std::string digits = std::to_string(length);
    std::string header(1, '#');
    header += std::to_string(digits.size());
    header += digits;
    return header;
}
} // namespace

void Context::error(int code, const std::string& detail)
{
    session_.pushError(code, detail);
}

void Context::respond(std::string text)
{
    if (responded_)
        response_.push_back(',');
    response_ += text;
    responded_ = true;
}

void Context::respondBlock(std::string_view bytes)
{
    if (!bytes.empty())
        std::memcpy(openBlock(bytes.size()), bytes.data(), bytes.size());
    else
        openBlock(0);
    closeBlock(bytes.size());
}

char* Context::openBlock(std::size_t length)
{
    if (responded_)
        response_.push_back(',');
    const std::string header = blockHeader(length);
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

void Context::closeBlock(std::size_t written)
{
    if (written >= blockLength_)
        return;
    // Fewer bytes than announced: the header gives the bytes there are.
    const std::size_t oldHeader = blockHeader(blockLength_).size();
    response_.resize(blockHeaderAt_ + oldHeader + written);
    response_.replace(blockHeaderAt_, oldHeader, blockHeader(written));
    blockLength_ = written;
}

ScpiSession::ScpiSession(const CommandTable& table, SettingStore& store, std::mutex& instrumentLock,
                         FaultPlan* faults)
    : table_(table), store_(store), lock_(instrumentLock), faults_(faults)
{
}

void ScpiSession::pushError(int code, const std::string& detail)
{
    errors_.push(code, detail);
    if (code <= -100 && code > -200)
        esr_ |= kCommandError;
    else if (code <= -200 && code > -300)
        esr_ |= kExecutionError;
    else if (code <= -400 && code > -500)
        esr_ |= kQueryError;
    else if (code != 0)
        esr_ |= kDeviceError;
}

std::uint8_t ScpiSession::statusByte() const
{
    std::uint8_t stb = 0;
    if (!errors_.empty())
        stb |= 0x04; // error/event queue not empty
    if ((esr_ & ese_) != 0)
        stb |= 0x20; // ESB
    if ((stb & sre_ & 0xBF) != 0)
        stb |= 0x40; // MSS
    return stb;
}

void ScpiSession::clearStatus()
{
    errors_.clear();
    esr_ = 0;
}

std::vector<Reply> ScpiSession::feed(std::string_view bytes)
{
    std::vector<Reply> replies;
    framer_.feed(bytes,
                 [&](FramedMessage&& message)
                 {
                     if (!replies.empty() && replies.back().close)
                         return; // the connection is going away; later messages are not served
                     replies.push_back(execute(message));
                 });
    return replies;
}

Reply ScpiSession::execute(const FramedMessage& message)
{
    if (message.error != 0)
    {
        std::lock_guard<std::mutex> guard(lock_);
        pushError(message.error, message.detail);
        return {};
    }
    return execute(message.text);
}

Reply ScpiSession::execute(std::string_view message)
{
    std::lock_guard<std::mutex> guard(lock_);
    Reply reply;
    std::vector<std::string> responses;
    std::vector<Mnemonic> prefix;
    MessageReader reader(message);
    Context ctx(*this, store_);
    while (!reader.atEnd())
    {
        ProgramUnit unit;
        std::optional<ParseError> error;
        if (!reader.next(unit, error))
        {
            pushError(error->code,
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

        const MatchResult match = table_.match(path, unit.common);
        if (match.entry == nullptr)
        {
            pushError(match.error, unit.header);
            continue;
        }

        FaultRule* rule = faults_ ? faults_->find(match.entry, unit.query) : nullptr;
        if (faults_ && faults_->dropAfter > 0 && ++commandsServed_ > faults_->dropAfter)
        {
            reply.bytes.clear();
            reply.close = true;
            return reply;
        }

        ctx.resetUnit();
        const Invocation inv{*match.entry, unit, match.suffixes};
        dispatch(ctx, inv);
        bool answered = ctx.responded();
        std::string response = ctx.takeResponse();
        if (rule)
        {
            if (rule->errorCode != 0)
                pushError(rule->errorCode, rule->errorDetail);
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

void ScpiSession::dispatch(Context& ctx, const Invocation& inv)
{
    const CommandEntry& e = inv.entry;
    const ProgramUnit& unit = inv.unit;
    if (unit.query)
    {
        if (e.commandOnly)
        {
            ctx.error(UndefinedHeader, unit.header + " has no query form");
            return;
        }
        if (e.onQuery)
        {
            e.onQuery(ctx, inv);
            return;
        }
        if (e.value.type == ValueType::None)
        {
            ctx.error(UndefinedHeader, unit.header + " has no query form");
            return;
        }
        if (!expectParamCount(ctx, unit, 0, 0))
            return;
        ctx.respond(formatValue(store_.get(e, inv.suffixes), e.value));
        return;
    }
    if (e.queryOnly)
    {
        ctx.error(UndefinedHeader, unit.header + " is a query only");
        return;
    }
    if (e.onSet)
    {
        e.onSet(ctx, inv);
        return;
    }
    if (e.value.type == ValueType::None)
    {
        expectParamCount(ctx, unit, 0, 0);
        return;
    }
    storeSetting(ctx, inv);
}

void storeSetting(Context& ctx, const Invocation& inv)
{
    if (!expectParamCount(ctx, inv.unit, 1, 1))
        return;
    if (auto v = readValue(ctx, inv.unit.params[0], inv.entry.value))
        ctx.settings().set(inv.entry, inv.suffixes, std::move(*v));
}

void addSessionCommonCommands(CommandTable& table)
{
    auto byteSetting = [](std::uint8_t& (ScpiSession::*field)())
    {
        return [field](Context& ctx, const Invocation& inv)
        {
            if (!expectParamCount(ctx, inv.unit, 1, 1))
                return;
            ValueSpec shape;
            shape.min = 0;
            shape.max = 255;
            if (auto v = readNumber(ctx, inv.unit.params[0], shape))
                (ctx.session().*field)() = static_cast<std::uint8_t>(*v);
        };
    };
    auto byteQuery = [](std::uint8_t& (ScpiSession::*field)())
    {
        return [field](Context& ctx, const Invocation&)
        { ctx.respond(std::to_string((ctx.session().*field)())); };
    };
    auto noParams = [](auto action)
    {
        return [action](Context& ctx, const Invocation& inv)
        {
            if (expectParamCount(ctx, inv.unit, 0, 0))
                action(ctx);
        };
    };

    CommandEntry& cls =
        table.add("*CLS", {}, noParams([](Context& ctx) { ctx.session().clearStatus(); }));
    cls.commandOnly = true;
    table.add("*ESE", {}, byteSetting(&ScpiSession::eventStatusEnable),
              byteQuery(&ScpiSession::eventStatusEnable));
    table.add("*SRE", {}, byteSetting(&ScpiSession::serviceRequestEnable),
              byteQuery(&ScpiSession::serviceRequestEnable));
    CommandEntry& esr = table.add("*ESR", {}, {},
                                  noParams(
                                      [](Context& ctx)
                                      {
                                          ctx.respond(std::to_string(ctx.session().eventStatus()));
                                          ctx.session().eventStatus() = 0;
                                      }));
    esr.queryOnly = true;
    CommandEntry& stb = table.add(
        "*STB", {}, {},
        noParams([](Context& ctx) { ctx.respond(std::to_string(ctx.session().statusByte())); }));
    stb.queryOnly = true;
    // Every operation of this instrument completes before the next command is
    // read, so *OPC? answers at once and *WAI has nothing to wait for.
    table.add("*OPC", {},
              noParams([](Context& ctx) { ctx.session().eventStatus() |= kOperationComplete; }),
              noParams([](Context& ctx) { ctx.respond("1"); }));
    CommandEntry& wai = table.add("*WAI", {}, noParams([](Context&) {}));
    wai.commandOnly = true;
    CommandEntry& tst = table.add("*TST", {}, {}, noParams([](Context& ctx) { ctx.respond("0"); }));
    tst.queryOnly = true;
}

} // namespace Tollmark::Varnock::Sim
