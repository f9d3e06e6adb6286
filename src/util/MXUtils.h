#pragma once
// Free functions on paths, files and folders, on strings, and on the text
// forms of times and sizes. Byte strings are UTF-8; wide strings hold one
// Unicode code point per wchar_t. Both "/" and "\" count as separators in the
// path functions. Unless stated otherwise a null or empty argument gives the
// empty result (empty text, false, 0, or nothing done). No function keeps
// state or reports an error other than through its result.
//
// Symbolic links: the folder walk and the folder deletion never follow a link
// to a folder. The walk does not enter it (so a link back up ends), and the
// deletion removes such a link as an entry of its own, never what it points
// to, so nothing outside the given folder is touched.
#include <string>
#include <vector>

// Appends to `list`, depth first and pre-order, the absolute UTF-8 paths of
// the files under `folder` whose extension (from the last "." of the whole
// path) equals the pattern's (from its last "."), ignoring case. Hidden
// entries are skipped; the list is never cleared. `recursive` is not
// consulted: the walk always descends. Folder and pattern must not be null.
void OverReadFiles(const char* folder, std::vector<std::string>& list, const char* pattern, bool recursive);

// The folder part up to and including the last separator; empty when there
// is none or only one at index 0.
std::string ExtractFilePathA(const char* path);
std::wstring ExtractFilePathW(const wchar_t* path);
// What follows the last separator found at index 1 or later; the whole input
// when there is none.
std::string ExtractFileNameA(const char* path);
std::wstring ExtractFileNameW(const wchar_t* path);
// The extension with its dot, when a "." at index 1 or later comes after the
// last separator; else empty.
std::string ExtractFileExtA(const char* path);
std::wstring ExtractFileExt(const wchar_t* path);
// The input up to and including its first ":"; empty when it has none.
std::wstring ExtractFileDrive(const wchar_t* path);

// True when something (a file or a folder) exists at the path.
bool FileExist(const char* path);
bool FileExistW(const wchar_t* path);
// True when the path is an existing folder.
bool DirectoryExist(const char* path);
bool DirectoryExistW(const wchar_t* path);
// True when something exists at the path and it can be opened for reading /
// for writing. The write test leaves the file's contents as they were.
bool FileReadable(const wchar_t* path);
bool FileWritable(const wchar_t* path);
// Size in bytes of what exists at the path, else 0. `path` must not be null.
long long GetFileSize(const wchar_t* path);

// Creates the folder and every missing parent; the outcome is not reported.
void createPathA(const char* path);
void createPath(const wchar_t* path);
// Deletes the folder's visible contents depth first, then the folder if it
// is then empty (hidden and system entries stay, and with them the folder).
// A path that is itself a symbolic link is left alone.
void deletePathA(const char* path);
void deletePath(const wchar_t* path);

// A copy without leading and trailing space, line feed, carriage return and
// tab. The argument must not be null.
std::string trim(const char* text);
std::wstring wcstrim(const wchar_t* text);

// True when the texts are equal after Unicode upper-casing (the byte form
// decodes UTF-8 first).
bool CompareNoCase(std::string a, std::string b);
bool CompareNoCaseW(std::wstring a, std::wstring b);

// Lower-cases each byte in place (C library tolower) up to the first space or
// the end; returns `text`, which must not be null.
char* strlwr(char* text);

// The current user's backup root,
// "<home>/Library/Application Support/MobileSync/Backup/", the home folder
// taken from HOME, else from the password entry of the effective user. Empty
// when neither gives a home folder.
std::string GetAppDataPath();
// The folder that holds the executable (the application object must exist).
std::wstring GetAppCurPath();
// `name` made absolute against the executable's folder.
std::wstring ExpandFileName(const wchar_t* name);
// `name` relative to the parent of the executable's folder ("." for that
// folder itself, "../" for each level up); unchanged when they share no
// folder beyond the root.
std::wstring CollapseFileName(const wchar_t* name);

// "hh:mm:ss" or "hh:mm:ss.mmm" (hours not wrapped at 24); zeros for a count
// of 0 or less.
std::string Ms2String(long long milliseconds, bool withMilliseconds);
// Parses "h:m:s.f", "m:s", "s" and their kin into milliseconds (the fraction
// is a plain count of milliseconds); null gives 0.
long long String2Ms(const char* text);
// "%.2fB", "%.2fKB", "%.2fMB" or "%.2fGB", each bound in the smaller unit
// (QIAnyUtil::size2String); a negative count is shown in bytes.
std::wstring AdjustFileSize(long long size);
// False for a name holding * ? " < > |, a ":" anywhere but at index 1, or a
// blank (space, tab, CR, LF) at either end or next to a separator; null is
// false, empty is true.
bool ValidFileName(const wchar_t* name);
// `length` characters of "0123456789_abcdefghijklmnopqrstuvwxyz" drawn from a
// generator seeded with 1 at every call, so a length always gives the same
// text. Leaves the process's shared generator alone.
std::wstring RandomStr(int length);
