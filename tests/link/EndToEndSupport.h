#pragma once

// What the end-to-end tests of the link share on every system: the Init
// record, the reply text of a record, and a fixture with one analyzer
// instance in the host and a link to it. The system's part (where the
// channels live) is the derived fixture's SetUp.

#include "runtime/link/BlockLink.h"
#include "runtime/link/SurrogateHost.h"
#include "tests/link/ScriptedInstrument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace LinkTest
{

namespace Link = Tollmark::Varnock::Runtime::Link;

inline std::string TextField(std::string text, std::size_t capacity)
{
    text.resize(capacity, '\0');
    return text;
}

template <class T> void Put(std::vector<std::uint8_t>& payload, std::size_t offset, const T& value)
{
    std::memcpy(payload.data() + offset, &value, sizeof value);
}

// InitType: payload 564 bytes.
inline Link::RecordBytes InitRecord(const std::string& resource)
{
    std::vector<std::uint8_t> payload(564, 0);
    const std::string visa = TextField(resource, 255);
    std::memcpy(payload.data() + 1, visa.data(), visa.size());
    payload[258] = 1; // DisplayUpdate
    const std::string ip = TextField("192.168.0.2", 255);
    std::memcpy(payload.data() + 259, ip.data(), ip.size());
    Put(payload, 514, 10);   // RfAttenuation
    Put(payload, 518, 10.0); // RefLevel
    Put(payload, 526, 0.0);  // RefLevelOffset
    const std::string osc = TextField("INT", 30);
    std::memcpy(payload.data() + 534, osc.data(), osc.size());
    return Link::BlockLink::MakeRecord({1, 7, 0, 1, 0}, payload);
}

// The reply text of a text reply record: NUL-terminated from byte 25 on.
inline std::string ReplyText(const std::optional<Link::RecordBytes>& record)
{
    if (!record || record->size() <= 25)
        return "<no record>";
    return std::string(reinterpret_cast<const char*>(record->data() + 25));
}

class EndToEndFixture : public ::testing::Test
{
protected:
    // The host's options for one analyzer instance and the link's to it.
    void AddAnalyzerInstance(bool emulation)
    {
        hostOptions_.hostPath = VARNOCK_HOST_PATH;
        hostOptions_.libraryPath = VARNOCK_BLOCK_LIBRARY_PATH;
        Link::HostInstance instance;
        instance.name = "Analyzer";
        instance.label = "TMAnalyzer";
        instance.blockChannel = "analyzer-block";
        instance.runtimeChannel = "analyzer-runtime";
        instance.logLevel = 4;
        instance.emulation = emulation;
        hostOptions_.instances.push_back(instance);
        hostOptions_.onLine = [this](Link::HostStream, const std::string& line)
        {
            std::lock_guard<std::mutex> lock(hostLinesMutex_);
            hostLines_ += line + "\n";
        };
        linkOptions_.instance = instance.name;
        linkOptions_.blockChannel = instance.blockChannel;
        linkOptions_.runtimeChannel = instance.runtimeChannel;
    }

    Link::ExecuteResult Run(const std::string& functionId, Link::RecordBytes record)
    {
        Link::ExecuteCall call;
        call.functionId = functionId;
        call.resultTag = functionId + "#1";
        call.replyRoute = "Sequencer";
        call.record = std::move(record);
        return link_->Execute(call);
    }

    std::string HostLines()
    {
        std::lock_guard<std::mutex> lock(hostLinesMutex_);
        return hostLines_;
    }

    Link::HostOptions hostOptions_;
    Link::BlockLinkOptions linkOptions_;
    ScriptedInstrument instrument_;
    std::unique_ptr<Link::BlockLink> link_;
    std::mutex hostLinesMutex_;
    std::string hostLines_;
};

} // namespace LinkTest
