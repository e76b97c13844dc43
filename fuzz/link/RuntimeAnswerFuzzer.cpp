// The block's decoder of runtime answers, for every answer kind (chosen by
// the first byte), and the runtime's decoder of block answers. Whatever is
// accepted must lie inside the answer; nothing may read past it.

#include "common/link/BlockFunctionCodec.h"
#include "common/link/RuntimeCallCodec.h"

#include <cstdint>
#include <cstdlib>

namespace W = Tollmark::Varnock::Common::Link;

namespace
{

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool Inside(std::string_view part, W::Bytes message)
{
    auto* p = reinterpret_cast<const std::uint8_t*>(part.data());
    return part.empty() ||
           (p >= message.data() && p + part.size() <= message.data() + message.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr int kKinds = static_cast<int>(W::AnswerKind::F64Pair) + 1;
    W::Bytes answer(data + 1, size - 1);
    const int selector = data[0];
    try
    {
        if (selector < kKinds)
        {
            W::DecodedAnswer decoded =
                W::DecodeAnswer(static_cast<W::AnswerKind>(selector), answer);
            Require(Inside(decoded.error, answer) && Inside(decoded.value.data, answer));
            if (decoded.ok && static_cast<W::AnswerKind>(selector) == W::AnswerKind::Reply &&
                !decoded.value.data.empty())
                Require(W::ReadRecordSize(
                            reinterpret_cast<const std::uint8_t*>(decoded.value.data.data())) ==
                        static_cast<std::int32_t>(decoded.value.data.size()));
        }
        else
        {
            auto command = static_cast<W::BlockCommand>(selector % 4);
            W::BlockAnswer decoded = W::DecodeBlockAnswer(command, answer);
            if (decoded.ok && command == W::BlockCommand::CheckBlock)
                W::ReadCheckRecord(decoded.record);
        }
    }
    catch (const W::WireError&)
    {
    }
    return 0;
}
