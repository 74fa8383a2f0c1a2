/*
 * Answers class queries from tables of the running system instead of a management service. query
 * takes the provider registered for the class, or else one of the two built-in functions, filters
 * its objects by at most one condition and copies the requested properties into the caller's list.
 * Registered providers are shared by the whole process behind a mutex, while the connected flag
 * belongs to each WMIAccess object: init has to be called before query or queryValue, which
 * otherwise return 1.
 */
#include "eos/WMIAccess.h"

#include "assert/Assert.h"
#include "debug/Log.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace oru::eos {

using text::FastString;

namespace {

// Guards the map returned by providers(); hold it for as long as the map or an iterator into it is
// in use.
std::mutex s_providersMutex;
// The map is created on first use, so a provider can be registered even during static
// initialisation of another source file.
std::map<std::string, WMIAccess::ClassProvider>& providers()
{
    static std::map<std::string, WMIAccess::ClassProvider> map;
    return map;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string readLine(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

// Local fixed disks: mounted block devices of disk file systems.
std::vector<WMIAccess::PropertyMap> logicalDisks()
{
    static const std::set<std::string> diskTypes = {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs",
                                                    "reiserfs", "vfat", "exfat", "ntfs", "ntfs3", "zfs"};
    std::vector<WMIAccess::PropertyMap> disks;
    std::set<std::string> devices;
    std::ifstream mounts("/proc/mounts");
    std::string device, mountPoint, type, rest;
    // Reading the rest of the line discards the mount options, so the next round starts at a
    // device name again.
    while (mounts >> device >> mountPoint >> type && std::getline(mounts, rest)) {
        // The insert comes last, so only accepted entries are remembered. A device mounted at
        // several places is listed once, under its first mount point.
        if (!diskTypes.count(type) || device.rfind("/dev/", 0) != 0 || !devices.insert(device).second)
            continue;
        struct statvfs st;
        if (::statvfs(mountPoint.c_str(), &st) != 0)
            continue;
        WMIAccess::PropertyMap disk;
        disk["DeviceID"] = FastString(mountPoint);
        // Block counts are in units of f_frsize: 1000000 blocks of 4096 bytes give "4096000000".
        // The number is stored as text, which numberOf in SystemInformation.cpp turns back. For
        // the free space f_bavail is used, which leaves out blocks reserved for the superuser.
        disk["Size"] = FastString::fromInt(static_cast<int64_t>(st.f_blocks * st.f_frsize));
        disk["FreeSpace"] = FastString::fromInt(static_cast<int64_t>(st.f_bavail * st.f_frsize));
        disk["DriveType"] = static_cast<unsigned long>(3);
        disks.push_back(std::move(disk));
    }
    return disks;
}

// Display controllers on the PCI bus (class 0x03xxxx), with a plug-and-play style id.
std::vector<WMIAccess::PropertyMap> videoControllers()
{
    namespace fs = std::filesystem;
    std::vector<WMIAccess::PropertyMap> result;
    std::error_code ec;
    std::vector<fs::path> devices;
    for (fs::directory_iterator it("/sys/bus/pci/devices", ec), end; !ec && it != end; it.increment(ec))
        devices.push_back(it->path());
    // Directory order is unspecified; sorting by PCI address gives the same order on every call.
    std::sort(devices.begin(), devices.end());
    struct utsname uts{};
    ::uname(&uts);
    for (const fs::path& dev : devices) {
        if (readLine(dev / "class").rfind("0x03", 0) != 0)
            continue;
        auto hex = [&](const char* name) {
            std::string v = readLine(dev / name);
            v = v.rfind("0x", 0) == 0 ? v.substr(2) : v;
            return upper(v);
        };
        // The link ends in the driver's name. If no driver is bound, reading it fails, the name is
        // empty and DriverVersion becomes empty too; otherwise it is the name followed by the
        // kernel release.
        const std::string driver = fs::read_symlink(dev / "driver", ec).filename().string();
        WMIAccess::PropertyMap gpu;
        gpu["Description"] = FastString("PCI display controller " + hex("vendor") + ":" + hex("device"));
        gpu["DriverVersion"] = FastString(driver.empty() ? std::string() : driver + " " + uts.release);
        // Has three parts separated by backslashes. hardwareKey takes the middle one, which gpus()
        // compares with its own key; the PCI address at the end tells identical cards apart.
        gpu["PNPDeviceID"] = FastString("PCI\\VEN_" + hex("vendor") + "&DEV_" + hex("device") + "&SUBSYS_" +
                                        hex("subsystem_device") + hex("subsystem_vendor") + "&REV_" +
                                        hex("revision") + "\\" + dev.filename().string());
        result.push_back(std::move(gpu));
    }
    return result;
}

// any_cast needs the exact type, so a value of an unlisted type, such as int, gives empty text
// like an empty value does. Such a value matches no condition, because parseCondition refuses an
// empty one.
std::string valueText(const boost::any& v)
{
    if (const auto* s = boost::any_cast<FastString>(&v))
        return s->toStdString();
    if (const auto* n = boost::any_cast<unsigned long>(&v))
        return std::to_string(*n);
    if (const auto* n = boost::any_cast<unsigned short>(&v))
        return std::to_string(*n);
    if (const auto* n = boost::any_cast<unsigned long long>(&v))
        return std::to_string(*n);
    if (const auto* b = boost::any_cast<bool>(&v))
        return *b ? "TRUE" : "FALSE";
    return std::string();
}

// The result points into the given object and is valid only as long as that object is. Null when
// the name is absent.
const boost::any* findProperty(const WMIAccess::PropertyMap& object, const std::string& name)
{
    const std::string key = upper(name);
    for (const auto& [k, v] : object)
        if (upper(k.toStdString()) == key)
            return &v;
    return nullptr;
}

std::string trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Conditions of the form: Name = value, with the value plain or quoted. False when malformed.
bool parseCondition(const std::string& condition, std::string& name, std::string& value)
{
    const size_t eq = condition.find('=');
    if (eq == std::string::npos)
        return false;
    name = trim(condition.substr(0, eq));
    value = trim(condition.substr(eq + 1));
    // The size check keeps a single quote character from counting as both the opening and the
    // closing one; it falls to the plain branch and is refused there.
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
        if (value.find_first_of("'\"") != std::string::npos)
            return false;
    } else {
        // Refusing blanks and '=' in a plain value also refuses compound conditions: "DriveType =
        // 3 AND Size = 5" splits at the first '=' and leaves "3 AND Size = 5".
        for (char c : value)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-')
                return false;
    }
    if (name.empty() || value.empty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

} // namespace

WMIAccess::~WMIAccess()
{
    close();
}

// Opens nothing and always succeeds; it only sets the flag that the queries check, so it can also
// follow a close.
bool WMIAccess::init()
{
    _connected = true;
    return true;
}

void WMIAccess::close()
{
    _connected = false;
}

void WMIAccess::setClassProvider(const FastString& className, ClassProvider provider)
{
    std::lock_guard<std::mutex> lock(s_providersMutex);
    // Stored under the upper-case name, the form query looks up, so the caller's spelling of the
    // class does not matter.
    if (provider)
        providers()[upper(className.toStdString())] = std::move(provider);
    else
        providers().erase(upper(className.toStdString()));
}

FastString WMIAccess::queryText(const FastString& className, const FastString& condition)
{
    std::string text = "SELECT * from " + className.toStdString();
    if (!condition.empty())
        text += " WHERE " + condition.toStdString();
    return FastString(text);
}

// Appends to the result without clearing it. The condition is parsed on its own; the query text
// serves only the error message.
int WMIAccess::query(const FastString& className, ObjectList& result, const std::vector<FastString>& properties,
                     const FastString& condition)
{
    if (!_connected)
        return 1;
    const FastString text = queryText(className, condition);
    ClassProvider provider;
    {
        // The provider is copied under the lock and called after its release. A provider may
        // therefore call query or setClassProvider itself without a deadlock, and replacing it
        // meanwhile does not destroy the running copy.
        std::lock_guard<std::mutex> lock(s_providersMutex);
        auto it = providers().find(upper(className.toStdString()));
        if (it != providers().end())
            provider = it->second;
    }
    const std::string cls = upper(className.toStdString());
    if (!provider) {
        if (cls == "WIN32_LOGICALDISK")
            provider = logicalDisks;
        else if (cls == "WIN32_VIDEOCONTROLLER")
            provider = videoControllers;
    }
    std::string condName, condValue;
    // A malformed condition fails the whole query rather than returning unfiltered objects.
    if (!provider || (!condition.empty() && !parseCondition(condition.toStdString(), condName, condValue))) {
        ORU_ASSERT_MSG(false, "SUCCEEDED(hr) && enumClassObject != 0");
        ORU_LOG(debug::LogError, "Object query failed: %*") % text;
        return 2;
    }
    for (const PropertyMap& object : provider()) {
        // Filters on the provider's full object, so the condition may name a property the caller
        // did not request. Values are compared as text without regard to case: the number 3
        // matches "3" but not "03".
        if (!condName.empty()) {
            const boost::any* v = findProperty(object, condName);
            if (!v || upper(valueText(*v)) != upper(condValue))
                continue;
        }
        // Added before any property is copied, so an object with none of the requested names still
        // counts, which queryValue relies on.
        PropertyMap& out = result.emplace_back();
        ORU_ASSERT(!properties.empty());
        for (const FastString& name : properties)
            if (const boost::any* v = findProperty(object, name.toStdString()))
                out[name] = *v;
    }
    return 0;
}

// The value is written only on success. An object that lacks the property also counts as success
// and gives an empty value.
int WMIAccess::queryValue(const FastString& className, const FastString& property, boost::any& value)
{
    if (!_connected)
        return 1;
    ObjectList objects;
    const int r = query(className, objects, {property}, FastString());
    if (r != 0)
        return r;
    if (objects.empty())
        return 2;
    if (objects.size() > 1)
        return 4;
    auto it = objects.front().find(property);
    value = it == objects.front().end() ? boost::any() : it->second;
    return 0;
}

} // namespace oru::eos
