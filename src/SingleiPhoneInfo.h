#pragma once
// The identity of the connected device, read once per connection: name,
// model name, iOS version, serial number, UDID and phone number.
//
// The main window calls setDevice with the handle of a CONNECT event, then
// GetiPhoneInfo, then the getters, all on the GUI thread. GetiPhoneInfo is
// serialised by the object's mutex; setDevice, the getters, Reset and
// FreeiPhoneInfo take no lock and belong to the same thread.
//
// Standard output gets "mutex create successful\n", the "[RET]" lines of
// ios_connect and one "%s: %s %ld\n" line per text value read (key, value,
// conversion buffer size); the values of DeviceName, SerialNumber,
// UniqueDeviceID and PhoneNumber identify a person or a device and are
// printed as "(not shown)".
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

class SingleiPhoneInfo {
public:
    // Longest raw value kept, in bytes (longer ones are cut at a UTF-8
    // character boundary).
    static constexpr size_t kMaxValueBytes = 999;

    static SingleiPhoneInfo& getInstance();

    // Stores the handle and drops the values read before.
    void setDevice(void* device);
    // True when it has just read the identity; false when it was loaded
    // already or the device did not reach an open lockdown session (then
    // nothing is cached and the next call tries again). A value the device
    // does not give is asked once more after 200 ms.
    bool GetiPhoneInfo();

    std::string getName() const { return m_name; }
    std::string getDeviceType() const { return m_deviceType; }
    std::string getIOSVersion() const { return m_iosVersion; }
    std::string getSerial() const { return m_serial; }
    std::string getUniqueDeviceID() const { return m_udid; }
    std::string getPhoneNumber() const { return m_phoneNumber; }

    // The model name of a product type (case and blanks ignored), or "".
    std::string covProductType(std::string productType);

    void FreeiPhoneInfo();
    void Reset();
    // Whether the device type is in the support list, which nothing fills:
    // always false.
    bool IsSupportDevice();
    void InitSupportList();

    SingleiPhoneInfo(const SingleiPhoneInfo&) = delete;
    SingleiPhoneInfo& operator=(const SingleiPhoneInfo&) = delete;

private:
    SingleiPhoneInfo();
    ~SingleiPhoneInfo();

    std::string m_name;
    std::string m_deviceType;
    std::string m_iosVersion;
    std::string m_serial;
    std::string m_udid;
    std::string m_phoneNumber;
    bool m_loaded = false;
    // One per lockdown key, in the order of the key list.
    std::vector<std::optional<std::string>> m_raw;
    std::map<std::string, std::string> m_productTable;
    std::vector<std::string> m_supportList;
    void* m_device = nullptr;
    pthread_mutex_t m_mutex;
};
