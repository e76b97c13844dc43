// A generated test block on a recording fake runtime, and helpers to build
// parameter records the way the channel link delivers them.
#pragma once

#include "common/MessageRecord.h"
#include "test/B_DeviceTMAnalyzerTestBlock.h"
#include "tests/support/FakeRuntimeWrapper.h"
#include "tests/support/TestBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TM_B_DeviceTMAnalyzer::Testing
{

using Tollmark::Varnock::Testing::FakeRuntimeWrapper;
using Tollmark::Varnock::Testing::RecordedCall;

// A raw record as another process would deliver it: malloc'd, header filled,
// payload of payloadSize bytes (recordSize says so, unless told otherwise).
struct RawRecord
{
    void* payload = nullptr;
    RawRecord(std::size_t payloadSize, std::int32_t recordSize = -1, std::uint32_t word0 = 7,
              std::uint32_t word1 = 8)
    {
        unsigned char* block = static_cast<unsigned char*>(std::malloc(payloadSize + 25));
        std::memset(block, 0, payloadSize + 25);
        Tollmark::Varnock::Common::MessageHeader header{};
        header.contextWord0 = word0;
        header.contextWord1 = word1;
        header.recordSize =
            recordSize >= 0 ? recordSize : static_cast<std::int32_t>(payloadSize + 25);
        header.reservedWord = -1;
        std::memcpy(block, &header, sizeof header);
        payload = block + 25;
    }
    ~RawRecord() { std::free(static_cast<unsigned char*>(payload) - 25); }
    RawRecord(const RawRecord&) = delete;
    RawRecord& operator=(const RawRecord&) = delete;
    unsigned char* Bytes() { return static_cast<unsigned char*>(payload); }
};

// A record header copied into plain (aligned) members, so that test macros
// may bind references to its fields.
struct Header
{
    std::uint32_t contextWord0, contextWord1, contextWord2, contextWord3;
    std::uint8_t contextByte;
    std::int32_t recordSize, reservedWord;
};

inline Header Unpacked(const Tollmark::Varnock::Common::MessageHeader& packed)
{
    return Header{packed.contextWord0, packed.contextWord1, packed.contextWord2,
                  packed.contextWord3, packed.contextByte,  packed.recordSize,
                  packed.reservedWord};
}

inline Header HeaderOf(const std::vector<unsigned char>& record)
{
    Tollmark::Varnock::Common::MessageHeader header{};
    if (record.size() >= sizeof header)
        std::memcpy(&header, record.data(), sizeof header);
    return Unpacked(header);
}

inline Header HeaderOf(const void* payload)
{
    return Unpacked(Tollmark::Varnock::Common::ReadMessageHeader(payload));
}

class DefinitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakeRuntimeWrapper>();
        runtime = fake.get();
        Tollmark::Varnock::Testing::InstanceSettings settings;
        settings.name = "Analyzer";
        settings.typeName = "B_DeviceTMAnalyzer";
        settings.logLevel = 4;
        settings.wrapper = fake.release();
        block = std::make_unique<B_DeviceTMAnalyzerTestBlock>(
            Tollmark::Varnock::Testing::MakeInstanceInfo(settings));
    }

    // The console lines logged at a level, in order.
    std::vector<std::string> ConsoleAt(int level) const
    {
        std::vector<std::string> lines;
        for (const RecordedCall& call : runtime->CallsNamed("SendLogConsole"))
            if (!call.args.empty() && call.args.front() == std::to_string(level))
                lines.push_back(call.args.back());
        return lines;
    }

    // Dispatches functionId with the given record and reply token.
    void Deliver(const std::string& functionId, void* payload, std::uint64_t token,
                 const std::string& resultTag = "tag", const std::string& spareText = "spare")
    {
        replyToken_ = token;
        void* parameter = payload;
        void* handle = &replyToken_;
        block->ReceiveMessageUserCallback("Analyzer", spareText, functionId, resultTag, parameter,
                                          handle, "route");
        EXPECT_EQ(parameter, payload) << "the caller's parameter variable must stay as it was";
    }

    FakeRuntimeWrapper* runtime = nullptr; // owned by the block
    std::unique_ptr<B_DeviceTMAnalyzerTestBlock> block;
    std::uint64_t replyToken_ = 0;
};

} // namespace TM_B_DeviceTMAnalyzer::Testing
