// The message rules (limits, binary blocks, *OPC?, *OPT?, the error queue)
// against arbitrary instrument answers. The first byte picks how messages
// end (at line feeds, or at NUL bytes as HiSLIP's END would) and the
// operations; the rest is what the instrument sends. When it runs out the
// instrument falls silent and every wait times out.

#include "runtime/visa/InstrumentSession.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace Tollmark::Varnock::Runtime::Visa;

namespace
{

class ScriptedTransport final : public Transport
{
public:
    ScriptedTransport(std::string input, bool endAtNul)
        : input_(std::move(input)), endAtNul_(endAtNul)
    {
    }

    ViStatus Write(std::string_view, std::string_view, const Deadline&) override
    {
        return kSuccess;
    }

    ViStatus Read(std::string& out, std::size_t max, ReadMode mode, const Deadline&,
                  bool& end) override
    {
        end = false;
        while (max > 0)
        {
            if (at_ >= input_.size())
            {
                return kErrorTimeout;
            }
            char c = input_[at_++];
            if (endAtNul_ && c == '\0')
            {
                end = true;
                return kSuccess;
            }
            out.push_back(c);
            --max;
            if (!endAtNul_ && mode == ReadMode::Text && c == '\n')
            {
                end = true;
                return kSuccess;
            }
        }
        return kSuccess;
    }

    ViStatus Clear(const Deadline&) override { return kSuccess; }
    ViStatus ReadStatusByte(std::uint8_t& statusByte, const Deadline&) override
    {
        statusByte = 0;
        return kSuccess;
    }
    void Shutdown() override {}
    std::string LastError() const override { return "scripted"; }

private:
    std::string input_;
    std::size_t at_ = 0;
    bool endAtNul_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    std::uint8_t control = data[0];
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    InstrumentSession session(std::make_unique<ScriptedTransport>(input, (control & 1) != 0),
                              (control & 1) ? TransportKind::Hislip : TransportKind::RawSocket, 0);
    int limit = (control >> 4) * 3 - 1; // -1 (no limit) up to 44
    for (int step = 0; step < 8; ++step)
    {
        std::string text;
        bool present = false;
        int saved = 0;
        switch ((control >> 1 ^ step) % 6)
        {
        case 0:
            session.Read(text, limit);
            if (limit >= 0 && text.size() > static_cast<std::size_t>(limit))
            {
                __builtin_trap();
            }
            break;
        case 1:
            session.ReadBinary(text, limit);
            if (limit > 0 && text.size() > static_cast<std::size_t>(limit))
            {
                __builtin_trap();
            }
            break;
        case 2:
            session.WriteAndWaitTillDone("X", 0, false);
            break;
        case 3:
            session.CheckOption("Q27", present);
            break;
        case 4:
            session.SaveErrorQueue(saved);
            if (saved > InstrumentSession::kMaxSavedErrors * 8)
            {
                __builtin_trap();
            }
            text = session.TakeSavedErrors(limit);
            if (limit >= 0 && text.size() > static_cast<std::size_t>(limit))
            {
                __builtin_trap();
            }
            break;
        default:
            session.Query("Q?", text, limit);
            break;
        }
    }
    return 0;
}
