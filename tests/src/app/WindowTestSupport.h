#pragma once
// What the whole-window tests share: the process set up as main() sets it
// up, under a temporary HOME and with a resource folder of the test's own,
// and the device's side of a backup of a fixture backup's files.
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QApplication;

namespace windowtest {

// HOME and the XDG folders under `home`; then the application, made as
// main() makes it. The caller keeps it for the test.
std::unique_ptr<QApplication> Start(const QString& home);

// The window writes the notice's marker and the photo cache into its
// resource folder: points the program at `folder`, with the build's
// pictures linked into it. False when the link cannot be made.
bool UseResourceFolder(const QString& folder);

// The files of `backup` as a device uploads them (device path -> bytes),
// without Info.plist, which the computer writes, and Manifest.plist, which
// the device makes anew (ManifestBytes).
std::vector<std::pair<std::string, std::string>> DeviceFiles(const std::string& backup);
std::string ManifestBytes(bool encrypted);

} // namespace windowtest
