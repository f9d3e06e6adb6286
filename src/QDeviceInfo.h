#pragma once
// The device backups already on this computer, as their Info.plist and
// Manifest.plist describe them.
#include <memory>
#include <string>
#include <vector>

// One backup. Texts are UTF-8 and empty when the property list has no
// value of the right type.
class QDeviceInfo {
public:
    QDeviceInfo() = default;
    QDeviceInfo(const QDeviceInfo&) = default;
    QDeviceInfo& operator=(const QDeviceInfo&) = default;
    virtual ~QDeviceInfo();

    // Reads `folder`'s Info.plist and Manifest.plist. True when the folder
    // holds a usable backup: an Info.plist with at least one of "Build
    // Version", "Device Name", "Last Backup Date" and "Serial Number", and
    // a Manifest.plist with a boolean "IsEncrypted". A failed parse may
    // leave part of the values set; callers discard the record.
    virtual bool Parse(const char* folder);
    void Reset();

    // The folder, always ending with "/" after a parse.
    std::string GetPath() const { return m_path; }
    std::string GetVersion() const { return m_buildVersion; }
    std::string GetName() const { return m_deviceName; }
    std::string GetDisplay() const { return m_displayName; }
    // "Last Backup Date" in local time, "yyyy-MM-dd HH:mm:ss".
    std::string GetDate() const { return m_date; }
    std::string GetPhone() const { return m_phoneNumber; }
    std::string GetProductType() const { return m_productType; }
    std::string GetProductVersion() const { return m_productVersion; }
    std::string GetSerial() const { return m_serialNumber; }
    std::string GetTarget() const { return m_targetType; }
    // "IsEncrypted" of Manifest.plist.
    bool IsLocked() const { return m_locked; }

    // True when `other` is not null and all ten texts are equal.
    bool Equal(QDeviceInfo* other);

private:
    std::string m_path;
    std::string m_buildVersion;
    std::string m_deviceName;
    std::string m_displayName;
    std::string m_date;
    std::string m_phoneNumber;
    std::string m_productType;
    std::string m_productVersion;
    std::string m_serialNumber;
    std::string m_targetType;
    bool m_locked = false;
};

// The distinct backups found, in the order found. Owns them; pointers from
// GetDevice stay valid while the manager lives.
class QDeviceMgr {
public:
    QDeviceMgr() = default;
    virtual ~QDeviceMgr() = default;

    // Adds every backup under `root` (each folder, at any depth, holding a
    // file named exactly "Info.plist") that differs from those listed.
    // Symbolic links to folders are not followed. Always true.
    bool Search(const char* root);
    int GetDeviceCount() const { return int(m_devices.size()); }
    // The record at `index`; a negative index gives the first; null at or
    // past the end.
    QDeviceInfo* GetDevice(int index);

private:
    std::vector<std::unique_ptr<QDeviceInfo>> m_devices;
};
