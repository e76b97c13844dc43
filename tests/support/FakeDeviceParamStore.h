#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Tollmark::Varnock::Testing
{

// In-memory device-parameter store: a value and a dirty flag per
// (connection id, name), plus the global force flag. Thread-safe.
class FakeDeviceParamStore
{
public:
    using Value = std::variant<double, bool, std::string, int, char, unsigned char>;

    struct Entry
    {
        Value value;
        bool dirty = false;
    };

    // Stores the value; the dirty flag is left as it was (false for a new entry).
    void Set(int conn, const std::string& name, Value value);
    // The entry, if the parameter was ever stored or flagged on that connection.
    std::optional<Entry> Find(int conn, const std::string& name) const;

    // Typed reads; a parameter never stored, or stored with another type,
    // reads as zero / false / "" (numbers stored with another numeric type
    // are converted).
    double GetDouble(int conn, const std::string& name) const;
    bool GetBool(int conn, const std::string& name) const;
    std::string GetText(int conn, const std::string& name) const;
    int GetInt(int conn, const std::string& name) const;
    char GetChar(int conn, const std::string& name) const;
    unsigned char GetByte(int conn, const std::string& name) const;

    // Dirty flag; flagging an unknown parameter creates it with the value 0.0.
    bool IsDirty(int conn, const std::string& name) const;
    void SetDirty(int conn, const std::string& name, bool dirty);
    // Flags every parameter stored on that connection.
    void SetDirtyAll(int conn);

    bool GetForce() const;
    void SetForce(bool force);

    // Names stored on one connection, sorted.
    std::vector<std::string> Names(int conn) const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::map<std::pair<int, std::string>, Entry> entries_;
    bool force_ = false;
};

} // namespace Tollmark::Varnock::Testing
