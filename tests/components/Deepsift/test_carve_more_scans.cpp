// The message, call, bookmark, reminder and note scans, and searchDeleteData
// over backup folders: modes, missing files, layouts and long folders.
#include <gtest/gtest.h>

#include <string>

#include "tests/components/Deepsift/CarveBytes.h"

using namespace carvetest;

namespace {

// The tests store contacts, bookmarks and chats under these names, and searchDeleteData has to
// find them there.
const char kAddressBook[] = "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
const char kBookmarks[] = "d1f062e2da26192a6625d968274bfda8d07821e4";
const char kChatStore[] = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";

// Builds one mode 5 message: header, address, four time bytes in the order given, then the text
// with a zero behind it. Passing the time as raw bytes lets a case choose the byte order.
ByteBuilder Message5(const std::string& address, std::initializer_list<int> time)
{
    ByteBuilder f;
    f.b({0x07, 0x00, 0x00, 0x00, 0x00, 0x08, 0x08, 0x08, 0x08}).text(address).b(time).text("Hi there").b({0x00}).fill(8, 7);
    return f;
}

// Builds one message in the form that modes 6 and 7 share. The body behind the typed-stream marker
// is "Hello" in every case, while textAndHandle varies, so a case can show which of the two the
// result is taken from.
ByteBuilder Message67(const std::string& textAndHandle, const std::string& typedLength, const std::string& sms,
                      int timeOffset)
{
    ByteBuilder f;
    f.b({0x07, 0x01, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00, 0x09, 0x08}).fill(36, 0x07);
    f.text(textAndHandle).text("\x04\x0Bstreamtyped").text("ab");
    f.text("\x84\x01\x2B").text(typedLength).text("Hello").fill(10, 0x07);
    if (!sms.empty()) {
        // timeOffset counts from the first character of the tag, and the 5 is the tag's own
        // length, so sms must have five characters. An offset of 41 puts 36 filler bytes between
        // "SMSe:" and the time.
        f.text(sms).fill(static_cast<size_t>(timeOffset - 5), 0x07);
        f.b({0x00, 0x00, 0x00, 0x10}); // read big-endian: 16
    }
    f.fill(80, 0x07);
    return f;
}

} // namespace

TEST(CarveMessages, Ios5AddressTimeAndText)
{
    struct Case {
        const char* name;
        ByteBuilder bytes;
        size_t addressLength;
    };
    // The third case also shows that only the stored address is cut: the scan still passes all 300
    // digits, because the time and text behind them must come out right.
    const Case cases[] = {
        // 52 > 00: little-endian; 00 < 52: big-endian; both give 0x00A3C252.
        {"little-endian", Message5("+15550100", {0x52, 0xC2, 0xA3, 0x00}), 9},
        {"big-endian", Message5("+15550100", {0x00, 0xA3, 0xC2, 0x52}), 9},
        {"address cut at 259 bytes", Message5(std::string(300, '5'), {0x00, 0xA3, 0xC2, 0x52}), 259},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanned<SmsInfo> out;
        deepsift::CarveMessages(c.bytes.view(), 5, out.array, out.count);
        ASSERT_EQ(out.count, 1);
        // 0x00A3C252 is 10732114 seconds: 124 days after 1970-01-01 is 5 May, and the remaining
        // 18514 seconds are 05:08:34.
        EXPECT_EQ(W(out.array[0].date), L"1970-05-05 05:08:34");
        EXPECT_EQ(N(out.array[0].text), "Hi there");
        EXPECT_EQ(W(out.array[0].address).size(), c.addressLength);
        // Mode 5 records carry the address itself and leave the handle at 0; the mode 6 and 7 test
        // below expects the reverse, a handle and a null address.
        EXPECT_EQ(out.array[0].handle, 0);
        EXPECT_EQ(out.array[0].extra, nullptr);
    }
}

TEST(CarveMessages, Ios67HandleTextAndYearShiftedTime)
{
    struct Case {
        const char* name;
        ByteBuilder bytes;
        int handle;
        std::string text;
        std::wstring date;
    };
    // The typed length splits the leading run into text and handle. With length 5, "Hello" is the
    // text and the rest the handle: 07 is 7, and 01 02 is 0x0102 = 258. After 0x81 the length
    // takes two bytes, low first, so C8 00 is 200. Three bytes left over are too many for a
    // handle, so text and handle stay empty. Times count from 2001-01-01, and without an SMS tag
    // the time is 0.
    const Case cases[] = {
        {"one-byte handle, SMSe:", Message67("Hello\x07", "\x05", "SMSe:", 41), 7, "Hello", L"2001-01-01 00:00:16"},
        {"two-byte handle, SMSp:", Message67("Hello\x01\x02", "\x05", "SMSp:", 55), 258, "Hello", L"2001-01-01 00:00:16"},
        {"length after 0x81", Message67(std::string(200, 'w') + "\x09", std::string("\x81\xC8\x00", 3), "SMSe:", 41), 9,
         std::string(200, 'w'), L"2001-01-01 00:00:16"},
        {"no split, no SMS", Message67("Hello\x01\x02\x03", "\x05", "", 0), 0, "", L"2001-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes must give identical results for this layout.
        for (int mode : {6, 7}) {
            Scanned<SmsInfo> out;
            deepsift::CarveMessages(c.bytes.view(), mode, out.array, out.count);
            ASSERT_EQ(out.count, 1);
            EXPECT_EQ(out.array[0].handle, c.handle);
            EXPECT_EQ(N(out.array[0].text), c.text);
            EXPECT_EQ(W(out.array[0].date), c.date);
            EXPECT_EQ(out.array[0].address, nullptr);
        }
    }
    // Without the typed-stream marker the candidate yields nothing.
    ByteBuilder bare;
    // Same ten header bytes as Message67, so only the absent marker can explain the empty result.
    bare.b({0x07, 0x01, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00, 0x09, 0x08}).fill(100, 0x07);
    Scanned<SmsInfo> none;
    deepsift::CarveMessages(bare.view(), 7, none.array, none.count);
    EXPECT_EQ(none.count, 0);
}

TEST(CarveCalls, NumberDateFlagsAndDuration)
{
    // The tail follows the date directly, so each case decides which bytes stand where duration
    // and flags are read.
    auto call5 = [](std::initializer_list<int> tail) {
        ByteBuilder f;
        f.b({0x07, 0x23, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x13, 0x11}).text("5550100").b({0x52, 0xC2, 0xA3, 0x00}).b(tail).fill(64, 0x07);
        return f;
    };
    // Modes 6 and 7 use a different header, but number, date, duration and flags follow in the
    // same order: here 75 seconds and flags 1.
    ByteBuilder call67;
    call67.b({0x07, 0x0D, 0x13, 0x11, 0x09, 0x08, 0x00, 0x0D}).text("5550100").b({0x52, 0xC2, 0xA3, 0x00, 75, 0x01}).fill(64, 0x07);
    struct Case {
        const char* name;
        ByteBuilder bytes;
        int mode;
        int flags;
        std::wstring duration;
    };
    // Two duration bytes are read high first: 0x0E8D is 3725 seconds, or 01:02:05, and the 4 after
    // them is the flags value. With 75 and 5 a single byte gives 00:01:15 and flags 5. A tail of
    // sevens matches neither form, so both results stay zero.
    const Case cases[] = {
        {"iOS 5, two duration bytes", call5({0x0E, 0x8D, 0x04}), 5, 4, L"01:02:05.000"},
        {"iOS 5, one duration byte", call5({75, 0x05}), 5, 5, L"00:01:15.000"},
        {"iOS 5, no duration", call5({0x07, 0x07, 0x07, 0x07}), 5, 0, L"00:00:00.000"},
        {"iOS 6-7", call67, 7, 1, L"00:01:15.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanned<CallHistoryInfo> out;
        deepsift::CarveCalls(c.bytes.view(), c.mode, out.array, out.count);
        ASSERT_EQ(out.count, 1);
        EXPECT_EQ(W(out.array[0].number), L"5550100");
        // Calls read the four bytes high byte first, as 0x52C2A300 = 1388487424 seconds after
        // 1970. The first case of the iOS 5 message test uses the same four bytes but expects them
        // reversed, so the two scans must not share one byte-order rule.
        EXPECT_EQ(W(out.array[0].date), L"2013-12-31 10:57:04");
        EXPECT_EQ(out.array[0].flags, c.flags);
        EXPECT_EQ(W(out.array[0].duration), c.duration);
    }
    // A number run that fills the window yields nothing.
    ByteBuilder full;
    // The digits run to the very end of the data, so there is no byte that ends the number and no
    // date behind it.
    full.b({0x07, 0x23, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x13, 0x11}).fill(70, '5');
    Scanned<CallHistoryInfo> none;
    deepsift::CarveCalls(full.view(), 5, none.array, none.count);
    EXPECT_EQ(none.count, 0);
}

TEST(CarveBookmarks, Ios5TitleAndUrl)
{
    // The zero byte after the window closes the URL; the filler behind it must not leak into the
    // result.
    auto bookmark = [](const std::string& window) {
        ByteBuilder f;
        f.b({0x07, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x07, 0x07}).text(window).b({0x00}).fill(200, 0x07);
        return f;
    };
    Scanned<SafariInfo> out;
    // Title and URL touch with no separator, so the "ht" of the URL is the only border between
    // them. The title is compared as bytes, whereas the URL must be decoded from UTF-8: E4 BE 8B
    // becomes U+4F8B and C3 A9 becomes U+00E9.
    deepsift::CarveBookmarks(bookmark("Example" "http://\xE4\xBE\x8B.jp/\xC3\xA9").view(), 5, out.array, out.count);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(N(out.array[0].title), "Example");
    EXPECT_EQ(W(out.array[0].url), L"http://\u4F8B.jp/\u00E9");
    EXPECT_EQ(out.array[0].flag, 1);

    // No "ht" before the window's first zero byte: nothing.
    for (const std::string& window : {std::string("Example only"), std::string("Example\0http://x", 16)}) {
        // The second window is built with an explicit length of 16, 7 + 1 + 8, because otherwise
        // the string would end at its embedded zero and the "http" behind it would not be tested.
        Scanned<SafariInfo> none;
        deepsift::CarveBookmarks(bookmark(window).view(), 5, none.array, none.count);
        EXPECT_EQ(none.count, 0);
    }
}

TEST(CarveBookmarks, Ios6And7WindowsAndUrlEnd)
{
    // The three letters "abc" stand in front of every window so that the starting points of modes
    // 6 and 7 can be told apart.
    auto bookmark = [](const std::string& window) {
        ByteBuilder f;
        f.b({0x07, 0x09, 0x08, 0x00, 0x00, 0x08, 0x00, 0x08, 0x08, 0x08}).text("abc").text(window).fill(200, 0x07);
        return f;
    };
    struct Case {
        const char* name;
        std::string window;
        std::wstring url;
    };
    // The dash fixes the end of the URL. In the first case the byte nine places before it is 0x05,
    // which is dropped; in the second that byte is the "y", which is kept, and the URL ends right
    // after it. With "http-" there is no room for eight bytes before the dash, so the URL is empty
    // but the record still counts. The literals are split after \x05 because the hex escape would
    // otherwise swallow the letters A to F.
    const Case cases[] = {
        {"low byte nine before the dash", "Title" "http://a.example/x\x05" "ABCDEFGH-", L"http://a.example/x"},
        {"end eight before the dash", "Title" "http://a.example/xy" "ABCDEFGH-", L"http://a.example/xy"},
        {"dash too close", "Title" "http-", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode : {6, 7}) {
            Scanned<SafariInfo> out;
            deepsift::CarveBookmarks(bookmark(c.window).view(), mode, out.array, out.count);
            ASSERT_EQ(out.count, 1);
            // Mode 6 starts the title at "abc", while mode 7 starts three bytes later.
            EXPECT_EQ(N(out.array[0].title), mode == 6 ? "abcTitle" : "Title");
            EXPECT_EQ(W(out.array[0].url), c.url);
        }
    }
}

TEST(CarveReminders, YearShiftedLocalTime)
{
    ByteBuilder r5;
    r5.b({0x07, 0x00, 0x08, 0x08, 0x08, 0x55, 0x01, 0x08}).fill(6, 0x07).text("Buy milk").b({0, 0, 0, 0}).fill(8, 7);
    ByteBuilder r67;
    r67.b({0x07, 0x07, 0x00, 0x04, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x08, 0x08}).text("Dentist").b({0, 0, 0, 0}).fill(8, 7);
    struct Case {
        const char* tz;
        std::wstring date;
    };
    // Both records stand for 2001-01-01 00:00:00 UTC, so the expected dates show the zone offset
    // directly. POSIX zone strings count westwards as positive: CST-8 is eight hours ahead of UTC,
    // and EST5 is five hours behind and falls on the previous day.
    const Case cases[] = {
        {"UTC", L"2001-01-01 00:00:00"},
        {"CST-8", L"2001-01-01 08:00:00"},
        {"EST5", L"2000-12-31 19:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        // Must be in place before the scans, which format local time. Its destructor sets UTC
        // again at the end of each round, so the zone does not carry over into later tests.
        ScopedTz tz(c.tz);
        Scanned<RemindersInfo> a;
        deepsift::CarveReminders(r5.view(), 5, a.array, a.count);
        ASSERT_EQ(a.count, 1);
        EXPECT_EQ(N(a.array[0].text), "Buy milk");
        EXPECT_EQ(W(a.array[0].date), c.date);
        Scanned<RemindersInfo> b;
        deepsift::CarveReminders(r67.view(), 6, b.array, b.count);
        ASSERT_EQ(b.count, 1);
        EXPECT_EQ(N(b.array[0].text), "Dentist");
        EXPECT_EQ(W(b.array[0].date), c.date);
    }
    // A text run that fills the window yields nothing.
    ByteBuilder full;
    // The 300 letters run to the end of the data, with none of the zero bytes that follow the text
    // in r5.
    full.b({0x07, 0x00, 0x08, 0x08, 0x08, 0x55, 0x01, 0x08}).fill(6, 0x07).fill(300, 'x');
    Scanned<RemindersInfo> none;
    deepsift::CarveReminders(full.view(), 5, none.array, none.count);
    EXPECT_EQ(none.count, 0);
}

TEST(CarveNotes, BothForms)
{
    // In this form the zero byte after the text ends it, so the whole of "Note text" is expected.
    ByteBuilder n5;
    n5.b({0x07, 0x01, 0x01, 0x01, 0x07, 0x07, 0x00, 0x55, 0x00}).fill(68, 0x07).text("Note text").b({0x00}).fill(8, 7);
    ByteBuilder n67;
    n67.b({0x07, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 0x02, 0x33})
        .fill(7, 0x02).b({0x33}).fill(7, 0x02).text("NoteText more").fill(8, 0x07);
    Scanned<NotesInfo> a;
    deepsift::CarveNotes(n5.view(), 5, a.array, a.count);
    ASSERT_EQ(a.count, 1);
    EXPECT_EQ(N(a.array[0].text), "Note text");
    Scanned<NotesInfo> b;
    deepsift::CarveNotes(n67.view(), 7, b.array, b.count);
    ASSERT_EQ(b.count, 1);
    // The stored run is "NoteText more", so the text has to stop inside printable bytes and cannot
    // rely on a terminator.
    EXPECT_EQ(N(b.array[0].text), "NoteText");
}

// ---- searchDeleteData over backup folders --------------------------------

TEST(SearchDeleteData, NullVersionTouchesNothing)
{
    QTemporaryDir dir;
    // Starting at 3 tells untouched counters from ones reset to 0. When r is destroyed,
    // FreeAnalysisData gets null arrays together with counts of 3, so it has to accept that
    // pairing.
    CarveResult r(nullptr, dir.path().toUtf8().constData(), 3);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.contacts, nullptr);
    EXPECT_EQ(r.chats, nullptr);
    EXPECT_EQ(r.notes, nullptr);
    for (int v : {r.contactCount, r.messageCount, r.chatCount, r.callCount, r.bookmarkCount, r.reminderCount,
                  r.noteCount})
        EXPECT_EQ(v, 3);
}

TEST(SearchDeleteData, MissingFilesGiveEmptyArrays)
{
    QTemporaryDir dir;
    CarveResult r("8.4", dir.path().toUtf8().constData());
    EXPECT_EQ(r.result, 1);
    // The casts give the seven differently typed pointers one common type, which the braced list
    // needs.
    for (const void* array : {static_cast<const void*>(r.contacts), static_cast<const void*>(r.messages),
                              static_cast<const void*>(r.chats), static_cast<const void*>(r.calls),
                              static_cast<const void*>(r.bookmarks), static_cast<const void*>(r.reminders),
                              static_cast<const void*>(r.notes)})
        EXPECT_NE(array, nullptr);
    EXPECT_EQ(r.contactCount + r.messageCount + r.chatCount + r.callCount + r.bookmarkCount + r.reminderCount
                  + r.noteCount,
              0);
}

TEST(SearchDeleteData, ModeFromTheFirstCharacterOfTheVersion)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // The book must give one contact in every supported mode: 5.1.1 expects an empty name, and the
    // later versions find the John Smith entry.
    ByteBuilder book;
    book.fill(4, 0x01).b({0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}).fill(3, 0x01)
        .b({0x00, 0x00, 0x0F, 0x0F, 0x08, 0x08, 0x01, 0x00, 0x09}).fill(64, 0x01);
    // The expected name is "John Smith " with its trailing space: it stops right at the plus sign
    // of the number.
    book.b({0x07}).fill(8, 0).b({0x81, 0x01}).fill(7, 0x01).text("John Smith +1 555 0100").fill(64, 0x07);
    WriteBackupFile(folder, kAddressBook, book.bytes);
    ByteBuilder marks;
    // The first bookmark has the mode 5 layout and the second the one for modes 6 and 7, so each
    // mode must pick its own and pass over the other.
    marks.b({0x07, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x07, 0x07}).text("Old" "http://old.example").b({0}).fill(8, 7);
    // This layout begins with 0x07, as in the iOS 6 and 7 bookmark test. Here the filler that ends
    // the previous record supplies that byte, so removing the filler would break the second
    // bookmark.
    marks.b({0x09, 0x08, 0x00, 0x00, 0x08, 0x00, 0x08, 0x08, 0x08}).text("abc" "Title" "http://a.example/x\x05" "ABCDEFGH-").fill(200, 7);
    WriteBackupFile(folder, kBookmarks, marks.bytes);
    ByteBuilder chat;
    chat.b({0x07, 0x00, 0x01, 0x00, 0x00, 35, 23, 0x45, 0x01}).fill(11, 0x02).text("13885344009" "hello" "8613800000000@s.whatsapp.net").fill(4, 7);
    WriteBackupFile(folder, kChatStore, chat.bytes);

    struct Case {
        const char* version;
        int contacts;
        std::string contactName; // of the first contact
        std::string title;       // of the one bookmark, "" for none
    };
    // Only the first character counts: "7garbage" works like 7.1.2, and "10.3" is judged by its
    // "1" and finds neither contacts nor bookmarks. A leading 8 behaves as 7 does, giving "Title"
    // and not "abcTitle".
    const Case cases[] = {
        {"5.1.1", 1, "", "Old"},
        {"6.0", 1, "John Smith ", "abcTitle"},
        {"7.1.2", 1, "John Smith ", "Title"},
        {"8.4", 1, "John Smith ", "Title"},
        {"7garbage", 1, "John Smith ", "Title"},
        {"10.3", 0, "", ""},
        {"4.3", 0, "", ""},
        {"9.0", 0, "", ""},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CarveResult r(c.version, folder.c_str());
        EXPECT_EQ(r.result, 1);
        // Chats are found for every version, even the empty one, since CarveChats takes no mode.
        EXPECT_EQ(r.chatCount, 1);
        // A fatal assertion, because the name check below indexes the array and needs the count to
        // be right.
        ASSERT_EQ(r.contactCount, c.contacts);
        if (c.contacts) {
            EXPECT_EQ(N(r.contacts[0].name), c.contactName);
        }
        ASSERT_EQ(r.bookmarkCount, c.title.empty() ? 0 : 1);
        if (!c.title.empty()) {
            EXPECT_EQ(N(r.bookmarks[0].title), c.title);
        }
    }
}

TEST(SearchDeleteData, TwoLevelLayoutUnderALongFolder)
{
    QTemporaryDir dir;
    // Deeper than the 260 bytes a fixed path buffer would hold.
    std::string folder = dir.path().toStdString();
    // Adds whole segments until the path has at least 400 bytes. Each one ends in a two-byte UTF-8
    // character, so the path is also tested with non-ASCII text.
    while (folder.size() < 400)
        folder += "/a-rather-long-folder-name-with-\xC3\xA9";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ByteBuilder chat;
    chat.b({0x07, 0x00, 0x01, 0x00, 0x00, 35, 23, 0x45, 0x01}).fill(11, 0x02).text("13885344009" "hello" "8613800000000@s.whatsapp.net").fill(4, 7);
    // With the last argument true, the file goes into a subfolder named after its first two
    // digits, here "1b".
    WriteBackupFile(folder, kChatStore, chat.bytes, true);
    // The folder must work with and without a trailing slash.
    for (const std::string& f : {folder, folder + "/"}) {
        CarveResult r("8.4", f.c_str());
        ASSERT_EQ(r.chatCount, 1);
        EXPECT_EQ(N(r.chats[0].text), "hello");
    }
}

// Bad input: random bytes rich in signature values, and every truncation of
// a file that holds a record of each kind, go through every scan of every
// mode without reading outside the data (the sanitizer build checks that)
// and without overfilling an array.
TEST(CarveScans, RandomAndTruncatedInputStayInBounds)
{
    // Values listed twice, such as 0x00 and 0x08, are drawn twice as often. 0x2B also counts
    // double, since it is the code of the plus sign.
    const unsigned char alphabet[] = {0x00, 0x00, 0x01, 0x03, 0x04, 0x05, 0x07, 0x08, 0x08, 0x09, 0x0D, 0x11,
                                      0x13, 0x23, 0x27, 0x2B, 0x55, 0x81, 0x84, 0xFF, '+', '5', 'h', 't', '-'};
    // A fixed seed makes every run use the same bytes, so a failure can be repeated.
    uint32_t seed = 777;
    std::string random(200000, '\0');
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        // The index comes from the upper 16 bits because the low bits of such a generator repeat
        // in short cycles.
        c = static_cast<char>(alphabet[(seed >> 16) % sizeof alphabet]);
    }
    std::string records = Message5("+15550100", {0x00, 0xA3, 0xC2, 0x52}).bytes
        + Message67("Hello\x07", "\x05", "SMSe:", 41).bytes;
    // The explicit lengths keep the zero bytes inside these literals; a plain conversion would cut
    // the string at the first one.
    records += std::string("\x07\x23\x04\x01\x01\x01\x0D\x13\x11", 9) + "5550100" + std::string("\x52\xC2\xA3\x00\x4B\x05", 6);
    records += std::string("\x07\x00\x01\x01\x00\x01\x00\x01\x00\x07\x07", 11) + "Tthttp://x";
    records += std::string("\x07\x00\x08\x08\x08\x55\x01\x08", 8) + std::string(6, 7) + "Buy milk";

    const int capacity = 64;
    // Each scan gets an array of exactly the capacity it is told, so writing one record too many
    // leaves the allocation, where a sanitizer can see it.
    auto runAll = [&](const std::string& bytes) {
        const deepsift::Bytes f{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
        for (int mode : {5, 6, 7}) {
            for (int count : {CountOf(deepsift::CarveContacts, f, mode, capacity),
                              CountOf(deepsift::CarveMessages, f, mode, capacity),
                              CountOf(deepsift::CarveCalls, f, mode, capacity),
                              CountOf(deepsift::CarveBookmarks, f, mode, capacity),
                              CountOf(deepsift::CarveReminders, f, mode, capacity),
                              CountOf(deepsift::CarveNotes, f, mode, capacity)})
                EXPECT_LE(count, capacity) << "mode " << mode;
        }
        // Chats are scanned outside the mode loop because CarveChats has no mode parameter and so
        // does not fit CountOf.
        Scanned<WhatsAppInfo> w(capacity);
        deepsift::CarveChats(f, w.array, w.count, capacity);
        EXPECT_LE(w.count, capacity);
    };
    runAll(random);
    // The bounds include both 0 and the full size, so empty data and the complete records are
    // scanned too. Each prefix is a fresh copy, so a read past its end cannot land unnoticed on
    // the rest of the records.
    for (size_t n = 0; n <= records.size(); ++n)
        runAll(records.substr(0, n));
}
