#pragma once
// One random identifier per user, so that the usage report can tell one user's editor starts from
// another's without knowing who the user is. It lives in a small per-user value store (a file per
// value under the user's configuration folder), is made on first use and read again on every call.

#include <memory>
#include <string>

namespace oru::plugin_common {

// Named byte values of the user's own. Errors come back as text for the log.
class UserValueStore
{
public:
    virtual ~UserValueStore();
    // False when the value cannot be read, with an empty error when it does not exist.
    virtual bool query(const std::string& name, std::string& bytes, std::string& error) = 0;
    virtual bool set(const std::string& name, const std::string& bytes, std::string& error) = 0;
};

// Files named after the values in "$XDG_CONFIG_HOME/Ferrow/registry/Software/Ferrow" (folders 0700,
// files 0600, written through a temporary twin, links not followed).
class FileUserValueStore : public UserValueStore
{
public:
    // Empty: the folder above.
    explicit FileUserValueStore(const std::string& folder = std::string());
    bool query(const std::string& name, std::string& bytes, std::string& error) override;
    bool set(const std::string& name, const std::string& bytes, std::string& error) override;

    const std::string& folder() const { return _folder; }
    static std::string defaultFolder();

private:
    std::string _folder;
};

class FerrowUserID
{
public:
    // The stored value: 36 characters and a terminating zero.
    static constexpr std::size_t ValueSize = 37;

    // Null: the file store.
    explicit FerrowUserID(std::shared_ptr<UserValueStore> store = nullptr);

    // The stored identifier, or a new one that is stored (and returned even when storing failed).
    std::string get();
    // The stored identifier, or empty when there is none of the right size.
    std::string read();
    void write(const std::string& id);

private:
    std::shared_ptr<UserValueStore> _store;
};

} // namespace oru::plugin_common
