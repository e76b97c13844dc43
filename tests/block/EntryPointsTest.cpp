// Drives the built block library only through its exported C functions, the
// way the host does: the exports must be found by their plain names, and the
// instance registry must behave by name.

#include "common/BlockInstanceDllInfo.h"
#include "common/FrameworkRecords.h"
#include "common/IVarnockCallback.h"
#include "common/platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{

namespace Platform = Tollmark::Varnock::Common::Platform;
using Tollmark::Varnock::Common::BlockInstanceDllInfo;
using Tollmark::Varnock::Common::MessagePtr;
using Tollmark::Varnock::Common::Internal::IVarnockCallback;
using Tollmark::Varnock::Common::Internal::ReplyCatchType;
using Tollmark::Varnock::Common::Internal::ReplyCheckBlockType;

using InstantiateFn = void (*)(const BlockInstanceDllInfo*);
using AddFn = void (*)(const char*, IVarnockCallback*);
using CheckFn = void (*)(const char*, char*);
using CatchFn = void (*)(const char*, void*);
using DeleteFn = void (*)(const char*);
using ReceiveFn = void (*)(const char*, const char*, const char*, const char*, void**, void**,
                           const char*);

const char* const kNoWorker = ", Worker is not initialized. Please add the 'Init' BlockFunction "
                              "to your test procedure.";

// A record as the block allocates it: 25 header bytes, then the payload.
template <class Record> MessagePtr<Record> NewRecord()
{
    auto* block = static_cast<unsigned char*>(std::calloc(1, 25 + sizeof(Record)));
    return MessagePtr<Record>(reinterpret_cast<Record*>(block + 25));
}

// An instance made elsewhere and handed over with AddBlock.
class ForeignInstance : public IVarnockCallback
{
public:
    explicit ForeignInstance(bool* destroyed, std::string message)
        : destroyed_(destroyed), message_(std::move(message))
    {
    }
    ~ForeignInstance() override { *destroyed_ = true; }

    void ReceiveMessageUserCallback(std::string, std::string, std::string functionId, std::string,
                                    void*&, void*&, std::string) override
    {
        lastFunction = functionId;
    }
    MessagePtr<ReplyCheckBlockType> CheckBlock(std::string) override
    {
        auto reply = NewRecord<ReplyCheckBlockType>();
        reply->CheckResult = true;
        std::memset(reply->CheckMessage, 'x', sizeof(reply->CheckMessage)); // no terminator
        std::memcpy(reply->CheckMessage, message_.c_str(),
                    std::min(message_.size() + 1, sizeof(reply->CheckMessage)));
        return reply;
    }
    MessagePtr<ReplyCatchType> Catch(std::string) override { return NewRecord<ReplyCatchType>(); }

    std::string lastFunction;

private:
    bool* destroyed_;
    std::string message_;
};

class BlockLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        library = Platform::OpenLibrary(VARNOCK_BLOCK_LIBRARY);
        ASSERT_NE(library, nullptr) << Platform::LastLibraryError();
    }

    void SetUp() override
    {
        ASSERT_NE(library, nullptr);
        instantiate_ = Symbol<InstantiateFn>("InstantiateBlock");
        add_ = Symbol<AddFn>("AddBlock");
        check_ = Symbol<CheckFn>("CheckBlock");
        catchFn_ = Symbol<CatchFn>("Catch");
        remove_ = Symbol<DeleteFn>("DeleteUserBlock");
        kill_ = Symbol<DeleteFn>("KillUserBlock");
        receive_ = Symbol<ReceiveFn>("ReceiveMessageUserCallback");
    }

    template <class Fn> static Fn Symbol(const char* name)
    {
        return reinterpret_cast<Fn>(Platform::FindSymbol(library, name));
    }

    // An instance record for the customer runtime (no runtime present).
    static BlockInstanceDllInfo Info(const std::string& name, unsigned int logLevel = 0,
                                     unsigned int runtimeMode = 0)
    {
        BlockInstanceDllInfo info;
        std::memset(&info, 0, sizeof info);
        std::memcpy(info.blockName, name.data(), name.size());
        std::memcpy(info.blockTypeName, "B_DeviceTMAnalyzer", 18);
        info.blockLogLevel = logLevel;
        info.runtimeMode = runtimeMode;
        return info;
    }

    template <class Fn> static std::string FailureOf(Fn&& fn)
    {
        try
        {
            fn();
        }
        catch (const std::out_of_range&)
        {
            return "out of range";
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return "(no exception)";
    }

    // Catch with log level 0 needs no runtime; with log level 4 its log line
    // reaches the customer runtime, which refuses it. So Catch tells apart
    // two instances made with these levels.
    std::string CatchOutcome(const char* name)
    {
        return FailureOf([&] { catchFn_(name, nullptr); });
    }

    static inline Platform::LibraryHandle library = nullptr;
    InstantiateFn instantiate_ = nullptr;
    AddFn add_ = nullptr;
    CheckFn check_ = nullptr;
    CatchFn catchFn_ = nullptr;
    DeleteFn remove_ = nullptr;
    DeleteFn kill_ = nullptr;
    ReceiveFn receive_ = nullptr;
};

TEST_F(BlockLibrary, ExportsItsEntryPointsUndecorated)
{
    EXPECT_NE(instantiate_, nullptr);
    EXPECT_NE(add_, nullptr);
    EXPECT_NE(check_, nullptr);
    EXPECT_NE(catchFn_, nullptr);
    EXPECT_NE(remove_, nullptr);
    EXPECT_NE(receive_, nullptr);
    EXPECT_EQ(kill_, remove_); // one function, two names
    EXPECT_NE(Platform::FindSymbol(library, "GetBlockResource"), nullptr);

    using RecordSizeFn = int (*)(const char*);
    const auto recordSize = Symbol<RecordSizeFn>("GetParameterRecordSize");
    ASSERT_NE(recordSize, nullptr);
    EXPECT_EQ(recordSize("Init"), 589);
    EXPECT_EQ(recordSize("PrintIdentity"), 26);
    EXPECT_EQ(recordSize("init"), -1);
    EXPECT_EQ(recordSize(nullptr), -1);
}

TEST_F(BlockLibrary, IsFoundByItsFileNameOnceLoaded)
{
    Platform::LibraryHandle loaded = Platform::FindLoadedLibrary(std::string("B_DeviceTMAnalyzer") +
                                                                 Platform::SharedLibrarySuffix());
    EXPECT_EQ(loaded, library);
    Platform::CloseLibrary(loaded);
}

TEST_F(BlockLibrary, InstancesAreReachedByNameUntilDeleted)
{
    const auto info = Info("Analyzer");
    instantiate_(&info);

    char result[256];
    EXPECT_EQ(FailureOf([&] { check_("Analyzer", result); }), kNoWorker);
    EXPECT_EQ(CatchOutcome("Analyzer"), "(no exception)");

    // OpenType: a record without fields, one payload byte.
    unsigned char openRecord[26] = {};
    const std::int32_t recordSize = 26, reserved = -1;
    std::memcpy(openRecord + 17, &recordSize, 4);
    std::memcpy(openRecord + 21, &reserved, 4);
    void* parameter = openRecord + 25;
    unsigned long long token = 0; // no reply wanted
    void* handle = &token;
    EXPECT_EQ(FailureOf([&] { receive_("Analyzer", "", "Open", "tag", &parameter, &handle, ""); }),
              "(no exception)");

    remove_("Analyzer");
    EXPECT_EQ(FailureOf([&] { check_("Analyzer", result); }), "out of range");
    EXPECT_EQ(CatchOutcome("Analyzer"), "out of range");
    EXPECT_EQ(FailureOf([&] { remove_("Analyzer"); }), "out of range");
    EXPECT_EQ(FailureOf([&] { receive_("Analyzer", "", "Open", "", &parameter, &handle, ""); }),
              "out of range");
}

TEST_F(BlockLibrary, ANameCanBeUsedAgainAfterDeletion)
{
    const auto quiet = Info("Reused", 0);
    const auto loud = Info("Reused", 4);
    instantiate_(&quiet);
    kill_("Reused");
    instantiate_(&loud);
    EXPECT_NE(CatchOutcome("Reused"), "(no exception)"); // the new, loud instance
    remove_("Reused");
}

TEST_F(BlockLibrary, ASecondInstanceUnderATakenNameChangesNothing)
{
    const auto first = Info("Twice", 0);
    const auto second = Info("Twice", 4);
    instantiate_(&first);
    instantiate_(&second);
    EXPECT_EQ(CatchOutcome("Twice"), "(no exception)"); // still the first instance
    remove_("Twice");
    EXPECT_EQ(CatchOutcome("Twice"), "out of range");
}

TEST_F(BlockLibrary, NamesAreCaseSensitive)
{
    const auto upper = Info("Case", 0);
    instantiate_(&upper);
    EXPECT_EQ(CatchOutcome("case"), "out of range");
    const auto lower = Info("case", 4);
    instantiate_(&lower);
    EXPECT_EQ(CatchOutcome("Case"), "(no exception)");
    EXPECT_NE(CatchOutcome("case"), "(no exception)");
    remove_("Case");
    remove_("case");
}

TEST_F(BlockLibrary, AnUnknownRuntimeModeRegistersNothing)
{
    const auto info = Info("BadMode", 0, 2);
    EXPECT_EQ(FailureOf([&] { instantiate_(&info); }), "This mode does not exist...");
    EXPECT_EQ(CatchOutcome("BadMode"), "out of range");
    // The name is still free.
    const auto good = Info("BadMode", 0, 0);
    instantiate_(&good);
    EXPECT_EQ(CatchOutcome("BadMode"), "(no exception)");
    remove_("BadMode");
}

TEST_F(BlockLibrary, AddedInstancesAnswerChecksAndAreDestroyedOnDelete)
{
    bool destroyed = false;
    add_("Foreign", new ForeignInstance(&destroyed, "all good"));

    char result[256];
    std::memset(result, 0x55, sizeof result);
    check_("Foreign", result);
    EXPECT_EQ(result[0], 1);
    EXPECT_STREQ(result + 1, "all good");

    // A message that fills its field is cut to 254 characters.
    bool otherDestroyed = false;
    add_("Long", new ForeignInstance(&otherDestroyed, std::string(400, 'm')));
    check_("Long", result);
    EXPECT_EQ(std::strlen(result + 1), 254u);

    // An added name that is taken stays with its first instance.
    bool extraDestroyed = false;
    auto* extra = new ForeignInstance(&extraDestroyed, "extra");
    add_("Foreign", extra);
    check_("Foreign", result);
    EXPECT_STREQ(result + 1, "all good");
    delete extra;

    remove_("Foreign");
    remove_("Long");
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(otherDestroyed);
}

// The instance's receive thread may be inside a block function when the host
// deletes the instance: the deletion waits for the call to return, and a call
// that comes meanwhile is refused instead of reaching a half-destroyed block.
std::atomic<int> slowCallStage{0}; // 1 inside the call, 2 returned
std::atomic<bool> slowDestroyedDuringCall{false};

class SlowInstance : public ForeignInstance
{
public:
    using ForeignInstance::ForeignInstance;
    ~SlowInstance() override { slowDestroyedDuringCall = slowCallStage == 1; }
    void ReceiveMessageUserCallback(std::string, std::string, std::string, std::string, void*&,
                                    void*&, std::string) override
    {
        slowCallStage = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // waiting for an answer
        slowCallStage = 2;
    }
};

TEST_F(BlockLibrary, DeleteWaitsForTheRunningCallAndRefusesNewOnes)
{
    bool destroyed = false;
    add_("Slow", new SlowInstance(&destroyed, "slow"));
    std::thread receiver(
        [&]
        {
            void* parameter = nullptr;
            void* reply = nullptr;
            receive_("Slow", "", "Init", "", &parameter, &reply, "");
        });
    while (slowCallStage == 0)
        std::this_thread::yield();
    std::string late;
    std::thread lateCaller(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // while deleting
            late = FailureOf([&] { catchFn_("Slow", nullptr); });
        });
    remove_("Slow");
    EXPECT_EQ(slowCallStage, 2) << "deleted before the running call returned";
    EXPECT_FALSE(slowDestroyedDuringCall);
    EXPECT_TRUE(destroyed);
    receiver.join();
    lateCaller.join();
    EXPECT_EQ(late, "instance 'Slow' is being deleted");
    EXPECT_EQ(FailureOf([&] { catchFn_("Slow", nullptr); }), "out of range") << "gone for good";
}

} // namespace
