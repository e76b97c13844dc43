// Cost of the dispatch of one block function through the recording fake
// runtime, and of record creation, each beside a baseline of the same run:
// the direct virtual call of the block function, and a bare malloc/free of a
// record of the same size.
#include "test/B_DeviceTMAnalyzerTestBlock.h"
#include "tests/support/FakeRuntimeWrapper.h"
#include "tests/support/TestBlock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

using namespace TM_B_DeviceTMAnalyzer;
using Tollmark::Varnock::Testing::FakeRuntimeWrapper;

struct Bench
{
    FakeRuntimeWrapper* runtime = nullptr;
    std::unique_ptr<B_DeviceTMAnalyzerTestBlock> block;

    Bench()
    {
        auto fake = std::make_unique<FakeRuntimeWrapper>();
        runtime = fake.get();
        Tollmark::Varnock::Testing::InstanceSettings settings;
        settings.logLevel = 4;
        settings.wrapper = fake.release();
        block = std::make_unique<B_DeviceTMAnalyzerTestBlock>(
            Tollmark::Varnock::Testing::MakeInstanceInfo(settings));
    }
    // The fake keeps every call; empty it now and then so memory stays flat.
    void Trim(std::size_t iteration)
    {
        if ((iteration & 1023) == 0)
            runtime->ClearCalls();
    }
};

void BM_BaselineDirectBlockFunctionCall(benchmark::State& state)
{
    Bench bench;
    InitTypePtr parameter = bench.block->CreateInitTypePtr(
        true, "TCPIP::10.0.0.2::hislip0", false, false, true, "10.0.0.3", 10, 29.5, 23.5, "E10");
    for (auto _ : state)
    {
        ReplyInitTypePtr reply = bench.block->Init(parameter);
        benchmark::DoNotOptimize(reply.get());
        bench.block->calls.clear();
    }
}
BENCHMARK(BM_BaselineDirectBlockFunctionCall);

void DispatchInit(benchmark::State& state, std::uint64_t token)
{
    Bench bench;
    void* payload = bench.block
                        ->CreateInitTypePtr(true, "TCPIP::10.0.0.2::hislip0", false, false, true,
                                            "10.0.0.3", 10, 29.5, 23.5, "E10")
                        .release();
    std::size_t iteration = 0;
    for (auto _ : state)
    {
        void* parameter = payload;
        void* handle = &token;
        bench.block->ReceiveMessageUserCallback("Analyzer", "", "Init", "tag", parameter, handle,
                                                "route");
        bench.block->calls.clear();
        bench.Trim(++iteration);
    }
    Tollmark::Varnock::Common::FreeMessageDeleter()(payload);
}

void BM_DispatchInitWithReply(benchmark::State& state)
{
    DispatchInit(state, 1);
}
BENCHMARK(BM_DispatchInitWithReply);

void BM_DispatchInitNoReply(benchmark::State& state)
{
    DispatchInit(state, 0);
}
BENCHMARK(BM_DispatchInitNoReply);

// The last id of the table: the longest search.
void BM_DispatchTransferFileNoReply(benchmark::State& state)
{
    Bench bench;
    void* payload = bench.block->CreateTransferFileTypePtr("", "", "C:\\T_M", "x.csv").release();
    std::uint64_t token = 0;
    std::size_t iteration = 0;
    for (auto _ : state)
    {
        void* parameter = payload;
        void* handle = &token;
        bench.block->ReceiveMessageUserCallback("Analyzer", "", "TransferFile", "tag", parameter,
                                                handle, "route");
        bench.block->calls.clear();
        bench.Trim(++iteration);
    }
    Tollmark::Varnock::Common::FreeMessageDeleter()(payload);
}
BENCHMARK(BM_DispatchTransferFileNoReply);

void BM_BaselineMallocFreeInitRecord(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = std::malloc(589);
        benchmark::DoNotOptimize(block);
        std::memset(block, 0, 589);
        benchmark::ClobberMemory();
        std::free(block);
    }
}
BENCHMARK(BM_BaselineMallocFreeInitRecord);

void BM_CreateInitTypePtr(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state)
    {
        InitTypePtr record =
            bench.block->CreateInitTypePtr(true, "TCPIP::10.0.0.2::hislip0", false, false, true,
                                           "10.0.0.3", 10, 29.5, 23.5, "E10");
        benchmark::DoNotOptimize(record.get());
    }
}
BENCHMARK(BM_CreateInitTypePtr);

void BM_CreateReplySCPIWriteTypePtr(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state)
    {
        ReplySCPIWriteTypePtr record = bench.block->CreateReplySCPIWriteTypePtr(0);
        benchmark::DoNotOptimize(record.get());
    }
}
BENCHMARK(BM_CreateReplySCPIWriteTypePtr);

void BM_CreateReplyInitTypePtrFormatted(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state)
    {
        ReplyInitTypePtr record =
            bench.block->CreateReplyInitTypePtr("Analyzer %s, firmware %d.%d", "ZR9", 2, 30);
        benchmark::DoNotOptimize(record.get());
    }
}
BENCHMARK(BM_CreateReplyInitTypePtrFormatted);

} // namespace

BENCHMARK_MAIN();
