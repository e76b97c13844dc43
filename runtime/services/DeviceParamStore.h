#pragma once
// The store behind the device-parameter calls: values and dirty flags per
// instrument connection, seeded from the block's declared defaults.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// The device parameters of every instrument connection: a value and a dirty
// flag per (connection, name), shared by all blocks on that connection, and
// the force flag, kept per block name. A connection is seeded with the
// declared defaults the first time anyone touches it, every parameter dirty,
// so the first test of each one sends its setting.
class DeviceParamStore
{
public:
    struct Declaration
    {
        std::string name;
        std::string defaultValue; // as the definition document writes it
    };

    explicit DeviceParamStore(std::vector<Declaration> declarations = {});

    void SetText(std::uint32_t conn, const std::string& name, const std::string& value);
    void SetDouble(std::uint32_t conn, const std::string& name, double value);
    void SetInt(std::uint32_t conn, const std::string& name, std::int64_t value);

    std::string GetText(std::uint32_t conn, const std::string& name);
    double GetDouble(std::uint32_t conn, const std::string& name);
    std::int64_t GetInt(std::uint32_t conn, const std::string& name);

    bool Dirty(std::uint32_t conn, const std::string& name);
    void SetDirty(std::uint32_t conn, const std::string& name, bool dirty);
    void SetDirtyAll(std::uint32_t conn);

    bool Force(const std::string& block);
    void SetForce(const std::string& block, bool force);

private:
    // A value keeps the text it was given or the number, whichever came last;
    // a read of the other kind converts ("true"/"false" read as 1/0).
    struct Entry
    {
        bool isText = false;
        std::string text;
        double number = 0;
        bool dirty = true;
    };
    using Key = std::pair<std::uint32_t, std::string>;

    Entry& At(std::uint32_t conn, const std::string& name);
    static double ToNumber(const Entry& entry);
    static std::string ToText(const Entry& entry);

    std::mutex mutex_;
    std::vector<Declaration> declarations_;
    std::map<std::uint32_t, bool> seeded_;
    std::map<Key, Entry> entries_;
    std::map<std::string, bool> force_;
};

} // namespace Tollmark::Varnock::Runtime
