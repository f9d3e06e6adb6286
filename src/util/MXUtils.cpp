/*
 * Path, file, text, time and size helpers, built on Qt and a few POSIX calls. Byte and wide entry
 * points are mostly thin wrappers over shared helpers in the anonymous namespace, so a rule
 * changed in a helper changes both forms. Folder walking and folder deletion read the same
 * filtered entry list and test for a symbolic link before they descend. Both trim the given folder
 * and stop on an empty result before adding a separator, so blank text cannot turn into the root
 * folder.
 */
#include "src/util/MXUtils.h"

#include "src/common/QIAnyUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

template <typename Ch>
bool isSep(Ch c)
{
    return c == Ch('/') || c == Ch('\\');
}

// The one set of blanks that both trimming and the file name check go by; a change here alters
// both.
template <typename Ch>
bool isBlank(Ch c)
{
    return c == Ch(' ') || c == Ch('\n') || c == Ch('\r') || c == Ch('\t');
}

template <typename Ch>
std::basic_string<Ch> filePath(const Ch* p)
{
    if (!p)
        return {};
    const std::basic_string<Ch> s(p);
    // The index runs from the last character down to 1 and never reaches 0, so "a/b.txt" gives
    // "a/" while "/b.txt" gives an empty text. Empty input skips the loop.
    for (std::size_t i = s.size(); i-- > 1;) {
        if (isSep(s[i]))
            return s.substr(0, i + 1);
    }
    return {};
}

template <typename Ch>
std::basic_string<Ch> fileName(const Ch* p)
{
    if (!p)
        return {};
    const std::basic_string<Ch> s(p);
    // Uses the same index range as filePath, so the two results always join back into the input:
    // "/b.txt" has no folder part and comes back whole, its slash included.
    for (std::size_t i = s.size(); i-- > 1;) {
        if (isSep(s[i]))
            return s.substr(i + 1);
    }
    return s;
}

template <typename Ch>
std::basic_string<Ch> fileExt(const Ch* p)
{
    if (!p)
        return {};
    const std::basic_string<Ch> s(p);
    for (std::size_t i = s.size(); i-- > 1;) {
        // Meeting a separator before a dot means the dot belongs to a folder: "a.d/b" has no
        // extension. A dot at index 0 is not looked at, so ".profile" has none either.
        if (isSep(s[i]))
            return {};
        if (s[i] == Ch('.'))
            return s.substr(i);
    }
    return {};
}

template <typename Ch>
std::basic_string<Ch> trimmed(const Ch* p)
{
    if (!p)
        return {};
    const std::basic_string<Ch> s(p);
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    // The bound is b, not 0, so text made only of blanks ends with b equal to e and gives an empty
    // string.
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

QString fromUtf8(const char* p)
{
    return p ? QString::fromUtf8(p) : QString();
}

QString fromWide(const wchar_t* p)
{
    return p ? QString::fromWCharArray(p) : QString();
}

// Trailing separators are dropped first: "link/" would make lstat look
// through the link.
bool isSymLink(QString path)
{
    // Stopping at one character keeps the root "/" from becoming an empty path.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    struct stat st;
    // A path that lstat cannot read counts as no link.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The extension rule of the walk: from the last "." of the whole text, or
// the whole text when it has none.
QString walkExt(const QString& s)
{
    const int dot = s.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? s : s.mid(dot);
}

// Hidden entries are left out because the filter does not ask for them, and "." and ".." are
// dropped so that the recursive callers do not re-enter the same folder or climb out of it. The
// names are collected in full before the caller acts, so deleting entries does not disturb the
// loop.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
}

using DirId = std::pair<dev_t, ino_t>;

void walk(const QString& folder, std::vector<std::string>& list, const QString& ext, std::set<DirId>& seen)
{
    // A folder reached twice (a bind mount or a hard-linked folder) is walked
    // once, so no layout of the file system makes the walk endless.
    struct stat st;
    // Device and inode together identify a folder whatever path led to it. stat follows links, so
    // a starting folder that is itself a link is still walked; a missing folder adds nothing.
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second)
        return;
    const QDir dir(folder);
    for (const QString& entry : listing(folder)) {
        const QString abs = dir.absoluteFilePath(entry);
        // isDir follows links, so a link to a folder arrives here too and is dropped by the inner
        // test. The continue keeps a folder named like "x.db" out of the list of files.
        if (QFileInfo(abs).isDir()) {
            if (!isSymLink(abs))
                walk(abs + QLatin1Char('/'), list, ext, seen);
            continue;
        }
        if (CompareNoCase(walkExt(abs).toStdString(), ext.toStdString()))
            list.push_back(abs.toStdString());
    }
}

void removeTree(const QString& folder)
{
    if (isSymLink(folder))
        return;
    const QDir dir(folder);
    for (const QString& entry : listing(folder)) {
        const QString abs = dir.absoluteFilePath(entry);
        // This test must come before isDir, which looks through a link: in the other order a link
        // to a folder would be taken for the folder.
        if (isSymLink(abs))
            QFile::remove(abs); // the link itself, never its target
        else if (QFileInfo(abs).isDir())
            removeTree(abs + QLatin1Char('/'));
        else
            QFile::remove(abs);
    }
    // The folder goes last because rmdir removes only an empty one; if an entry was left behind,
    // the call fails and the folder stays.
    QDir().rmdir(folder);
}

void deleteFolder(QString path)
{
    path = QString::fromStdWString(trimmed(path.toStdWString().c_str()));
    // Checked after trimming and before the slash is added: blank text would otherwise become "/"
    // and the deletion would start at the root.
    if (path.isEmpty())
        return;
    if (!isSep(path.back().unicode()))
        path += QLatin1Char('/');
    removeTree(path);
}

bool readable(const QString& path)
{
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    f.close();
    return true;
}

bool writable(const QString& path)
{
    QFile f(path);
    // ReadWrite would create a missing file, so existence is tested first; it does not truncate,
    // so the contents survive the test.
    if (!f.exists() || !f.open(QIODevice::ReadWrite))
        return false;
    f.close();
    return true;
}

} // namespace

void OverReadFiles(const char* folder, std::vector<std::string>& list, const char* pattern, bool)
{
    if (!folder || !pattern)
        return;
    QString dir = QString::fromStdString(trim(folder));
    if (dir.isEmpty())
        return;
    if (!isSep(dir.back().unicode()))
        dir += QLatin1Char('/');
    std::set<DirId> seen;
    // Only the extension of the pattern counts: "*.db" and "abc*.db" both reduce to ".db", which
    // matches "/x/A.DB". The set starts empty for each call, so a second call lists the same files
    // again.
    walk(dir, list, walkExt(QString::fromUtf8(pattern)), seen);
}

std::string ExtractFilePathA(const char* path) { return filePath(path); }
std::wstring ExtractFilePathW(const wchar_t* path) { return filePath(path); }
std::string ExtractFileNameA(const char* path) { return fileName(path); }
std::wstring ExtractFileNameW(const wchar_t* path) { return fileName(path); }
std::string ExtractFileExtA(const char* path) { return fileExt(path); }
std::wstring ExtractFileExt(const wchar_t* path) { return fileExt(path); }

std::wstring ExtractFileDrive(const wchar_t* path)
{
    if (!path)
        return {};
    const std::wstring s(path);
    const std::size_t colon = s.find(L':');
    return colon == std::wstring::npos ? std::wstring() : s.substr(0, colon + 1);
}

bool FileExist(const char* path) { return path && *path && QFile::exists(fromUtf8(path)); }
bool FileExistW(const wchar_t* path) { return path && *path && QFile::exists(fromWide(path)); }
bool DirectoryExist(const char* path) { return path && *path && QDir(fromUtf8(path)).exists(); }
bool DirectoryExistW(const wchar_t* path) { return path && *path && QDir(fromWide(path)).exists(); }
bool FileReadable(const wchar_t* path) { return path && *path && readable(fromWide(path)); }
bool FileWritable(const wchar_t* path) { return path && *path && writable(fromWide(path)); }

// A result of 0 stands for an empty file as well as for a missing one; callers that need to tell
// them apart must test existence.
long long GetFileSize(const wchar_t* path)
{
    const QFileInfo info(fromWide(path));
    return info.exists() ? static_cast<long long>(info.size()) : 0;
}

void createPathA(const char* path)
{
    if (path && *path)
        QDir().mkpath(fromUtf8(path));
}

void createPath(const wchar_t* path)
{
    if (path && *path)
        QDir().mkpath(fromWide(path));
}

void deletePathA(const char* path)
{
    if (path)
        deleteFolder(fromUtf8(path));
}

void deletePath(const wchar_t* path)
{
    if (path)
        deleteFolder(fromWide(path));
}

std::string trim(const char* text) { return trimmed(text); }
std::wstring wcstrim(const wchar_t* text) { return trimmed(text); }

bool CompareNoCase(std::string a, std::string b)
{
    return QString::fromStdString(a).toUpper() == QString::fromStdString(b).toUpper();
}

bool CompareNoCaseW(std::wstring a, std::wstring b)
{
    return QString::fromStdWString(a).toUpper() == QString::fromStdWString(b).toUpper();
}

char* strlwr(char* text)
{
    if (!text)
        return text;
    // "AB CD" becomes "ab CD". The cast to unsigned char is needed because tolower is undefined
    // for negative values other than EOF, which bytes above 127 would give where char is signed.
    for (char* p = text; *p && *p != ' '; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

std::string GetAppDataPath()
{
    std::string home;
    if (const char* env = std::getenv("HOME"))
        home = env;
    // A HOME that is set but empty is treated like one that is not set.
    if (home.empty()) {
        // getpwuid_r with a buffer of our own: nothing shared, no login name needed.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf may return -1 when it has no limit to report, hence the fallback size. The
        // strings in pw point into this buffer, so the folder is copied to home before the buffer
        // goes out of scope.
        std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
        struct passwd pw;
        struct passwd* found = nullptr;
        // getpwuid_r returns 0 even when the user has no entry and then leaves found null, so both
        // are tested.
        if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty())
        return std::string();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // With the root as home, clearing it avoids a result that starts with "//".
    if (home == "/")
        home.clear();
    return home + "/Library/Application Support/MobileSync/Backup/";
}

std::wstring GetAppCurPath()
{
    return QCoreApplication::applicationDirPath().toStdWString();
}

std::wstring ExpandFileName(const wchar_t* name)
{
    if (!name || !*name)
        return {};
    // A name that is already absolute is not joined to the executable's folder.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(fromWide(name)).toStdWString();
}

// Compares the name with the base folder character by character, then replaces what the base has
// beyond the common part with "../". With a base of "/a/b/", "/a/b/c.txt" gives "c.txt" and
// "/a/x/c.txt" gives "../x/c.txt".
std::wstring CollapseFileName(const wchar_t* name)
{
    if (!name || !*name)
        return {};
    QString base = QCoreApplication::applicationDirPath();
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int cut = base.lastIndexOf(QLatin1Char('/'));
    if (cut > 0)
        base = base.left(cut + 1);
    const QString original = fromWide(name);
    QString copy = original;
    // Each backslash is replaced by one character, so an index found in the copy is valid in the
    // original, from which the result is cut with its own separators.
    copy.replace(QLatin1Char('\\'), QLatin1Char('/'));

    int i = 0;
    int lastSlash = -1;
    while (i < base.size() && i < copy.size() && base[i] == copy[i]) {
        // The last common slash is kept because the match may end inside a folder name: "/a/b/"
        // and "/a/bc" agree up to "b", yet share only "/a/".
        if (base[i] == QLatin1Char('/'))
            lastSlash = i;
        ++i;
    }
    if (lastSlash <= 0)
        return original.toStdWString();
    // The name is the base folder written without its final slash; the general path below would
    // answer "../b" for "/a/b".
    if (i == base.size() - 1 && base[i] == QLatin1Char('/') && i == copy.size())
        return L".";
    QString result = original.mid(lastSlash + 1);
    const int up = base.mid(i).count(QLatin1Char('/'));
    for (int k = 0; k < up; ++k)
        result.prepend(QStringLiteral("../"));
    return result.isEmpty() ? std::wstring(L".") : result.toStdWString();
}

// The tens digit is printed as a full number, so hours can grow past two digits: 3723004 ms gives
// "01:02:03.004", and 100 hours give 10 followed by 0, "100:00:00".
std::string Ms2String(long long ms, bool withMs)
{
    if (ms <= 0)
        return withMs ? "00:00:00.000" : "00:00:00";
    // 64-bit throughout, so counts beyond 2^31 seconds still print their hours.
    const long long s = ms / 1000;
    const long long h = s / 3600, m = s % 3600 / 60, sec = s % 3600 % 60;
    char buf[64];
    if (withMs) {
        const long long f = ms % 1000;
        std::snprintf(buf, sizeof buf, "%lld%lld:%lld%lld:%lld%lld.%lld%lld%lld", h / 10, h % 10, m / 10, m % 10,
                      sec / 10, sec % 10, f / 100, f / 10 % 10, f % 10);
    } else {
        std::snprintf(buf, sizeof buf, "%lld%lld:%lld%lld:%lld%lld", h / 10, h % 10, m / 10, m % 10, sec / 10,
                      sec % 10);
    }
    return buf;
}

long long String2Ms(const char* text)
{
    if (!text)
        return 0;
    const QString all = QString::fromUtf8(text);
    const int last = all.size() - 1;
    QString rest = all;
    QString fields[2];
    // Takes up to two leading fields off the text, leaving the seconds in rest. "1:02:03.500"
    // gives "1", "02" and "03.500", in total 3723500.
    for (QString& field : fields) {
        const int colon = rest.indexOf(QLatin1Char(':'));
        if (colon >= 1 && colon < last) {
            field = rest.left(colon);
            rest = rest.mid(colon + 1);
        }
    }
    QString seconds = rest, fraction;
    const int dot = rest.indexOf(QLatin1Char('.'));
    if (dot >= 1 && dot < last) {
        seconds = rest.left(dot);
        fraction = rest.mid(dot + 1);
    }
    long long total = seconds.toLongLong() * 1000;
    // Whether the second field was filled decides what the first one means: hours in "1:02:03",
    // minutes in "2:05", which gives 125000.
    if (!fields[1].isEmpty())
        total += fields[0].toLongLong() * 3600000 + fields[1].toLongLong() * 60000;
    else
        total += fields[0].toLongLong() * 60000;
    return total + fraction.toLongLong();
}

std::wstring AdjustFileSize(long long size)
{
    // A negative count has no unit of its own; it is shown in bytes.
    if (size < 0)
        return QString::asprintf("%.2fB", static_cast<double>(size)).toStdWString();
    // Negative counts have returned above, so the cast to unsigned cannot wrap.
    return QIAnyUtil::size2String(static_cast<unsigned long long>(size)).toStdWString();
}

bool ValidFileName(const wchar_t* name)
{
    if (!name)
        return false;
    const std::wstring s(name);
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const wchar_t c = s[i];
        if (std::wcschr(L"*?\"<>|", c) && c != 0)
            return false;
        if (c == L':' && i != 1)
            return false;
        // The tests for both ends come first, so the neighbours at i - 1 and i + 1 are read only
        // when they exist. "a b" passes, "a /b" does not. Separators themselves are accepted, so a
        // whole path can be checked.
        if (isBlank(c)) {
            if (i == 0 || i == n - 1 || isSep(s[i - 1]) || isSep(s[i + 1]))
                return false;
        }
    }
    return true;
}

std::wstring RandomStr(int length)
{
    static const wchar_t alphabet[] = L"0123456789_abcdefghijklmnopqrstuvwxyz";
    std::wstring out;
    if (length <= 0)
        return out;
    // The sequence Qt's generator gives after a seed of 1, drawn from a seed
    // of our own so other users of the shared generator are not disturbed.
    unsigned int seed = 1;
    // 37 is the number of characters without the terminating NUL, which must never be drawn. As
    // each call repeats the same sequence, a shorter result is the beginning of a longer one, so
    // the texts are not unique.
    for (int i = 0; i < length; ++i)
        out.push_back(alphabet[::rand_r(&seed) % 37]);
    return out;
}
