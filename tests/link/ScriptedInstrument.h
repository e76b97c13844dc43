#pragma once
// A runtime-call handler that plays an analyzer for the real block library:
// scripted answers to its SCPI, its options, and a device-parameter store.

#include "runtime/link/RuntimeCallHandler.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace LinkTest
{

using namespace Tollmark::Varnock::Runtime::Link;

// The identity, options and settings of an analyzer, and a device-parameter
// store, as far as the block's functions ask for them.
class ScriptedInstrument : public RuntimeCallHandler
{
public:
    std::mutex mutex;
    std::vector<std::string> console;
    std::vector<std::string> writes;
    std::map<std::string, std::string> answers = {
        {"*IDN?", "Tollmark,ZR9-26,101234,2.30.03.001\n"},
        {"*OPC?", "1\n"},
        {"*OPT?", "Q27,Q63,B25,B24\n"},
        {"DISP:ANN:FREQ?", "1\n"},
    };
    std::string pendingRead;
    // Called as VisaOpenConn arrives (the death test ends the runtime there).
    std::function<void()> onOpen = [] {};

    bool Logged(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& line : console)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    void SendLogConsole(const std::string&, int level, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        console.push_back(std::to_string(level) + " " + text);
    }
    void SendLogExecution(const std::string&, const std::string& text) override
    {
        SendLogConsole("", 0, text);
    }
    void SetFirmwareVersion(const std::string&, const std::string&) override {}
    int GetGlobalScpiDebugLevel() override { return 0; }
    bool GetForceCommand(const std::string&) override { return force_; }
    void SetForceCommand(const std::string&, bool value) override { force_ = value; }

    VisaOpened VisaOpenConn(const std::string& resource, const std::string&, int) override
    {
        onOpen();
        if (resource.find("absent") != std::string::npos)
            return {static_cast<int>(0xBFFF0011u), 2};
        return {0, 1};
    }
    int VisaCloseConn(int) override { return 0; }
    int VisaGetStatus(int conn) override { return conn == 2 ? static_cast<int>(0xBFFF0011u) : 0; }
    void VisaResetStatus(int) override {}
    VisaText VisaQueryConn(int, const std::string& command, int) override
    {
        return {0, Answer(command)};
    }
    int VisaWriteConn(int, int, std::string_view view) override
    {
        const std::string data(view);
        std::lock_guard<std::mutex> lock(mutex);
        writes.push_back(data);
        pendingRead = Answer(data);
        return 0;
    }
    VisaText VisaReadConn(int, int) override { return {0, std::exchange(pendingRead, "")}; }
    int VisaWriteAndWaitTillDone(int, std::string_view command, int, bool) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        writes.emplace_back(command);
        return 0;
    }
    bool VisaCheckOption(int, const std::string& option) override
    {
        return answers["*OPT?"].find(option) != std::string::npos;
    }
    std::string VisaGetResource(int) override { return "TCPIP::127.0.0.1::5025::SOCKET"; }
    std::string VisaGetSavedErrors(int, int) override { return ""; }
    int VisaSaveErrorQueue(int) override { return 0; }
    int SnpCreateReader() override { return 1; }
    void SnpDeleteSnpReader(int) override {}

    // Device parameters: a value and a dirty flag per connection and name.
    using Value = std::variant<double, int, bool, char, std::uint8_t, std::string>;
    struct Parameter
    {
        Value value;
        bool dirty = true;
    };
    template <class T> T Get(int conn, const std::string& name)
    {
        auto it = store_.find({conn, name});
        if (it == store_.end())
            return T{};
        if (const T* v = std::get_if<T>(&it->second.value))
            return *v;
        return T{};
    }
    template <class T> Flagged<T> Get1(int conn, const std::string& name)
    {
        return {Get<T>(conn, name), GetDeviceParamDirtyFlag(conn, name)};
    }
    template <class T> void Set(int conn, const std::string& name, T value)
    {
        store_[{conn, name}].value = value;
    }

    void SetDirtyAllParameters(int conn) override
    {
        for (auto& [key, parameter] : store_)
            if (key.first == conn)
                parameter.dirty = true;
    }
    void SetDeviceParamDouble(int c, const std::string& n, double v) override { Set(c, n, v); }
    void SetDeviceParamInt(int c, const std::string& n, int v) override { Set(c, n, v); }
    void SetDeviceParamBool(int c, const std::string& n, bool v) override { Set(c, n, v); }
    void SetDeviceParamChar(int c, const std::string& n, char v) override { Set(c, n, v); }
    void SetDeviceParamByte(int c, const std::string& n, std::uint8_t v) override { Set(c, n, v); }
    void SetDeviceParamCharPtr(int c, const std::string& n, std::uint64_t,
                               const std::string& v) override
    {
        Set(c, n, v);
    }
    void SetDeviceParamDirtyFlag(int c, const std::string& n, bool dirty) override
    {
        store_[{c, n}].dirty = dirty;
    }
    double GetDeviceParamDouble(int c, const std::string& n) override { return Get<double>(c, n); }
    int GetDeviceParamInt(int c, const std::string& n) override { return Get<int>(c, n); }
    bool GetDeviceParamBool(int c, const std::string& n) override { return Get<bool>(c, n); }
    char GetDeviceParamChar(int c, const std::string& n) override { return Get<char>(c, n); }
    std::uint8_t GetDeviceParamByte(int c, const std::string& n) override
    {
        return Get<std::uint8_t>(c, n);
    }
    std::string GetDeviceParamCharPtr(int c, const std::string& n) override
    {
        return Get<std::string>(c, n);
    }
    bool GetDeviceParamDirtyFlag(int c, const std::string& n) override
    {
        auto it = store_.find({c, n});
        return it == store_.end() || it->second.dirty;
    }
    Flagged<double> GetDeviceParamDouble1(int c, const std::string& n) override
    {
        return Get1<double>(c, n);
    }
    Flagged<int> GetDeviceParamInt1(int c, const std::string& n) override
    {
        return Get1<int>(c, n);
    }
    Flagged<bool> GetDeviceParamBool1(int c, const std::string& n) override
    {
        return Get1<bool>(c, n);
    }
    Flagged<char> GetDeviceParamChar1(int c, const std::string& n) override
    {
        return Get1<char>(c, n);
    }
    Flagged<std::uint8_t> GetDeviceParamByte1(int c, const std::string& n) override
    {
        return Get1<std::uint8_t>(c, n);
    }
    Flagged<std::string> GetDeviceParamCharPtr1(int c, const std::string& n) override
    {
        return Get1<std::string>(c, n);
    }

private:
    std::string Answer(const std::string& command)
    {
        std::string key = command.substr(0, command.find_last_not_of("\r\n") + 1);
        auto it = answers.find(key);
        if (it != answers.end())
            return it->second;
        // A setting query reads back what was set: "DISP:ANN:FREQ?" style keys are scripted above,
        // everything else answers a plain number.
        return "10\n";
    }

    bool force_ = false;
    std::map<std::pair<int, std::string>, Parameter> store_;
};

} // namespace LinkTest
