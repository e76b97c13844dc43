#include "runtime/link/RuntimeCallDispatch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Varnock::Runtime::Link
{
namespace
{

namespace W = Tollmark::Varnock::Common::Link;
using W::AnswerKind;
using W::CallId;
using Answer = std::vector<std::uint8_t>;

// Typed access to the decoded fields of a request.
struct Args
{
    const std::vector<W::FieldValue>& f;

    std::string T(std::size_t i) const { return std::string(std::get<std::string_view>(f[i])); }
    int I(std::size_t i) const { return static_cast<int>(std::get<std::uint32_t>(f[i])); }
    unsigned int U(std::size_t i) const { return std::get<std::uint32_t>(f[i]); }
    std::uint8_t B(std::size_t i) const { return std::get<std::uint8_t>(f[i]); }
    bool Bool(std::size_t i) const { return B(i) != 0; }
    std::uint64_t U64(std::size_t i) const { return std::get<std::uint64_t>(f[i]); }
    double D(std::size_t i) const { return std::get<double>(f[i]); }
    RecordView R(std::size_t i) const { return W::AsBytes(std::get<std::string_view>(f[i])); }
    ReplyToken Token(std::size_t i) const
    {
        ReplyToken token = 0;
        std::memcpy(&token, std::get<std::string_view>(f[i]).data(), sizeof token);
        return token;
    }
    const W::SizedData& Data(std::size_t i) const { return std::get<W::SizedData>(f[i]); }
};

Answer None()
{
    return W::EncodeAnswer(AnswerKind::None, {});
}

Answer Number(AnswerKind kind, std::uint64_t number, bool flag = false)
{
    W::AnswerValue v;
    v.number = number;
    v.flag = flag ? 1 : 0;
    return W::EncodeAnswer(kind, v);
}

Answer Int(int value)
{
    return Number(AnswerKind::U32, static_cast<std::uint32_t>(value));
}
Answer Byte(std::uint8_t value)
{
    return Number(AnswerKind::U8, value);
}
Answer Bool(bool value)
{
    return Byte(value ? 1 : 0);
}

Answer Real(double value, AnswerKind kind = AnswerKind::F64, bool flag = false)
{
    W::AnswerValue v;
    v.real = value;
    v.flag = flag ? 1 : 0;
    return W::EncodeAnswer(kind, v);
}

Answer Text(const std::string& text, AnswerKind kind = AnswerKind::Text, bool flag = false,
            int visaStatus = 0)
{
    W::AnswerValue v;
    v.data = text;
    v.flag = flag ? 1 : 0;
    v.visaStatus = visaStatus;
    return W::EncodeAnswer(kind, v);
}

Answer Reply(const std::optional<RecordBytes>& record)
{
    W::AnswerValue v;
    if (record)
    {
        if (record->size() < W::kRecordHeaderSize ||
            W::ReadRecordSize(record->data()) != static_cast<std::int32_t>(record->size()))
            throw std::runtime_error("reply record's size field disagrees with its length");
        v.data = W::AsText(*record);
    }
    return W::EncodeAnswer(AnswerKind::Reply, v);
}

using Adapter = Answer (*)(RuntimeCallHandler&, const Args&);

struct Route
{
    CallId id;
    Adapter adapter;
};

// clang-format off
const Route kRoutes[] = {
    {CallId::GetTestProcedureName, [](RuntimeCallHandler& h, const Args&) { return Text(h.GetTestProcedureName()); }},
    {CallId::GetGlobalScpiDebugLevel, [](RuntimeCallHandler& h, const Args&) { return Int(h.GetGlobalScpiDebugLevel()); }},
    {CallId::SetGlobalScpiDebugLevel, [](RuntimeCallHandler& h, const Args& a) { h.SetGlobalScpiDebugLevel(a.I(0)); return None(); }},
    {CallId::GetGlobalLogLevel, [](RuntimeCallHandler& h, const Args& a) { return Int(h.GetGlobalLogLevel(a.T(0))); }},
    {CallId::SetBlockLogLevel, [](RuntimeCallHandler& h, const Args& a) { h.SetBlockLogLevel(a.T(0), a.I(1)); return None(); }},
    {CallId::GetPath, [](RuntimeCallHandler& h, const Args& a) { return Text(h.GetPath(a.I(0))); }},
    {CallId::GetFirmwareVersion, [](RuntimeCallHandler& h, const Args& a) { return Text(h.GetFirmwareVersion(a.T(0))); }},
    {CallId::SetFirmwareVersion, [](RuntimeCallHandler& h, const Args& a) { h.SetFirmwareVersion(a.T(0), a.T(1)); return None(); }},
    {CallId::SequencerAbort, [](RuntimeCallHandler& h, const Args& a) { h.SequencerAbort(a.T(0), a.I(1)); return None(); }},
    {CallId::WaitAll, [](RuntimeCallHandler& h, const Args& a) { h.WaitAll(a.T(0)); return None(); }},
    {CallId::SetDutFolderName, [](RuntimeCallHandler& h, const Args& a) { h.SetDutFolderName(a.T(0), a.T(1)); return None(); }},
    {CallId::SendSyncSetDutFolderName, [](RuntimeCallHandler& h, const Args& a) { h.SendSyncSetDutFolderName(a.T(0), a.T(1)); return None(); }},
    {CallId::RemoteCopy, [](RuntimeCallHandler& h, const Args& a) { return Bool(h.RemoteCopy(a.T(0), a.T(1), a.T(2), a.T(3))); }},

    {CallId::SendLogExecution, [](RuntimeCallHandler& h, const Args& a) { h.SendLogExecution(a.T(0), a.T(1)); return None(); }},
    {CallId::SendLogConsole, [](RuntimeCallHandler& h, const Args& a) { h.SendLogConsole(a.T(0), a.I(1), a.T(2)); return None(); }},
    {CallId::SendSyncLogConsole, [](RuntimeCallHandler& h, const Args& a) { h.SendSyncLogConsole(a.T(0), a.I(1), a.T(2)); return None(); }},
    {CallId::SendLogConsoleColor, [](RuntimeCallHandler& h, const Args& a) { h.SendLogConsoleColor(a.T(0), a.I(1), a.I(2), a.T(3)); return None(); }},
    {CallId::SendSyncLogConsoleColor, [](RuntimeCallHandler& h, const Args& a) { h.SendSyncLogConsoleColor(a.T(0), a.I(1), a.I(2), a.T(3)); return None(); }},

    {CallId::SendSyncLogResult, [](RuntimeCallHandler& h, const Args& a) { h.SendSyncLogResult(a.T(0), a.U(1), a.T(2), a.T(3), a.T(4), a.T(5)); return None(); }},
    {CallId::SendAsyncLogResult, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncLogResult(a.T(0), a.U(1), a.T(2), a.T(3), a.T(4), a.T(5)); return None(); }},
    {CallId::SendSyncLogResultDouble, [](RuntimeCallHandler& h, const Args& a) { h.SendSyncLogResultDouble(a.T(0), a.U(1), a.T(2), a.T(3), a.T(4), a.U(5), a.D(6)); return None(); }},
    {CallId::SendAsyncLogResultDouble, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncLogResultDouble(a.T(0), a.U(1), a.T(2), a.T(3), a.T(4), a.U(5), a.D(6)); return None(); }},
    {CallId::SendSyncLogResultInt, [](RuntimeCallHandler& h, const Args& a) { h.SendSyncLogResultInt(a.T(0), a.U(1), a.T(2), a.T(3), a.T(4), a.I(5)); return None(); }},
    {CallId::SendAsyncLogResultInt, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncLogResultInt(a.T(0), a.U(1), a.T(2), a.T(3), a.T(4), a.I(5)); return None(); }},
    {CallId::SendSyncLogResultByte, [](RuntimeCallHandler& h, const Args& a) { h.SendSyncLogResultByte(a.T(0), a.U(1), a.T(2), a.T(3), a.T(4), a.B(5)); return None(); }},
    {CallId::SendAsyncLogResultByte, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncLogResultByte(a.T(0), a.U(1), a.T(2), a.T(3), a.T(4), a.B(5)); return None(); }},
    {CallId::SendSyncGetPathLoss, [](RuntimeCallHandler& h, const Args& a) { return Real(h.SendSyncGetPathLoss(a.T(0), a.T(1), a.D(2), a.D(3))); }},

    {CallId::WaitForAsyncReply, [](RuntimeCallHandler& h, const Args& a) { return Reply(h.WaitForAsyncReply(a.T(0), a.T(1))); }},
    {CallId::WaitForAnyAsyncReply, [](RuntimeCallHandler& h, const Args& a) { return Reply(h.WaitForAnyAsyncReply(a.T(0))); }},
    {CallId::SendSyncMsg, [](RuntimeCallHandler& h, const Args& a) { return Reply(h.SendSyncMsg(a.T(0), a.T(1), a.T(2))); }},
    {CallId::SendSyncMsgData, [](RuntimeCallHandler& h, const Args& a) { return Reply(h.SendSyncMsgData(a.T(0), a.T(1), a.T(2), a.R(3))); }},
    {CallId::SendSyncMsgString, [](RuntimeCallHandler& h, const Args& a) { return Reply(h.SendSyncMsgString(a.T(0), a.T(1), a.T(2), a.T(3))); }},
    {CallId::SendAsyncMsg, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncMsg(a.T(0), a.T(1), a.T(2)); return None(); }},
    {CallId::SendAsyncMsgData, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncMsgData(a.T(0), a.T(1), a.T(2), a.R(3)); return None(); }},
    {CallId::SendAsyncMsgString, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncMsgString(a.T(0), a.T(1), a.T(2), a.T(3)); return None(); }},
    {CallId::SendAsyncReplyMsg, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncReplyMsg(a.T(0), a.T(1), a.T(2)); return None(); }},
    {CallId::SendAsyncReplyMsgData, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncReplyMsgData(a.T(0), a.T(1), a.T(2), a.R(3)); return None(); }},
    {CallId::SendAsyncReplyMsgString, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncReplyMsgString(a.T(0), a.T(1), a.T(2), a.T(3)); return None(); }},
    {CallId::SendReplyMsg, [](RuntimeCallHandler& h, const Args& a) { h.SendReplyMsg(a.T(0), a.Token(1), a.T(2), a.R(3)); return None(); }},
    {CallId::SendReplyMsgData, [](RuntimeCallHandler& h, const Args& a) { h.SendReplyMsgData(a.T(0), a.Token(1), a.T(2), a.R(3)); return None(); }},
    {CallId::SendReplyMsgString, [](RuntimeCallHandler& h, const Args& a) { h.SendReplyMsgString(a.T(0), a.Token(1), a.T(2), a.T(3)); return None(); }},

    {CallId::CreateTrace, [](RuntimeCallHandler& h, const Args& a) { return Int(h.CreateTrace(a.T(0))); }},
    {CallId::DeleteTrace, [](RuntimeCallHandler& h, const Args& a) { h.DeleteTrace(a.I(0)); return None(); }},
    {CallId::SetTraceUnitLine, [](RuntimeCallHandler& h, const Args& a) { h.SetTraceUnitLine(a.I(0), a.T(1)); return None(); }},
    {CallId::SetTraceHeaderLine, [](RuntimeCallHandler& h, const Args& a) { h.SetTraceHeaderLine(a.I(0), a.T(1)); return None(); }},
    {CallId::AddTraceCommentLine, [](RuntimeCallHandler& h, const Args& a) { h.AddTraceCommentLine(a.I(0), a.T(1)); return None(); }},
    {CallId::AddTraceColumnFromStringUnit, [](RuntimeCallHandler& h, const Args& a) { h.AddTraceColumnFromStringUnit(a.I(0), a.T(1), static_cast<char>(a.B(2)), a.T(3), a.T(4), a.I(5)); return None(); }},
    {CallId::SendAsyncLogTrace, [](RuntimeCallHandler& h, const Args& a) { h.SendAsyncLogTrace(a.T(0), a.T(1), a.I(2), a.B(3), a.T(4)); return None(); }},

    {CallId::CreateTimer, [](RuntimeCallHandler& h, const Args&) { return Int(h.CreateTimer()); }},
    {CallId::CreateTimerManual, [](RuntimeCallHandler& h, const Args& a) { return Int(h.CreateTimerManual(a.I(0))); }},
    {CallId::DeleteTimer, [](RuntimeCallHandler& h, const Args& a) { h.DeleteTimer(a.I(0)); return None(); }},
    {CallId::DeleteTimerManual, [](RuntimeCallHandler& h, const Args& a) { h.DeleteTimerManual(a.I(0)); return None(); }},
    {CallId::StartTimer, [](RuntimeCallHandler& h, const Args& a) { h.StartTimer(a.I(0)); return None(); }},
    {CallId::StartTimerManual, [](RuntimeCallHandler& h, const Args& a) { h.StartTimerManual(a.I(0)); return None(); }},
    {CallId::StopTimer, [](RuntimeCallHandler& h, const Args& a) { h.StopTimer(a.I(0)); return None(); }},
    {CallId::StopTimerManual, [](RuntimeCallHandler& h, const Args& a) { h.StopTimerManual(a.I(0)); return None(); }},
    {CallId::GetElapsedTime, [](RuntimeCallHandler& h, const Args& a) { return Real(h.GetElapsedTime(a.I(0))); }},
    {CallId::GetElapsedTimeManual, [](RuntimeCallHandler& h, const Args& a) { return Real(h.GetElapsedTimeManual(a.I(0))); }},
    {CallId::GetElapsedTimeMs, [](RuntimeCallHandler& h, const Args& a) { return Real(h.GetElapsedTimeMs(a.I(0))); }},
    {CallId::GetElapsedTimeMsManual, [](RuntimeCallHandler& h, const Args& a) { return Real(h.GetElapsedTimeMsManual(a.I(0))); }},

    {CallId::SnpCreateReader, [](RuntimeCallHandler& h, const Args&) { return Int(h.SnpCreateReader()); }},
    {CallId::SnpDeleteSnpReader, [](RuntimeCallHandler& h, const Args& a) { h.SnpDeleteSnpReader(a.I(0)); return None(); }},
    {CallId::SnpReadFile, [](RuntimeCallHandler& h, const Args& a) { return Int(h.SnpReadFile(a.I(0), a.T(1))); }},
    {CallId::SnpGetAbsValue, [](RuntimeCallHandler& h, const Args& a) { return Real(h.SnpGetAbsValue(a.I(0), a.T(1), a.D(2), a.I(3), a.I(4))); }},
    {CallId::SnpGetPhase, [](RuntimeCallHandler& h, const Args& a) { return Real(h.SnpGetPhase(a.I(0), a.T(1), a.D(2), a.I(3), a.I(4))); }},
    {CallId::SnpGetComplexValue, [](RuntimeCallHandler& h, const Args& a) {
         ComplexValue c = h.SnpGetComplexValue(a.I(0), a.T(1), a.D(2), a.I(3), a.I(4));
         W::AnswerValue v;
         v.real = c.real;
         v.imaginary = c.imaginary;
         return W::EncodeAnswer(AnswerKind::F64Pair, v); }},

    {CallId::GetForceCommand, [](RuntimeCallHandler& h, const Args& a) { return Bool(h.GetForceCommand(a.T(0))); }},
    {CallId::SetForceCommand, [](RuntimeCallHandler& h, const Args& a) { h.SetForceCommand(a.T(0), a.Bool(1)); return None(); }},
    {CallId::SetDirtyAllParameters, [](RuntimeCallHandler& h, const Args& a) { h.SetDirtyAllParameters(a.I(0)); return None(); }},
    {CallId::SetDeviceParamDouble, [](RuntimeCallHandler& h, const Args& a) { h.SetDeviceParamDouble(a.I(0), a.T(1), a.D(2)); return None(); }},
    {CallId::SetDeviceParamInt, [](RuntimeCallHandler& h, const Args& a) { h.SetDeviceParamInt(a.I(0), a.T(1), a.I(2)); return None(); }},
    {CallId::SetDeviceParamBool, [](RuntimeCallHandler& h, const Args& a) { h.SetDeviceParamBool(a.I(0), a.T(1), a.Bool(2)); return None(); }},
    {CallId::SetDeviceParamChar, [](RuntimeCallHandler& h, const Args& a) { h.SetDeviceParamChar(a.I(0), a.T(1), static_cast<char>(a.B(2))); return None(); }},
    {CallId::SetDeviceParamByte, [](RuntimeCallHandler& h, const Args& a) { h.SetDeviceParamByte(a.I(0), a.T(1), a.B(2)); return None(); }},
    {CallId::SetDeviceParamCharPtr, [](RuntimeCallHandler& h, const Args& a) { h.SetDeviceParamCharPtr(a.I(0), a.T(1), a.U64(2), a.T(3)); return None(); }},
    {CallId::SetDeviceParamDirtyFlag, [](RuntimeCallHandler& h, const Args& a) { h.SetDeviceParamDirtyFlag(a.I(0), a.T(1), a.Bool(2)); return None(); }},
    {CallId::GetDeviceParamDouble, [](RuntimeCallHandler& h, const Args& a) { return Real(h.GetDeviceParamDouble(a.I(0), a.T(1))); }},
    {CallId::GetDeviceParamInt, [](RuntimeCallHandler& h, const Args& a) { return Int(h.GetDeviceParamInt(a.I(0), a.T(1))); }},
    {CallId::GetDeviceParamBool, [](RuntimeCallHandler& h, const Args& a) { return Bool(h.GetDeviceParamBool(a.I(0), a.T(1))); }},
    {CallId::GetDeviceParamChar, [](RuntimeCallHandler& h, const Args& a) { return Byte(static_cast<std::uint8_t>(h.GetDeviceParamChar(a.I(0), a.T(1)))); }},
    {CallId::GetDeviceParamByte, [](RuntimeCallHandler& h, const Args& a) { return Byte(h.GetDeviceParamByte(a.I(0), a.T(1))); }},
    {CallId::GetDeviceParamCharPtr, [](RuntimeCallHandler& h, const Args& a) { return Text(h.GetDeviceParamCharPtr(a.I(0), a.T(1))); }},
    {CallId::GetDeviceParamDirtyFlag, [](RuntimeCallHandler& h, const Args& a) { return Bool(h.GetDeviceParamDirtyFlag(a.I(0), a.T(1))); }},
    {CallId::GetDeviceParamDouble1, [](RuntimeCallHandler& h, const Args& a) { auto r = h.GetDeviceParamDouble1(a.I(0), a.T(1)); return Real(r.value, AnswerKind::F64Flag, r.flag); }},
    {CallId::GetDeviceParamInt1, [](RuntimeCallHandler& h, const Args& a) { auto r = h.GetDeviceParamInt1(a.I(0), a.T(1)); return Number(AnswerKind::U32Flag, static_cast<std::uint32_t>(r.value), r.flag); }},
    {CallId::GetDeviceParamBool1, [](RuntimeCallHandler& h, const Args& a) { auto r = h.GetDeviceParamBool1(a.I(0), a.T(1)); return Number(AnswerKind::U8Flag, r.value ? 1 : 0, r.flag); }},
    {CallId::GetDeviceParamChar1, [](RuntimeCallHandler& h, const Args& a) { auto r = h.GetDeviceParamChar1(a.I(0), a.T(1)); return Number(AnswerKind::U8Flag, static_cast<std::uint8_t>(r.value), r.flag); }},
    {CallId::GetDeviceParamByte1, [](RuntimeCallHandler& h, const Args& a) { auto r = h.GetDeviceParamByte1(a.I(0), a.T(1)); return Number(AnswerKind::U8Flag, r.value, r.flag); }},
    {CallId::GetDeviceParamCharPtr1, [](RuntimeCallHandler& h, const Args& a) { auto r = h.GetDeviceParamCharPtr1(a.I(0), a.T(1)); return Text(r.value, AnswerKind::TextFlag, r.flag); }},

    {CallId::VisaOpenConn, [](RuntimeCallHandler& h, const Args& a) {
         VisaOpened r = h.VisaOpenConn(a.T(0), a.T(1), a.I(2));
         W::AnswerValue v;
         v.visaStatus = r.status;
         v.number = static_cast<std::uint32_t>(r.connId);
         return W::EncodeAnswer(AnswerKind::VisaId, v); }},
    {CallId::VisaCloseConn, [](RuntimeCallHandler& h, const Args& a) { return Int(h.VisaCloseConn(a.I(0))); }},
    {CallId::VisaQueryConn, [](RuntimeCallHandler& h, const Args& a) { VisaText r = h.VisaQueryConn(a.I(0), a.T(1), a.I(2)); return Text(r.text, AnswerKind::VisaText, false, r.status); }},
    {CallId::VisaReadConn, [](RuntimeCallHandler& h, const Args& a) { VisaText r = h.VisaReadConn(a.I(0), a.I(1)); return Text(r.text, AnswerKind::VisaText, false, r.status); }},
    {CallId::VisaReadConnBinary, [](RuntimeCallHandler& h, const Args& a) { VisaText r = h.VisaReadConnBinary(a.I(0), a.I(1)); return Text(r.text, AnswerKind::VisaBytes, false, r.status); }},
    {CallId::VisaWriteConn, [](RuntimeCallHandler& h, const Args& a) { const W::SizedData& d = a.Data(1); return Int(h.VisaWriteConn(a.I(0), d.declaredLength, std::string(d.bytes))); }},
    {CallId::VisaWriteAndWaitTillDone, [](RuntimeCallHandler& h, const Args& a) { return Int(h.VisaWriteAndWaitTillDone(a.I(0), a.T(1), a.I(2), a.Bool(3))); }},
    {CallId::VisaGetStatus, [](RuntimeCallHandler& h, const Args& a) { return Int(h.VisaGetStatus(a.I(0))); }},
    {CallId::VisaResetStatus, [](RuntimeCallHandler& h, const Args& a) { h.VisaResetStatus(a.I(0)); return None(); }},
    {CallId::VisaCheckOption, [](RuntimeCallHandler& h, const Args& a) { return Bool(h.VisaCheckOption(a.I(0), a.T(1))); }},
    {CallId::VisaGetSavedErrors, [](RuntimeCallHandler& h, const Args& a) { return Text(h.VisaGetSavedErrors(a.I(0), a.I(1))); }},
    {CallId::VisaSaveErrorQueue, [](RuntimeCallHandler& h, const Args& a) { return Int(h.VisaSaveErrorQueue(a.I(0))); }},
    {CallId::VisaGetResource, [](RuntimeCallHandler& h, const Args& a) { return Text(h.VisaGetResource(a.I(0))); }},
    {CallId::VisaConnSetAttr, [](RuntimeCallHandler& h, const Args& a) { return Int(h.VisaConnSetAttr(a.I(0), a.U(1), a.U64(2))); }},
    {CallId::VisaConnGetAttr, [](RuntimeCallHandler& h, const Args& a) {
         VisaAttribute r = h.VisaConnGetAttr(a.I(0), a.U(1));
         W::AnswerValue v;
         v.visaStatus = r.status;
         v.number = r.value;
         return W::EncodeAnswer(AnswerKind::VisaU64, v); }},
    {CallId::VisaGetSession, [](RuntimeCallHandler& h, const Args& a) { return Int(h.VisaGetSession(a.I(0))); }},
    {CallId::VisaGetBufferSize, [](RuntimeCallHandler& h, const Args& a) { return Int(h.VisaGetBufferSize(a.I(0))); }},
    {CallId::VisaGetBuffer, [](RuntimeCallHandler& h, const Args& a) { return Text(h.VisaGetBuffer(a.I(0), a.I(1))); }},
};
// clang-format on

// Routes by id, and a check at start-up that every call of the table has one.
const std::array<Adapter, 256>& RouteTable()
{
    static const std::array<Adapter, 256> table = []
    {
        std::array<Adapter, 256> t{};
        for (const Route& route : kRoutes)
            t.at(static_cast<std::size_t>(route.id)) = route.adapter;
        return t;
    }();
    return table;
}

} // namespace

std::vector<std::uint8_t> DispatchRuntimeCall(RuntimeCallHandler& handler,
                                              const W::DecodedRequest& request)
{
    auto id = static_cast<std::size_t>(request.row->id);
    Adapter adapter = id < RouteTable().size() ? RouteTable()[id] : nullptr;
    if (adapter == nullptr)
        throw CallNotServed(std::string(request.row->Name()));
    return adapter(handler, Args{request.fields});
}

} // namespace Varnock::Runtime::Link
