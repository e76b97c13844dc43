#include "common/RuntimeWrapperCustomer.h"
#include "tests/common/BlockFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tollmark::Varnock;

namespace
{

const std::string kPrefix = "Tollmark::Varnock::Common::RuntimeWrapperCustomer::";

std::string ExpectedMessage(const std::string& name)
{
    return "The execution method" + kPrefix + name +
           " is not supported in DLL mode without Varnock environment. Please do not use this "
           "function in DLL mode.";
}

TEST(RuntimeWrapperCustomer, EveryOperationThrowsNamingItself)
{
    Common::RuntimeWrapperCustomer wrapper(nullptr);
    std::string text = "x";
    void* handle = nullptr;
    int number = 0;
    char* buffer = nullptr;
    char chars[256] = {};
    bool flag = false;
    double real = 0.0;
    unsigned long long wide = 0;
    const std::vector<std::string> values{"1", "2"};

    const std::vector<std::pair<std::string, std::function<void()>>> operations = {
        {"GetTestProcedureName", [&] { wrapper.GetTestProcedureName(); }},
        {"GetGlobalScpiDebugLevel", [&] { wrapper.GetGlobalScpiDebugLevel(); }},
        {"SetGlobalScpiDebugLevel", [&] { wrapper.SetGlobalScpiDebugLevel(1); }},
        {"GetGlobalLogLevel", [&] { wrapper.GetGlobalLogLevel(); }},
        {"SetBlockLogLevel", [&] { wrapper.SetBlockLogLevel(1); }},
        {"GetPath", [&] { wrapper.GetPath(1); }},
        {"GetFirmwareVersion", [&] { wrapper.GetFirmwareVersion(); }},
        {"SetFirmwareVersion", [&] { wrapper.SetFirmwareVersion(std::string("x")); }},
        {"SequencerAbort", [&] { wrapper.SequencerAbort(1); }},
        {"WaitAll", [&] { wrapper.WaitAll(); }},
        {"WaitDebug", [&] { wrapper.WaitDebug(); }},
        {"WaitDebugOnce", [&] { wrapper.WaitDebugOnce(); }},
        {"SetDutFolderName", [&] { wrapper.SetDutFolderName(text); }},
        {"RemoteCopy", [&] { wrapper.RemoteCopy("x", "x", "x"); }},
        {"SendLogExecution", [&] { wrapper.SendLogExecution("x"); }},
        {"SendLogExecution", [&] { wrapper.SendLogExecution(text); }},
        {"SendLogConsole", [&] { wrapper.SendLogConsole(1, 1, "x"); }},
        {"SendLogConsole", [&] { wrapper.SendLogConsole(1, 1, text); }},
        {"SendLogConsole", [&] { wrapper.SendLogConsole(1, "x"); }},
        {"SendLogConsole", [&] { wrapper.SendLogConsole(1, text); }},
        {"SendSyncLogConsole", [&] { wrapper.SendSyncLogConsole(1, 1, "x"); }},
        {"SendSyncLogConsole", [&] { wrapper.SendSyncLogConsole(1, 1, text); }},
        {"SendSyncLogConsole", [&] { wrapper.SendSyncLogConsole(1, "x"); }},
        {"SendSyncLogConsole", [&] { wrapper.SendSyncLogConsole(1, text); }},
        {"SendSyncLogResult", [&] { wrapper.SendSyncLogResult(1u, "x", "x", "x"); }},
        {"SendAsyncLogResult", [&] { wrapper.SendAsyncLogResult(1u, "x", "x", "x"); }},
        {"SendSyncLogResultDouble",
         [&] { wrapper.SendSyncLogResultDouble(1u, "x", "x", 1u, 1.0); }},
        {"SendAsyncLogResultDouble",
         [&] { wrapper.SendAsyncLogResultDouble(1u, "x", "x", 1u, 1.0); }},
        {"SendSyncLogResultInt", [&] { wrapper.SendSyncLogResultInt(1u, "x", "x", 1); }},
        {"SendAsyncLogResultInt", [&] { wrapper.SendAsyncLogResultInt(1u, "x", "x", 1); }},
        {"SendSyncLogResultByte",
         [&] { wrapper.SendSyncLogResultByte(1u, "x", "x", static_cast<unsigned char>(1)); }},
        {"SendAsyncLogResultByte",
         [&] { wrapper.SendAsyncLogResultByte(1u, "x", "x", static_cast<unsigned char>(1)); }},
        {"SendSyncGetPathLoss", [&] { wrapper.SendSyncGetPathLoss("x", 1.0, 1.0); }},
        {"SendSyncGetPathLoss", [&] { wrapper.SendSyncGetPathLoss(text, 1.0, 1.0); }},
        {"WaitForAsyncReply", [&] { wrapper.WaitForAsyncReply(text); }},
        {"WaitForAnyAsyncReply", [&] { wrapper.WaitForAnyAsyncReply(); }},
        {"SendSyncMsg", [&] { wrapper.SendSyncMsg(std::string("x"), std::string("x")); }},
        {"SendSyncMsgData",
         [&] { wrapper.SendSyncMsgData(std::string("x"), std::string("x"), nullptr); }},
        {"SendSyncMsgString",
         [&] { wrapper.SendSyncMsgString(std::string("x"), std::string("x"), std::string("x")); }},
        {"SendSyncSetDutFolderName", [&] { wrapper.SendSyncSetDutFolderName("x"); }},
        {"SendAsyncMsg", [&] { wrapper.SendAsyncMsg(std::string("x"), std::string("x")); }},
        {"SendAsyncMsgData",
         [&] { wrapper.SendAsyncMsgData(std::string("x"), std::string("x"), nullptr); }},
        {"SendAsyncMsgString",
         [&] { wrapper.SendAsyncMsgString(std::string("x"), std::string("x"), std::string("x")); }},
        {"SendAsyncReplyMsg",
         [&] { wrapper.SendAsyncReplyMsg(std::string("x"), std::string("x")); }},
        {"SendAsyncReplyMsgData",
         [&] { wrapper.SendAsyncReplyMsgData(std::string("x"), std::string("x"), nullptr); }},
        {"SendAsyncReplyMsgString",
         [&] {
             wrapper.SendAsyncReplyMsgString(std::string("x"), std::string("x"), std::string("x"));
         }},
        {"SendReplyMsg", [&] { wrapper.SendReplyMsg(handle, std::string("x"), nullptr); }},
        {"SendReplyMsgData", [&] { wrapper.SendReplyMsgData(handle, std::string("x"), nullptr); }},
        {"SendReplyMsgString",
         [&] { wrapper.SendReplyMsgString(handle, std::string("x"), std::string("x")); }},
        {"FreeMessageRuntime", [&] { wrapper.FreeMessageRuntime(nullptr); }},
        {"CreateTrace", [&] { wrapper.CreateTrace(text); }},
        {"DeleteTrace", [&] { wrapper.DeleteTrace(1); }},
        {"SetTraceUnitLine", [&] { wrapper.SetTraceUnitLine(1, text); }},
        {"SetTraceHeaderLine", [&] { wrapper.SetTraceHeaderLine(1, text); }},
        {"AddTraceCommentLine", [&] { wrapper.AddTraceCommentLine(1, text); }},
        {"AddTraceColumnFromVector",
         [&] { wrapper.AddTraceColumnFromVector(1, values, text, text, 1); }},
        {"AddTraceColumnFromVector", [&] { wrapper.AddTraceColumnFromVector(1, values, text); }},
        {"AddTraceColumnFromString",
         [&] { wrapper.AddTraceColumnFromString(1, text, 'c', text, text); }},
        {"AddTraceColumnFromString", [&] { wrapper.AddTraceColumnFromString(1, text, 'c', text); }},
        {"AddTraceColumnFromStringUnit",
         [&] { wrapper.AddTraceColumnFromStringUnit(1, "x", 'c', "x", "x", 1); }},
        {"SendAsyncLogTrace",
         [&] { wrapper.SendAsyncLogTrace(1, static_cast<unsigned char>(1), std::string("x")); }},
        {"CreateTimer", [&] { wrapper.CreateTimer(); }},
        {"CreateTimerManual", [&] { wrapper.CreateTimerManual(1); }},
        {"DeleteTimer", [&] { wrapper.DeleteTimer(1); }},
        {"DeleteTimerManual", [&] { wrapper.DeleteTimerManual(1); }},
        {"StartTimer", [&] { wrapper.StartTimer(1); }},
        {"StartTimerManual", [&] { wrapper.StartTimerManual(1); }},
        {"StopTimer", [&] { wrapper.StopTimer(1); }},
        {"StopTimerManual", [&] { wrapper.StopTimerManual(1); }},
        {"GetElapsedTime", [&] { wrapper.GetElapsedTime(1); }},
        {"GetElapsedTimeManual", [&] { wrapper.GetElapsedTimeManual(1); }},
        {"GetElapsedTimeMs", [&] { wrapper.GetElapsedTimeMs(1); }},
        {"GetElapsedTimeMsManual", [&] { wrapper.GetElapsedTimeMsManual(1); }},
        {"SnpCreateReader", [&] { wrapper.SnpCreateReader(); }},
        {"SnpDeleteSnpReader", [&] { wrapper.SnpDeleteSnpReader(1); }},
        {"SnpGetAbsValue", [&] { wrapper.SnpGetAbsValue(1, "x", 1.0, 1, 1); }},
        {"SnpGetComplexValue", [&] { wrapper.SnpGetComplexValue(1, "x", 1.0, 1, 1, real, real); }},
        {"SnpGetPhase", [&] { wrapper.SnpGetPhase(1, "x", 1.0, 1, 1); }},
        {"SnpReadFile", [&] { wrapper.SnpReadFile(1, "x"); }},
        {"GetForceCommand", [&] { wrapper.GetForceCommand(); }},
        {"SetForceCommand", [&] { wrapper.SetForceCommand(true); }},
        {"SetDirtyAllParameters", [&] { wrapper.SetDirtyAllParameters(1); }},
        {"SetDeviceParamDouble", [&] { wrapper.SetDeviceParamDouble(1, "x", 1.0); }},
        {"SetDeviceParamBool", [&] { wrapper.SetDeviceParamBool(1, "x", true); }},
        {"SetDeviceParamCharPtr",
         [&] { wrapper.SetDeviceParamCharPtr(1, "x", std::size_t{1}, std::string("x")); }},
        {"SetDeviceParamInt", [&] { wrapper.SetDeviceParamInt(1, "x", 1); }},
        {"SetDeviceParamChar", [&] { wrapper.SetDeviceParamChar(1, "x", 'c'); }},
        {"SetDeviceParamByte",
         [&] { wrapper.SetDeviceParamByte(1, "x", static_cast<unsigned char>(1)); }},
        {"GetDeviceParamDouble", [&] { wrapper.GetDeviceParamDouble(1, "x"); }},
        {"GetDeviceParamDouble", [&] { wrapper.GetDeviceParamDouble(1, "x", flag); }},
        {"GetDeviceParamBool", [&] { wrapper.GetDeviceParamBool(1, "x"); }},
        {"GetDeviceParamBool", [&] { wrapper.GetDeviceParamBool(1, "x", flag); }},
        {"GetDeviceParamCharPtr", [&] { wrapper.GetDeviceParamCharPtr(1, "x", chars); }},
        {"GetDeviceParamCharPtr", [&] { wrapper.GetDeviceParamCharPtr(1, "x", flag, chars); }},
        {"GetDeviceParamInt", [&] { wrapper.GetDeviceParamInt(1, "x"); }},
        {"GetDeviceParamInt", [&] { wrapper.GetDeviceParamInt(1, "x", flag); }},
        {"GetDeviceParamChar", [&] { wrapper.GetDeviceParamChar(1, "x"); }},
        {"GetDeviceParamChar", [&] { wrapper.GetDeviceParamChar(1, "x", flag); }},
        {"GetDeviceParamByte", [&] { wrapper.GetDeviceParamByte(1, "x"); }},
        {"GetDeviceParamByte", [&] { wrapper.GetDeviceParamByte(1, "x", flag); }},
        {"GetDeviceParamDirtyFlag", [&] { wrapper.GetDeviceParamDirtyFlag(1, "x"); }},
        {"SetDeviceParamDirtyFlag", [&] { wrapper.SetDeviceParamDirtyFlag(1, "x", true); }},
        {"VisaOpenConn", [&] { wrapper.VisaOpenConn("x", &number, 1); }},
        {"VisaCloseConn", [&] { wrapper.VisaCloseConn(1); }},
        {"VisaQueryConn", [&] { wrapper.VisaQueryConn(1, "x", &buffer, 1); }},
        {"VisaReadConnBinary", [&] { wrapper.VisaReadConnBinary(1, &number, &number); }},
        {"VisaReadConn", [&] { wrapper.VisaReadConn(1, &buffer, 1); }},
        {"VisaWriteConn", [&] { wrapper.VisaWriteConn(1, "x", 1); }},
        {"VisaWriteAndWaitTillDone", [&] { wrapper.VisaWriteAndWaitTillDone(1, "x", 1, true); }},
        {"VisaGetStatus", [&] { wrapper.VisaGetStatus(1); }},
        {"VisaResetStatus", [&] { wrapper.VisaResetStatus(1); }},
        {"VisaCheckOption", [&] { wrapper.VisaCheckOption(1, "x"); }},
        {"VisaGetSavedErrors", [&] { wrapper.VisaGetSavedErrors(1, &buffer, 1); }},
        {"VisaSaveErrorQueue", [&] { wrapper.VisaSaveErrorQueue(1); }},
        {"VisaGetResource", [&] { wrapper.VisaGetResource(1, &buffer); }},
        {"VisaConnSetAttr", [&] { wrapper.VisaConnSetAttr(1, 1ul, 1ull); }},
        {"VisaConnGetAttr", [&] { wrapper.VisaConnGetAttr(1, 1ul, &wide); }},
        {"VisaGetSession", [&] { wrapper.VisaGetSession(1); }},
        {"VisaReadUntilBufferEmpty", [&] { wrapper.VisaReadUntilBufferEmpty(1, text); }},
    };

    EXPECT_EQ(operations.size(), 119u);
    for (const auto& [name, call] : operations)
    {
        SCOPED_TRACE(name);
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const Common::FunctionNotSupportedException& error)
        {
            EXPECT_EQ(error.FunctionName(), kPrefix + name);
            EXPECT_EQ(error.what(), ExpectedMessage(name));
        }
    }
    // Nothing was written through the output arguments.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(chars[0], '\0');
}

TEST(CustomerMode, ForwardedOperationsThrowWhileBlockServicesKeepWorking)
{
    Common::BlockInstanceDllInfo info = Testing::MakeInstanceInfo({.logLevel = 2});
    Testing::TestBlock block(info);

    try
    {
        block.SendSyncLogConsole(1, 3, "shown %d", 1);
        ADD_FAILURE() << "no exception";
    }
    catch (const Common::FunctionNotSupportedException& error)
    {
        EXPECT_EQ(error.what(), ExpectedMessage("SendSyncLogConsole"));
    }
    EXPECT_THROW(block.GetTestProcedureName(), Common::FunctionNotSupportedException);
    EXPECT_THROW(block.SetDeviceParamDouble(1, "Frequency", 1.0),
                 Common::FunctionNotSupportedException);
    EXPECT_THROW(block.VisaWrite(1, "*RST"), Common::FunctionNotSupportedException);
    EXPECT_THROW(block.CreateTimerManual(0), Common::FunctionNotSupportedException);

    // A message the filter drops never reaches the wrapper.
    EXPECT_NO_THROW(block.SendLogConsole(3, "dropped"));
    EXPECT_NO_THROW(block.SendLogConsole(0, std::string("dropped")));
    const int timer = block.CreateTimer();
    EXPECT_EQ(timer, 1);
    EXPECT_NO_THROW(block.StopTimer(timer));
    EXPECT_EQ(block.GetBlockName(), "TestBlock");
    EXPECT_EQ(block.GetBlockLogLevel(), 2u);
    // Emulated status answers need no runtime either.
    block.SetEmulationMode(true);
    EXPECT_EQ(block.VisaGetStatus(1, -7), -7);
}

} // namespace
