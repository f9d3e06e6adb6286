#pragma once
// Lookup of a file stored in a device backup under its 40-hex-digit SHA-1
// name. Older backups keep every file flat in the backup folder
// ("<folder>/<name>"); iOS 10 and later keep it one level down, under the
// first two digits of the name ("<folder>/<ab>/<name>").
#include <string>

// Returns the path of the file that exists for `name` inside `folder`: the
// flat path if a regular file is there, else the two-level path if a regular
// file is there, else an empty string. `folder` may end with "/" or not.
// A `name` that is not exactly 40 hexadecimal digits yields an empty string,
// so a hostile name cannot reach outside the folder.
std::string ResolveBackupFile(const std::string& folder, const std::string& name);

// The path a file of `name` has in `folder` whether or not it exists: the
// existing one when ResolveBackupFile finds it, else the flat path. Empty for
// a name that is not 40 hexadecimal digits.
std::string BackupFilePath(const std::string& folder, const std::string& name);

// True when `name` is exactly 40 hexadecimal digits (either case).
bool IsBackupFileName(const std::string& name);
