#pragma once
// Makers of Android devices by USB vendor id (four hexadecimal digits,
// compared exactly: case-sensitive, no trimming).
#include <map>
#include <string>

class CAndroidVendor {
public:
    CAndroidVendor();
    // Empties the table and fills it with the 35 known vendors.
    void InitVendorMap();
    // True when the table names a vendor for the id.
    bool isAndroid(std::string vendorId);
    // The vendor's name, or "".
    std::string getVendor(std::string vendorId);

private:
    std::map<std::string, std::string> m_vendorMap;
};
