/*
 * Finds device backups on disk and reads the values that describe them. QDeviceMgr::Search()
 * collects the property lists below a root, parses the folder of each Info.plist into one working
 * record and stores a copy if no listed record equals it. Parse() takes the texts from Info.plist
 * and the encryption flag from Manifest.plist, and refuses a folder that lacks either file.
 * Repeated searches add to the same list.
 */
#include "src/QDeviceInfo.h"

#include "platform/plist/PlistCodec.h"
#include "src/util/MXUtils.h"

#include <cmath>
#include <ctime>

namespace {

// Seconds from the start of 1970 to the start of 2001: 31 years with 8 leap days are 11323 days of
// 86400 seconds.
constexpr double kAppleEpochOffset = 978307200.0;

// A property-list date (seconds since 2001) in local time; empty when it
// is out of the range time_t and the calendar can show.
std::string LocalDate(double secondsSince2001)
{
    // Rounding down instead of truncating keeps a fraction before 1970 in its own second: -0.5
    // becomes -1, not 0.
    const double unix = std::floor(secondsSince2001 + kAppleEpochOffset);
    // The range, years 1 to 9999 in UTC, is tested before the cast, because converting a double
    // that does not fit the integer type is undefined. The first test also stops NaN, which would
    // pass both comparisons.
    if (!std::isfinite(unix) || unix < -62135596800.0 || unix > 253402300799.0)
        return std::string();
    const time_t t = static_cast<time_t>(unix);
    struct tm local;
    if (!localtime_r(&t, &local))
        return std::string();
    char text[32];
    // A result of zero means the text did not fit, and the buffer's content is then unspecified.
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::string();
    return text;
}

} // namespace

QDeviceInfo::~QDeviceInfo()
{
    Reset();
}

void QDeviceInfo::Reset()
{
    for (std::string* text : {&m_path, &m_buildVersion, &m_deviceName, &m_displayName, &m_date, &m_phoneNumber,
                              &m_productType, &m_productVersion, &m_serialNumber, &m_targetType})
        text->clear();
    m_locked = false;
}

bool QDeviceInfo::Parse(const char* folder)
{
    // A null or empty folder leaves the record untouched, whereas any later failure has already
    // cleared the old values and set the path.
    if (!folder || !*folder)
        return false;
    Reset();
    m_path = folder;
    // File names are appended directly, so "/b/1" becomes "/b/1/"; a path already ending in a
    // backslash is kept as it is.
    if (m_path.back() != '/' && m_path.back() != '\\')
        m_path += '/';

    const std::string infoPath = m_path + "Info.plist";
    if (!FileExist(infoPath.c_str()))
        return false;
    const plist::Node info = plist::FromFile(infoPath);
    const std::optional<std::string> buildVersion = info.stringAt("Build Version");
    const std::optional<std::string> deviceName = info.stringAt("Device Name");
    const std::optional<std::string> displayName = info.stringAt("Display Name");
    const std::optional<double> lastBackup = info.dateAt("Last Backup Date");
    const std::optional<std::string> phoneNumber = info.stringAt("Phone Number");
    const std::optional<std::string> productType = info.stringAt("Product Type");
    const std::optional<std::string> productVersion = info.stringAt("Product Version");
    const std::optional<std::string> serialNumber = info.stringAt("Serial Number");
    const std::optional<std::string> targetType = info.stringAt("Target Type");
    // Info.plist is a common file name, also used by application bundles, so one of these keys
    // must be present to mark a backup.
    if (!buildVersion && !deviceName && !lastBackup && !serialNumber)
        return false;

    const std::string manifestPath = m_path + "Manifest.plist";
    if (!FileExist(manifestPath.c_str()))
        return false;
    // The optional separates a missing flag, which fails the parse, from a stored false, which
    // means an unencrypted backup.
    const std::optional<bool> encrypted = plist::FromFile(manifestPath).boolAt("IsEncrypted");
    if (!encrypted)
        return false;
    m_locked = *encrypted;

    m_buildVersion = buildVersion.value_or("");
    m_deviceName = deviceName.value_or("");
    m_displayName = displayName.value_or("");
    m_date = lastBackup ? LocalDate(*lastBackup) : std::string();
    m_phoneNumber = phoneNumber.value_or("");
    m_productType = productType.value_or("");
    m_productVersion = productVersion.value_or("");
    m_serialNumber = serialNumber.value_or("");
    m_targetType = targetType.value_or("");
    return true;
}

bool QDeviceInfo::Equal(QDeviceInfo* other)
{
    if (!other)
        return false;
    // The path takes part, so the same backup copied to two folders counts as two; the encryption
    // flag does not.
    return m_path == other->m_path && m_buildVersion == other->m_buildVersion
        && m_deviceName == other->m_deviceName && m_displayName == other->m_displayName
        && m_date == other->m_date && m_phoneNumber == other->m_phoneNumber
        && m_productType == other->m_productType && m_productVersion == other->m_productVersion
        && m_serialNumber == other->m_serialNumber && m_targetType == other->m_targetType;
}

bool QDeviceMgr::Search(const char* root)
{
    if (!root || !*root)
        return true;
    std::vector<std::string> candidates;
    // The pattern also matches Manifest.plist and other lists, hence the exact name test in the
    // loop.
    OverReadFiles(root, candidates, "*.plist", true);
    // One record serves all candidates, since Parse() clears it for each non-empty folder before
    // reading.
    QDeviceInfo work;
    for (const std::string& path : candidates) {
        if (ExtractFileNameA(path.c_str()) != "Info.plist")
            continue;
        if (!work.Parse(ExtractFilePathA(path.c_str()).c_str()))
            continue;
        bool known = false;
        for (const auto& device : m_devices)
            known = known || work.Equal(device.get());
        if (!known)
            m_devices.push_back(std::make_unique<QDeviceInfo>(work));
    }
    return true;
}

QDeviceInfo* QDeviceMgr::GetDevice(int index)
{
    // The empty list is tested on its own because a negative index passes the second test and is
    // then turned into 0.
    if (m_devices.empty() || index >= int(m_devices.size()))
        return nullptr;
    return m_devices[size_t(index < 0 ? 0 : index)].get();
}
