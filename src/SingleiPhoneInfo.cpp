/*
 * Reads seven lockdown values from the connected device and keeps them as text for the getters.
 * setDevice stores the handle and drops old values; GetiPhoneInfo then connects, fetches each key
 * into m_raw as text and copies the non-empty ones into the named fields. The product type goes
 * through a lookup table on the way, with the device class as fallback. m_loaded marks the cache
 * as filled, so further calls do not ask the device again until FreeiPhoneInfo clears it.
 */
#include "src/SingleiPhoneInfo.h"

#include "src/DeviceModels.h"

#include "platform/device/MobileDevice.h"
#include "src/Connect/IosConnect.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// The enum below gives the positions in this list, and m_raw is indexed the same way. A new key
// must be added at the same place in both.
const char* const kKeys[] = {"DeviceClass", "DeviceName", "ProductType", "ProductVersion",
                             "SerialNumber", "UniqueDeviceID", "PhoneNumber"};
enum { kDeviceClass, kDeviceName, kProductType, kProductVersion, kSerialNumber, kUniqueDeviceID, kPhoneNumber };
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Keys whose text ValueText hides when it prints; a new key that identifies someone has to be
// added here.
bool Identifying(size_t key)
{
    return key == kDeviceName || key == kSerialNumber || key == kUniqueDeviceID || key == kPhoneNumber;
}

// At most `limit` bytes, not cutting a UTF-8 sequence.
std::string Bounded(std::string text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[cut] is the first byte to be dropped, and it exists because the text is longer than the
    // limit. While it is a continuation byte the cut moves back. With a limit of 999 and a
    // three-byte character at bytes 998 to 1000, the cut ends at 998 and the whole character goes.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

// A number as the decimal text of a signed 64-bit integer.
std::string NumberText(const plist::Node& value)
{
    long long number = 0;
    if (value.type() == plist::Node::Type::Real) {
        const double real = value.realValue();
        // Converting NaN, an infinity or a value outside the 64-bit range is undefined, so these
        // stay 0. The bounds lie just inside that range. Fractions are truncated: 2.9 gives "2".
        if (std::isfinite(real) && real > -9.2e18 && real < 9.2e18)
            number = static_cast<long long>(real);
    } else {
        number = static_cast<long long>(value.integerValue());
    }
    char text[32];
    std::snprintf(text, sizeof text, "%lld", number);
    return text;
}

// The text of a lockdown value by its type; nullopt for other types.
std::optional<std::string> ValueText(size_t key, const plist::Node& value)
{
    switch (value.type()) {
    case plist::Node::Type::String: {
        std::string text = Bounded(value.stringValue(), SingleiPhoneInfo::kMaxValueBytes);
        // Computed from the uncut value as UTF-16 units times 4 plus 1, so "iPad" gives 17. The
        // number is only printed; nothing is allocated with it.
        const long bufferSize = long(QString::fromStdString(value.stringValue()).size()) * 4 + 1;
        std::printf("%s: %s %ld\n", kKeys[key], Identifying(key) ? "(not shown)" : text.c_str(), bufferSize);
        return text;
    }
    case plist::Node::Type::Bool:
        return std::string(value.boolValue() ? "True" : "False");
    case plist::Node::Type::Integer:
    case plist::Node::Type::Unsigned:
    case plist::Node::Type::Real:
        return NumberText(value);
    default:
        // Leaves the key's slot in m_raw without a value, which NonEmpty treats like an empty
        // text.
        return std::nullopt;
    }
}

bool NonEmpty(const std::optional<std::string>& value)
{
    return value && !value->empty();
}

} // namespace

SingleiPhoneInfo& SingleiPhoneInfo::getInstance()
{
    static SingleiPhoneInfo instance;
    return instance;
}

SingleiPhoneInfo::SingleiPhoneInfo()
{
    // The default mutex is not recursive, so code that runs while GetiPhoneInfo holds it must not
    // call GetiPhoneInfo again.
    if (pthread_mutex_init(&m_mutex, nullptr) == 0) {
        std::printf("mutex create successful\n");
        std::fflush(stdout);
    }
}

SingleiPhoneInfo::~SingleiPhoneInfo()
{
    FreeiPhoneInfo();
    pthread_mutex_destroy(&m_mutex);
}

void SingleiPhoneInfo::setDevice(void* device)
{
    m_device = device;
    // Runs even when the same handle is set again, which makes the next GetiPhoneInfo read the
    // device afresh.
    FreeiPhoneInfo();
}

bool SingleiPhoneInfo::GetiPhoneInfo()
{
    // Polls every 20 ms until the mutex is free. Each return below has to unlock it first, or the
    // next caller would loop here forever.
    while (pthread_mutex_trylock(&m_mutex) != 0)
        usleep(20000);
    // False here is no failure: the values read earlier are still there for the getters.
    if (m_loaded) {
        pthread_mutex_unlock(&m_mutex);
        return false;
    }
    auto* device = static_cast<am_device*>(m_device);
    if (!ios_connect(device)) {
        pthread_mutex_unlock(&m_mutex);
        return false;
    }
    m_raw.assign(kKeyCount, std::nullopt);
    for (size_t key = 0; key < kKeyCount; ++key) {
        plist::Node value = AMDeviceCopyValue(device, nullptr, kKeys[key]);
        // The wait applies to each missing key and blocks the calling thread: if all seven are
        // missing, it adds up to at least 1.4 seconds.
        if (value.isNull()) {
            usleep(200000);
            value = AMDeviceCopyValue(device, nullptr, kKeys[key]);
        }
        if (!value.isNull())
            m_raw[key] = ValueText(key, value);
    }
    std::fflush(stdout);

    if (NonEmpty(m_raw[kDeviceName]))
        m_name = *m_raw[kDeviceName];
    if (NonEmpty(m_raw[kProductType]))
        m_deviceType = covProductType(*m_raw[kProductType]);
    // Used when the product type is missing or not in the table. The field is blank before a load,
    // so a non-empty value here can only come from the lookup above.
    if (m_deviceType.empty() && NonEmpty(m_raw[kDeviceClass]))
        m_deviceType = *m_raw[kDeviceClass];
    if (NonEmpty(m_raw[kSerialNumber]))
        m_serial = *m_raw[kSerialNumber];
    if (NonEmpty(m_raw[kProductVersion]))
        m_iosVersion = *m_raw[kProductVersion];
    if (NonEmpty(m_raw[kUniqueDeviceID]))
        m_udid = *m_raw[kUniqueDeviceID];
    if (NonEmpty(m_raw[kPhoneNumber]))
        m_phoneNumber = *m_raw[kPhoneNumber];
    // Set only after the fields are filled, because from then on later calls return without
    // reading.
    m_loaded = true;
    pthread_mutex_unlock(&m_mutex);
    return true;
}

std::string SingleiPhoneInfo::covProductType(std::string productType)
{
    // Built on the first lookup and kept for the life of the object; neither Reset nor
    // FreeiPhoneInfo touches it.
    if (m_productTable.empty()) {
        // The keys must be written in lower case without spaces, since the lookup text is brought
        // into that form and compared exactly.
        static const std::pair<const char*, const char*> rows[] = {
            {"iphone1,1_0", "iPhone"}, {"iphone1,1_1", "iPhone"},
            {"iphone1,1_2", "iPhone 2G"}, {"iphone1,1_3", "iPhone 2G"},
            {"iphone1,2", "iPhone 3G"},
            {"iphone2,1", "iPhone 3GS"},
            {"iphone3,1", "iPhone 4"}, {"iphone3,2", "iPhone 4"}, {"iphone3,3", "iPhone 4"},
            {"iphone4,1", "iPhone 4S"},
            {"iphone5,1", "iPhone 5"}, {"iphone5,2", "iPhone 5"},
            {"iphone5,3", "iPhone 5C"}, {"iphone5,4", "iPhone 5C"},
            {"iphone6,1", "iPhone 5S"}, {"iphone6,2", "iPhone 5S"},
            {"ipad4,1", "iPad Air"}, {"ipad4,2", "iPad Air"}, {"ipad4,3", "iPad Air"},
            {"ipad4,4", "iPad Mini2"}, {"ipad4,5", "iPad Mini2"}, {"ipad4,6", "iPad Mini2"},
            {"ipad2,5", "iPad Mini"}, {"ipad2,6", "iPad Mini"}, {"ipad2,7", "iPad Mini"},
            {"ipad3,4", "iPad 4"}, {"ipad3,5", "iPad 4"}, {"ipad3,6", "iPad 4"},
            {"ipad3,1", "iPad 3"}, {"ipad3,2", "iPad 3"}, {"ipad3,3", "iPad 3"},
            {"ipad2,1", "iPad 2"}, {"ipad2,2", "iPad 2"}, {"ipad2,3", "iPad 2"}, {"ipad2,4", "iPad 2"},
            {"ipad1", "iPad 1"},
            {"ipod1,1", "iPod touch 1G"},
            {"ipod2,1", "iPod touch 2G"},
            {"ipod3,1", "iPod touch 3G"},
            {"ipod4,1", "iPod touch 4G"},
            {"ipod5,1", "iPod touch 5G"},
            {"appletv3,2", "Apple TV 3,2"},
            {"appletv3,1", "Apple TV 3"},
            {"appletv2,1_5", "Apple TV 2"},
            {"appletv2,1_4", "Apple TV 2G"},
            {"ipod_1,1", "iPod 1G/2G"},
            {"ipod_2", "iPod 3G"},
            {"ipod_10", "iPod 4G"}, {"ipod_4", "iPod 4G"},
            {"ipod_5", "iPod 4G Photo/Color"}, {"ipod_11", "iPod 4G Photo/Color"},
            {"ipod_25", "iPod 5.5G"},
            {"ipod_13", "iPod 5G"}, {"ipod_20", "iPod 5G"},
            {"ipod_24", "iPod Classic"},
            {"ipod_33", "iPod Classic 2G"},
            {"ipod_35", "iPod Classic 3G"},
            {"ipod_3", "iPod Mini 1G"}, {"ipod_6", "iPod Mini 1G"},
            {"ipod_7", "iPod Mini 2G"},
            {"ipod_14", "iPod Nano 1G"}, {"ipod_17", "iPod Nano 1G"},
            {"ipod_19", "iPod Nano 2G"}, {"ipod_29", "iPod Nano 2G"},
            {"ipod_26", "iPod Nano 3G"},
            {"ipod_31", "iPod Nano 4G"},
            {"ipod_1.0", "iPod Nano 5G"},
            {"ipod_1.1", "iPod Nano 6G"},
            {"ipod_128", "iPod Shuffle 1G"}, {"ipod_129", "iPod Shuffle 1G"},
            {"ipod_130", "iPod Shuffle 2G"}, {"ipod_131", "iPod Shuffle 2G"}, {"ipod_133", "iPod Shuffle 2G"},
            {"ipod_132", "iPod Shuffle 3G"},
            {"ipod_134", "iPod Shuffle 4G"},
        };
        // emplace keeps the entry already present, so a row above wins over one with the same key
        // in kNewerDeviceModels.
        for (const auto& row : rows)
            m_productTable.emplace(row.first, row.second);
        // Keys of this table are compared lower-cased.
        for (const auto& row : kNewerDeviceModels) {
            std::string key(row.first);
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            m_productTable.emplace(key, row.second);
        }
    }
    std::string key;
    for (char c : productType) {
        // "iPhone6,1" and "iphone 6,1" both become "iphone6,1" and give "iPhone 5S". The cast to
        // unsigned char is needed because tolower is undefined for negative values other than EOF.
        if (c != ' ')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto it = m_productTable.find(key);
    return it == m_productTable.end() ? std::string() : it->second;
}

void SingleiPhoneInfo::FreeiPhoneInfo()
{
    if (!m_loaded)
        return;
    m_raw.clear();
    Reset();
    m_loaded = false;
}

// Blanks the fields but leaves m_loaded alone, so after a load GetiPhoneInfo would not refill
// them. FreeiPhoneInfo is the call that allows a new read.
void SingleiPhoneInfo::Reset()
{
    m_name.clear();
    m_deviceType.clear();
    m_iosVersion.clear();
    m_serial.clear();
    m_udid.clear();
    m_phoneNumber.clear();
}

bool SingleiPhoneInfo::IsSupportDevice()
{
    if (m_supportList.empty())
        InitSupportList();
    return std::find(m_supportList.begin(), m_supportList.end(), m_deviceType) != m_supportList.end();
}

void SingleiPhoneInfo::InitSupportList() {}
