/*
 * Checks path, text, file-tree and home-folder helpers against exact expected results. The pure
 * helpers run over tables of literal inputs, while walking, deleting and creating run on real
 * trees that touch and link build in temporary folders, removed when their QTemporaryDir goes out
 * of scope. The last two tests depend on process state: HOME with the password entry, and a
 * QCoreApplication that supplies the application folder.
 */
#include "src/util/MXUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reads the bytes as UTF-8 whatever the locale, so one table of 8-bit literals can serve the wide
// functions too.
std::wstring W(const std::string& s)
{
    return QString::fromStdString(s).toStdWString();
}

// Makes missing parent folders first, so a test can name a deep file in one call. A failed ASSERT
// returns from this helper only; the calling test runs on with the failure recorded.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The target is stored unchecked, so a link may point at its own ancestor. unistd.h also declares
// a link for C strings; the QString arguments select this one.
void link(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// Relative to `root`, for readable expectations.
std::vector<std::string> rel(const std::vector<std::string>& paths, const QString& root)
{
    // The input order is kept, since the pre-order check relies on it.
    std::vector<std::string> out;
    for (const std::string& p : paths)
        out.push_back(QDir(root).relativeFilePath(QString::fromStdString(p)).toStdString());
    return out;
}

} // namespace

TEST(MXUtils, PathParts)
{
    struct Case {
        const char* in;
        const char* path;
        const char* name;
        const char* ext;
    };
    // Both slashes split, even mixed in one path, but one at index 0 does not: "/c.txt" has an
    // empty path and is all name. The extension starts at the last dot of the name, so "a.b/c" and
    // ".profile" have none and "file.tar.gz" has ".gz".
    const Case cases[] = {
        {"a/b/c.txt", "a/b/", "c.txt", ".txt"},
        {"c.txt", "", "c.txt", ".txt"},
        {"/c.txt", "", "/c.txt", ".txt"},
        {"", "", "", ""},
        {"a/b", "a/", "b", ""},
        {"a\\b", "a\\", "b", ""},
        {"a/", "a/", "", ""},
        {"/abc", "", "/abc", ""},
        {"a.b/c", "a.b/", "c", ""},
        {"a/b.TXT", "a/", "b.TXT", ".TXT"},
        {".profile", "", ".profile", ""},
        {"dir.d/file", "dir.d/", "file", ""},
        {"file.tar.gz", "", "file.tar.gz", ".gz"},
        {"C:\\dir\\x.doc", "C:\\dir\\", "x.doc", ".doc"},
        {"mixed/sep\\name.v", "mixed/sep\\", "name.v", ".v"},
        {"\xe5\xa4\x87/\xe4\xbb\xbd.plist", "\xe5\xa4\x87/", "\xe4\xbb\xbd.plist", ".plist"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePathA(c.in), c.path) << c.in;
        EXPECT_EQ(ExtractFileNameA(c.in), c.name) << c.in;
        EXPECT_EQ(ExtractFileExtA(c.in), c.ext) << c.in;
        EXPECT_EQ(ExtractFilePathW(W(c.in).c_str()), W(c.path)) << c.in;
        EXPECT_EQ(ExtractFileNameW(W(c.in).c_str()), W(c.name)) << c.in;
        EXPECT_EQ(ExtractFileExt(W(c.in).c_str()), W(c.ext)) << c.in;
    }
    EXPECT_EQ(ExtractFilePathA(nullptr), "");
    EXPECT_EQ(ExtractFileNameW(nullptr), L"");
    EXPECT_EQ(ExtractFileExt(nullptr), L"");
    EXPECT_EQ(ExtractFileDrive(L"C:\\x"), L"C:");
    EXPECT_EQ(ExtractFileDrive(L"/x"), L"");
    EXPECT_EQ(ExtractFileDrive(nullptr), L"");
}

TEST(MXUtils, StringHelpers)
{
    EXPECT_EQ(trim(" \t\r\nab c\n "), "ab c");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(wcstrim(L"\t x \r"), L"x");
    // The two letters differ in their second UTF-8 byte, so a fold of ASCII letters alone would
    // fail here.
    EXPECT_TRUE(CompareNoCase("\xc3\xa4x.PLIST", "\xc3\x84X.plist"));
    EXPECT_FALSE(CompareNoCase(".plist", ".plis"));
    EXPECT_TRUE(CompareNoCaseW(L"\u00e4", L"\u00c4"));
    char text[] = "ABC DEF";
    // Compares addresses: the buffer is changed in place and returned. Only the part before the
    // space is lowered.
    EXPECT_EQ(strlwr(text), text);
    EXPECT_STREQ(text, "abc DEF");

    // 3723456 is 3600000 + 120000 + 3000 + 456. Negative times clamp to zero, and hours widen past
    // two digits. The last row is 3000000000 seconds, beyond a signed 32-bit int, and gives 833333
    // hours and 20 minutes.
    const struct {
        long long ms;
        const char* with;
        const char* without;
    } times[] = {
        {3723456, "01:02:03.456", "01:02:03"},
        {0, "00:00:00.000", "00:00:00"},
        {-5, "00:00:00.000", "00:00:00"},
        {360000000, "100:00:00.000", "100:00:00"},
        {3000000000000ll, "833333:20:00.000", "833333:20:00"},
    };
    for (const auto& t : times) {
        EXPECT_EQ(Ms2String(t.ms, true), t.with);
        EXPECT_EQ(Ms2String(t.ms, false), t.without);
    }
    // Fields count from the right, so "5" is seconds and "02:03" is 120 + 3 seconds. Digits after
    // the dot are whole milliseconds, not a fraction: "1.5" is 1000 + 5.
    const struct {
        const char* in;
        long long ms;
    } parses[] = {{"01:02:03.456", 3723456}, {"02:03", 123000}, {"5", 5000}, {"", 0},
                  {"1.5", 1005},           {"x:y", 0},         {"00:00:01.", 1000}};
    for (const auto& p : parses)
        EXPECT_EQ(String2Ms(p.in), p.ms) << p.in;
    EXPECT_EQ(String2Ms(nullptr), 0);

    // The unit steps up only above 1024, not at it: 1024 stays in bytes, while 1025 / 1024 rounds
    // to 1.00KB. Negative sizes stay in bytes.
    const struct {
        long long n;
        const wchar_t* text;
    } sizes[] = {{0, L"0.00B"},           {1024, L"1024.00B"},        {1025, L"1.00KB"},
                 {1048576, L"1024.00KB"}, {1073741824, L"1024.00MB"}, {1073741825, L"1.00GB"}, {-5, L"-5.00B"}};
    for (const auto& s : sizes)
        EXPECT_EQ(AdjustFileSize(s.n), s.text) << s.n;

    // A colon passes as the second character only. Spaces may stand inside a part, but not at
    // either end of the name or beside a slash. Empty text is valid, unlike the null pointer
    // below.
    const struct {
        const wchar_t* name;
        bool valid;
    } names[] = {{L"C:\\dir\\name", true}, {L"a:b", true},     {L"", true},       {L"ab:c", false},
                 {L"name?", false},        {L"name ", false},  {L" name", false}, {L"a/ b", false},
                 {L"a \\b", false},        {L"a b", true},     {L"a|b", false},   {L"<x>", false}};
    for (const auto& n : names)
        EXPECT_EQ(ValidFileName(n.name), n.valid) << QString::fromWCharArray(n.name).toStdString();
    EXPECT_FALSE(ValidFileName(nullptr));

    // The text is reproducible, not unique: equal lengths give equal text, and a longer result
    // begins with the shorter one.
    const std::wstring r = RandomStr(4);
    EXPECT_EQ(r.size(), 4u);
    EXPECT_EQ(RandomStr(4), r);
    EXPECT_EQ(RandomStr(8).substr(0, 4), r);
    EXPECT_EQ(r.find_first_not_of(L"0123456789_abcdefghijklmnopqrstuvwxyz"), std::wstring::npos);
    EXPECT_EQ(RandomStr(0), L"");
}

TEST(MXUtils, WalkMatchesExtensionPreOrderAndEndsOnLinks)
{
    QTemporaryDir tmp;
    QTemporaryDir outside;
    const QString root = tmp.path();
    touch(root + "/Info.plist");
    touch(root + "/noext");
    touch(root + "/x.d/file");
    touch(root + "/.hidden/h.plist");
    touch(root + "/sub/INFO.PLIST");
    touch(root + "/sub/deeper/a.plist");
    touch(root + "/sub/deeper/b.txt");
    touch(root + QString::fromUtf8("/\xe5\xa4\x87\xe4\xbb\xbd.plist"));
    touch(outside.path() + "/o.plist");
    link(root, root + "/sub/loop");             // back up: must not loop
    link(outside.path(), root + "/away");       // into another folder: not entered
    link(root + "/Info.plist", root + "/alias.plist");

    // The entry already present must survive, as results are appended to the caller's list.
    std::vector<std::string> found = {"kept"};
    OverReadFiles(("  " + root.toStdString() + " ").c_str(), found, "*.plist", true);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), "kept");
    found.erase(found.begin());
    std::vector<std::string> names = rel(found, root);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // A link to a file counts as a file, but links to folders are not entered, nor is the hidden
    // folder. Sorting removes the dependence on directory order.
    EXPECT_EQ(sorted, (std::vector<std::string>{"Info.plist", "alias.plist", "sub/INFO.PLIST", "sub/deeper/a.plist",
                                                "\xe5\xa4\x87\xe4\xbb\xbd.plist"}));
    // Pre-order: the files under sub/ come as one block.
    const auto first = std::find(names.begin(), names.end(), "sub/INFO.PLIST");
    const auto second = std::find(names.begin(), names.end(), "sub/deeper/a.plist");
    // Either order of the two is accepted; a top-level file between them would make the distance
    // at least 2.
    EXPECT_EQ(std::abs(static_cast<int>(first - second)), 1);

    // Only the extension of the pattern counts, in any letter case; the "x" does not restrict the
    // names.
    for (const char* same : {"x.plist", ".plist", ".PLIST"}) {
        std::vector<std::string> again;
        OverReadFiles(root.toStdString().c_str(), again, same, false);
        EXPECT_EQ(again.size(), found.size()) << same;
    }
    // A pattern without an extension matches nothing, not even "noext". Blank and missing folders
    // add nothing either.
    std::vector<std::string> none;
    OverReadFiles(root.toStdString().c_str(), none, "*", true);
    OverReadFiles("   ", none, "*.plist", true);
    OverReadFiles((root + "/missing").toStdString().c_str(), none, "*.plist", true);
    EXPECT_TRUE(none.empty());
}

TEST(MXUtils, DeletionStaysInsideTheFolder)
{
    // Outlives the inner block, so keep.txt is read back after the tree with the links to it is
    // gone.
    QTemporaryDir outside;
    touch(outside.path() + "/keep.txt", "precious");
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/victim";
        touch(root + "/a.txt");
        touch(root + "/sub/b.txt");
        touch(root + "/sub/deeper/c.txt");
        // These links lead to an outside folder, an outside file and an ancestor. Each must be
        // removed as a link, or the folder holding it could not go.
        link(outside.path(), root + "/sub/away");
        link(outside.path() + "/keep.txt", root + "/file-link");
        link(root, root + "/sub/loop");
        deletePathA((root + "/").toStdString().c_str());
        EXPECT_FALSE(QFileInfo::exists(root));
        EXPECT_TRUE(QFileInfo::exists(outside.path() + "/keep.txt"));

        // A hidden entry stays, and with it the folder.
        const QString hidden = tmp.path() + "/withhidden";
        touch(hidden + "/.secret");
        touch(hidden + "/visible");
        touch(hidden + "/dir/x");
        deletePath(W(hidden.toStdString()).c_str());
        EXPECT_TRUE(QFileInfo::exists(hidden + "/.secret"));
        EXPECT_FALSE(QFileInfo::exists(hidden + "/visible"));
        EXPECT_FALSE(QFileInfo::exists(hidden + "/dir"));

        // A path that is itself a link to a folder is not followed.
        link(outside.path(), tmp.path() + "/top-link");
        // With a trailing slash the system resolves the path to the folder behind the link, so
        // that form needs its own call.
        deletePathA((tmp.path() + "/top-link").toStdString().c_str());
        deletePathA((tmp.path() + "/top-link/").toStdString().c_str());
        EXPECT_TRUE(QFileInfo::exists(outside.path() + "/keep.txt"));
        deletePathA(nullptr);
        deletePathA("  ");
    }
    QFile f(outside.path() + "/keep.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
}

TEST(MXUtils, ExistenceAccessAndCreation)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/f.bin";
    touch(file, "12345");
    const std::string f8 = file.toStdString();
    const std::wstring fw = W(f8);
    EXPECT_TRUE(FileExist(f8.c_str()));
    // FileExist accepts folders too; DirectoryExist is the one that tells them apart.
    EXPECT_TRUE(FileExist(tmp.path().toStdString().c_str()));
    EXPECT_FALSE(DirectoryExist(f8.c_str()));
    EXPECT_TRUE(DirectoryExistW(W(tmp.path().toStdString()).c_str()));
    EXPECT_FALSE(FileExist(nullptr));
    EXPECT_FALSE(DirectoryExist(""));
    EXPECT_TRUE(FileReadable(fw.c_str()));
    EXPECT_TRUE(FileWritable(fw.c_str()));
    EXPECT_EQ(GetFileSize(fw.c_str()), 5);
    EXPECT_FALSE(FileWritable(L"/nonexistent/x"));
    // A missing file reports 0, the same as an empty one.
    EXPECT_EQ(GetFileSize(L"/nonexistent/x"), 0);
    // The content must be intact after the write check; a probe that truncated the file would show
    // here.
    QFile back(file);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("12345"));

    const std::string deep = (tmp.path() + QString::fromUtf8("/a/\xe5\xa4\x87/c")).toStdString();
    createPathA(deep.c_str());
    EXPECT_TRUE(DirectoryExist(deep.c_str()));
    createPath(W(tmp.path().toStdString() + "/w/x").c_str());
    EXPECT_TRUE(DirectoryExist((tmp.path() + "/w/x").toStdString().c_str()));
}

TEST(MXUtils, AppDataPathFromHomeElsePasswordEntry)
{
    const char* saved = std::getenv("HOME");
    // Copied at once, because setenv may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    const std::string suffix = "/Library/Application Support/MobileSync/Backup/";

    setenv("HOME", "/tmp/somebody", 1);
    EXPECT_EQ(GetAppDataPath(), "/tmp/somebody" + suffix);
    setenv("HOME", "/tmp/trailing/", 1);
    EXPECT_EQ(GetAppDataPath(), "/tmp/trailing" + suffix);

    const struct passwd* pw = getpwuid(geteuid());
    // Built before the calls below, since a later getpwuid may overwrite the entry. A home of "/"
    // gives the suffix alone, avoiding a double slash; no entry or an empty home gives an empty
    // path.
    const std::string expected = pw && pw->pw_dir && *pw->pw_dir && std::string(pw->pw_dir) != "/"
                                     ? std::string(pw->pw_dir) + suffix
                                     : (pw && pw->pw_dir && std::string(pw->pw_dir) == "/" ? suffix : "");
    unsetenv("HOME");
    EXPECT_EQ(GetAppDataPath(), expected);
    // An empty HOME counts as unset.
    setenv("HOME", "", 1);
    EXPECT_EQ(GetAppDataPath(), expected);

    if (saved)
        setenv("HOME", keep.c_str(), 1);
}

TEST(MXUtils, NamesRelativeToTheApplication)
{
    // QCoreApplication keeps references to argc and argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char arg0[] = "test_util";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    const QString parent = QFileInfo(bin).path();
    EXPECT_EQ(GetAppCurPath(), bin.toStdWString());
    EXPECT_EQ(ExpandFileName(L"x.txt"), (bin + "/x.txt").toStdWString());
    EXPECT_EQ(ExpandFileName(L"/abs/y"), L"/abs/y");
    EXPECT_EQ(ExpandFileName(L""), L"");

    // Names are shortened against the parent of the application folder, not the folder itself.
    // With the program in /g/p/bin, /g/p/Resources/a.png gives "Resources/a.png" and /g/zzz/q
    // gives "../zzz/q".
    const auto collapse = [](const QString& s) {
        return QString::fromStdWString(CollapseFileName(s.toStdWString().c_str()));
    };
    EXPECT_EQ(collapse(parent + "/Resources/a.png"), "Resources/a.png");
    EXPECT_EQ(collapse(parent), ".");
    EXPECT_EQ(collapse(parent + "/"), ".");
    EXPECT_EQ(collapse(bin), QFileInfo(bin).fileName());
    const QString grand = QFileInfo(parent).path();
    EXPECT_EQ(collapse(grand + "/zzz/q"), "../zzz/q");
    EXPECT_EQ(collapse("relative/name"), "relative/name");
    EXPECT_EQ(CollapseFileName(nullptr), L"");
}
