// The part of a generated definition class that is the same for every block:
// the operations on the standard VISA connection, the parameter reset on every
// open, the typed device-parameter operations behind the generated accessors,
// record allocation with the call-context values, and the dispatch of one
// block function call.
#pragma once

#include "common/BlockBase.h"
#include "common/Export.h"
#include "common/FrameworkRecords.h"
#include "common/MessageRecord.h"
#include "common/definition/RecordFields.h"
#include "common/definition/RecordInfo.h"
#include "common/definition/VisaStdCalls.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Common
{

// The owning handle of a record of a generated definition class.
template <class Record> using RecordPtr = MessagePtr<Record>;

class VARNOCK_EXPORT DefinitionCore : public BlockBase
{
public:
    // Puts every device parameter of the standard connection to the default
    // its document gives, then marks them all dirty; the generated class
    // passes its own.
    using ParameterReset = void (*)(DefinitionCore& core);

    DefinitionCore(BlockInstanceDllInfo info, ParameterReset resetParameters);
    ~DefinitionCore() override;

    // Opening resets the device parameters of the standard connection,
    // whatever the open's status: the set starts afresh.
    int VisaOpen(std::string resource, int* connId) override;
    int VisaStdOpen(std::string resource) override;

    // VISA status of an operation on a connection that is not open.
    static constexpr int kVisaInvalidSession = static_cast<int>(0xBFFF000Eu);

    // Straight to the runtime wrapper: no runtime lock, no emulation check.
    void VisaResetStatus(int conn) override;
    // The operations on the standard connection: each logs its "not opened"
    // line and fails when there is none.
    VARNOCK_VISA_STD_CALLS(VARNOCK_VISA_STD_OVERRIDE)

    // Marks every device parameter of the connection dirty (runtime wrapper
    // directly, without the runtime lock).
    void SetDirtyAllParameters(int conn) override;
    void SetDirtyAllParameters();

    // Records of the framework operations every block answers.
    RecordPtr<Internal::ReplyCheckBlockType> CreateReplyCheckBlockTypePtr(bool checkResult,
                                                                          const char* checkMessage);
    RecordPtr<Internal::ReplyCatchType> CreateReplyCatchTypePtr();

    // A parameter record the caller still owns, as the owning handle a block
    // function takes; the handle lets go of it again on every way out, so the
    // caller's record is never freed here. Throws std::invalid_argument naming
    // the function when there is no record or it is shorter than its type.
    template <class Record> class BorrowedRecord
    {
    public:
        BorrowedRecord(const char* functionId, void* payload)
            : handle_(static_cast<Record*>(CheckedParameter(functionId, payload, sizeof(Record))))
        {
        }
        ~BorrowedRecord() { (void)handle_.release(); }
        BorrowedRecord(const BorrowedRecord&) = delete;
        BorrowedRecord& operator=(const BorrowedRecord&) = delete;
        RecordPtr<Record>& Handle() { return handle_; }

    private:
        RecordPtr<Record> handle_;
    };

    // One row of a generated dispatch table: the function id, the line
    // logged when it runs, and the runner of the block function.
    template <class Block> struct BlockFunctionEntry
    {
        std::string_view id;
        const char* logText;
        void (*run)(Block& block, void*& parameter, void*& replyHandle,
                    const std::string& replyRoute);
    };

protected:
    // The dispatch of one incoming call through the block's table: the call's
    // context first, then the function of that id; an id the table does not
    // hold is logged and answered without a record.
    template <class Block>
    void DispatchBlockFunction(Block& block, std::span<const BlockFunctionEntry<Block>> functions,
                               const std::string& functionId, const std::string& spareText,
                               const std::string& resultTag, void*& parameter, void*& replyHandle,
                               const std::string& replyRoute)
    {
        SetSpareText(spareText);
        SetResultTag(resultTag);
        for (const BlockFunctionEntry<Block>& entry : functions)
        {
            if (functionId != entry.id)
                continue;
            SendLogConsole(4, std::string(entry.logText));
            entry.run(block, parameter, replyHandle, replyRoute);
            return;
        }
        RefuseUnknownFunction(resultTag, replyHandle, replyRoute);
    }

    // A new record with the block's context values and a zero-filled payload.
    void* NewRecord(std::size_t payloadSize);
    // A new text record of any length from a printf format.
    void* NewTextRecord(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Text arguments of creators must be texts; a null pointer is refused.
    static void RequireText(const char* creator, const char* field, const char* text);

    // Whether the call being dispatched wants a reply: the 8-byte token that
    // the reply handle addresses is not zero.
    static bool ReplyWanted(void* replyHandle);
    // Runs one block function for the dispatch and sends its reply when one
    // is wanted; the reply is freed on every way out.
    template <class Block, class Param, class Reply>
    static void RunBlockFunction(Block& block, const char* functionId, void*& parameter,
                                 void*& replyHandle, const std::string& replyRoute,
                                 RecordPtr<Reply> (Block::*function)(RecordPtr<Param>&),
                                 void (Block::*sendReply)(void*&, std::string, RecordPtr<Reply>&))
    {
        BorrowedRecord<Param> borrowed(functionId, parameter);
        RecordPtr<Reply> reply = (block.*function)(borrowed.Handle());
        if (!reply)
            ThrowNoReply(functionId);
        if (ReplyWanted(replyHandle))
            (block.*sendReply)(replyHandle, replyRoute, reply);
    }

    // Takes over a reply that another block returned through the runtime;
    // a missing reply throws BlockException with missingText, a reply shorter
    // than its record type throws BlockException before any field is read.
    template <class Reply>
    static RecordPtr<Reply> AdoptReply(void* record, const char* functionId,
                                       const char* missingText)
    {
        if (!record)
            throw BlockException(missingText);
        RecordPtr<Reply> reply(static_cast<Reply*>(record));
        CheckReplySize(functionId, record, sizeof(Reply));
        return reply;
    }

    // The device-parameter store of the runtime, reached without the lock.
    IDeviceParam& DeviceParams();

    double ReadParamDouble(int conn, const char* name, bool& flag);
    bool ReadParamBool(int conn, const char* name, bool& flag);
    std::string ReadParamText(int conn, const char* name, bool& flag);
    void WriteParamDouble(int conn, const char* name, double value);
    void WriteParamBool(int conn, const char* name, bool value);
    void WriteParamText(int conn, const char* name, const char* value);
    void MarkParamDirty(int conn, const char* name);
    bool ParamDirtyOrDiffDouble(int conn, const char* name, double value);
    bool ParamDirtyOrDiffBool(int conn, const char* name, bool value);
    bool ParamDirtyOrDiffText(int conn, const char* name, const char* value);
    bool ForceCommand();

private:
    static void* CheckedParameter(const char* functionId, void* payload, std::size_t payloadSize);
    static void CheckReplySize(const char* functionId, const void* record, std::size_t payloadSize);
    [[noreturn]] static void ThrowNoReply(const char* functionId);
    void RefuseUnknownFunction(const std::string& resultTag, void*& replyHandle,
                               const std::string& replyRoute);
    // Logs the level-1 text of an operation on the standard connection when
    // it is not open; true when it is open.
    bool StdConnectionOpen(int operation);

    ParameterReset resetParameters_;
};

} // namespace Tollmark::Varnock::Common
