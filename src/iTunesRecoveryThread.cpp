/*
 * Runs the backup search on a thread of its own and turns product types into model names. The
 * manager must be set before the thread starts, because run reads the pointer without a lock;
 * GetiOStype shares no state with the search.
 */
#include "src/iTunesRecoveryThread.h"

#include "src/DeviceModels.h"

#include "src/QDeviceInfo.h"
#include "src/util/MXUtils.h"

#include <utility>

iTunesRecoveryThread::iTunesRecoveryThread(QObject* parent) : QThread(parent) {}

void iTunesRecoveryThread::run()
{
    // The MobileSync backup folder of the user's home (never the login
    // name), without its trailing "/".
    std::string root = GetAppDataPath();
    // Stops at one character, so a path of "/" stays whole instead of becoming empty.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (m_mgr && !root.empty())
        m_mgr->Search(root.c_str());
    // Emitted even when there was no manager or no folder to search, so a receiver waiting for the
    // end of the search is always told.
    emit emitQDeviceMgr();
}

QString GetiOStype(QString productType)
{
    // Built once from string literals and never changed. Some keys carry a suffix after an
    // underscore, as in "iPhone1,1_0", and match only when the caller passes that suffix too.
    static const std::pair<const char*, const char*> rows[] = {
        {"iPad1,1", "iPad1"},
        {"iPad2,1", "iPad2"}, {"iPad2,2", "iPad2"}, {"iPad2,3", "iPad2"},
        {"iPad3,1", "iPad 3(New iPad)"}, {"iPad3,2", "iPad 3(New iPad)"}, {"iPad3,3", "iPad 3(New iPad)"},
        {"iPad3,4", "iPad4"}, {"iPad3,5", "iPad4"}, {"iPad3,6", "iPad4"},
        {"iPad2,5", "iPad mini"}, {"iPad2,6", "iPad mini"}, {"iPad2,7", "iPad mini"},
        {"iPhone1,1_0", "iPhone"}, {"iPhone1,1_1", "iPhone"},
        {"iPhone1,1_2", "iPhone 2G"}, {"iPhone1,1_3", "iPhone 2G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone4"}, {"iPhone3,2", "iPhone4"}, {"iPhone3,3", "iPhone4"},
        {"iPhone4,1", "iPhone4S"},
        {"iPhone5,1", "iPhone 5"}, {"iPhone5,2", "iPhone 5"},
        {"iPhone5,3", "iPhone 5C"}, {"iPhone5,4", "iPhone 5C"},
        {"iPhone6,1", "iPhone 5S"}, {"iPhone6,2", "iPhone 5S"},
        {"iPod1,1", "iPod touch 1G"},
        {"iPod2,1", "iPod touch 2G"},
        {"iPod3,1", "iPod touch 3G"},
        {"iPod4,1", "iPod touch 4G"},
        {"iPod5,1", "iPod touch 5G"},
        {"AppleTV3,2", "Apple TV 3,2"},
        {"AppleTV3,1", "Apple TV 3"},
        {"AppleTV2,1_5", "Apple TV 2"},
        {"AppleTV2,1_4", "Apple TV 2G"},
        {"iPod_1,1", "1G/2G"},
        {"iPod_2", "3G"},
        {"iPod_10", "4G"}, {"iPod_4", "4G"},
        {"iPod_11", "4G Photo/Color"}, {"iPod_5", "4G Photo/Color"},
        {"iPod_25", "5.5G"},
        {"iPod_13", "5G"}, {"iPod_20", "5G"},
        {"iPod_24", "Classic"},
        {"iPod_33", "Classic 2G"},
        {"iPod_35", "Classic 3G"},
        {"iPod_3", "Mini 1G"}, {"iPod_6", "Mini 1G"},
        {"iPod_7", "Mini 2G"},
        {"iPod_14", "Nano 1G"}, {"iPod_17", "Nano 1G"},
        {"iPod_19", "Nano 2G"}, {"iPod_29", "Nano 2G"},
        {"iPod_26", "Nano 3G"},
        {"iPod_31", "Nano 4G"},
        {"iPod_1.0", "Nano 5G"},
        {"iPod_1.1", "Nano 6G"},
        {"iPod_128", "Shuffle 1G"}, {"iPod_129", "Shuffle 1G"},
        {"iPod_130", "Shuffle 2G"}, {"iPod_131", "Shuffle 2G"}, {"iPod_133", "Shuffle 2G"},
        {"iPod_132", "Shuffle 3G"},
        {"iPod_134", "Shuffle 4G"},
    };
    // These rows are tried before kNewerDeviceModels, so a type listed in both gets its name from
    // here. The whole string must match: "iPad2,5" gives "iPad mini", while "iPad2" alone matches
    // no row of this table.
    for (const auto& row : rows) {
        if (productType == QLatin1String(row.first))
            return QString::fromLatin1(row.second);
    }
    for (const auto& row : kNewerDeviceModels) {
        if (productType == QLatin1String(row.first))
            return QString::fromLatin1(row.second);
    }
    // Callers get this text in place of a name, not an empty string, so an unknown type has to be
    // recognised by comparing with it.
    return QString::fromLatin1("Unable to identify the device!");
}
