// The carver's scans over synthetic bytes: every signature form, window and
// serial-type length, out-of-range reads, capacity, and text decoding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/components/Deepsift/CarveBytes.h"

using namespace carvetest;
using deepsift::Bytes;

namespace {

// Builds byte strings laid out like SQLite records, runs the carving functions over them and
// compares the names, texts, addresses, numbers and dates they extract. In a chat record the
// header holds serial types, 13 + 2n for a text of n bytes, and the column texts follow in a
// window at a fixed distance from the match offset p. Header and texts must therefore change
// together: the 28 bytes of kJid go with type 69 (0x45), the 11 of kId with 35. Record tests come
// first, then file-size limits, and last a comparison of the walk forms with a brute-force count.
const std::string kJid = "8613800000000@s.whatsapp.net"; // 28 bytes
// The date comes from the first ten characters, 1388534400; the final 9 only brings the id to the
// 11 bytes that type 35 declares.
const std::string kId = "13885344009";                     // 11 bytes, 2014-01-01 00:00:00 UTC

// Chat scan 1, one-byte text type, window from p + 19.
ByteBuilder Chat1Short(const std::string& id = kId, const std::string& text = "hello")
{
    // Three filler bytes put p at offset 3. Eight header bytes and eleven more then place the id
    // at p + 19. The text type must fit one byte without its high bit, so a text may have at most
    // 57 bytes (13 + 2 * 57 = 127).
    ByteBuilder r;
    r.b({0x07, 0x07, 0x07})
        .b({0x00, 0x01, 0x00, 0x00, 35, 13 + 2 * static_cast<int>(text.size()), 0x45, 0x01})
        .fill(11, 0x02)
        .text(id)
        .text(text)
        .text(kJid)
        .fill(4, 0x07);
    return r;
}

} // namespace

TEST(CarveChats, ScanOneForms)
{
    // b[7] = 0x45: the text type is the two-byte serial type (0x81, 0x03) = 131,
    // 59 bytes, and the window starts at p + 21.
    const std::string long59(59, 'x');
    // One filler byte puts p at offset 1, so 0x45 falls on b[7]. The type is 1 * 128 + 3 = 131,
    // giving (131 - 13) / 2 = 59 bytes. Eight header bytes and 13 of fill reach p + 21.
    ByteBuilder twoByte;
    twoByte.b({0x07, 0x00, 0x01, 0x00, 0x00, 35, 0x81, 0x03, 0x45}).fill(13, 0x02).text(kId).text(long59).text(kJid).fill(3, 0x07);

    // b[20] = '1': the window starts at p + 20.
    ByteBuilder at20;
    // Type 37 declares a 12-byte id, and the extra fill byte moves its leading '1' to b[20]. In
    // Chat1Short that position holds the id's second character, '3', so the window stays at p +
    // 19.
    at20.b({0x07, 0x00, 0x01, 0x00, 0x00, 37, 13 + 2 * 3, 0x45, 0x01}).fill(12, 0x02).text("138853440012").text("hey").text(kJid).fill(3, 0x07);

    struct Case {
        const char* name;
        ByteBuilder bytes;
        std::string text;
    };
    const Case cases[] = {
        {"one-byte type, p + 19", Chat1Short(), "hello"},
        {"one-byte type, p + 20", at20, "hey"},
        {"two-byte type, p + 21", twoByte, long59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scanned<WhatsAppInfo> out;
        deepsift::CarveChats(c.bytes.view(), out.array, out.count);
        // The assertion ends the test on a wrong count, so array[0] is not read when no record was
        // stored.
        ASSERT_EQ(out.count, 1);
        EXPECT_EQ(out.array[0].partner, nullptr);
        EXPECT_EQ(N(out.array[0].text), c.text);
        EXPECT_EQ(W(out.array[0].jid), L"8613800000000@s.whatsapp.net");
        // The expected midnight holds while local time equals UTC, because the id is turned into
        // local time.
        EXPECT_EQ(W(out.array[0].date), L"2014-01-01 00:00:00");
    }
}

TEST(CarveChats, ScanTwoForms)
{
    // Scan 2 has another column order: address, partner, id, text. Its types are 0x45 for 28
    // bytes, 21 for the 4 of "Anna" and 37 for the 12-byte id. The long text type is written 0x80,
    // 0x83, with the second byte added whole: 0 * 128 + 131. The pair 0x81, 0x03 would put 3 in
    // b[9], which is neither zero nor at least 15 as this scan requires.
    auto build = [](bool twoByte) {
        ByteBuilder r;
        r.b({0x07, 0x05, 0x05, 0x05, 0x05, 0x04, 0x45, 21, 37});
        if (twoByte)
            r.b({0x80, 0x83, 0x00}).fill(9, 0x02);  // text type 131, window from p + 20
        else
            r.b({13 + 2 * 5, 0x00, 0x02}).fill(8, 0x02); // text type 23, window from p + 19
        r.text(kJid).text("Anna").text("138853440012").text(twoByte ? std::string(59, 'y') : "howdy").fill(3, 0x07);
        return r;
    };
    for (bool twoByte : {false, true}) {
        SCOPED_TRACE(twoByte ? "two-byte" : "one-byte");
        Scanned<WhatsAppInfo> out;
        deepsift::CarveChats(build(twoByte).view(), out.array, out.count);
        ASSERT_EQ(out.count, 1);
        // Scan 2 records carry a partner name, while scan 1 leaves the pointer null; this tells
        // the two kinds apart in the results.
        EXPECT_EQ(N(out.array[0].partner), "Anna");
        EXPECT_EQ(N(out.array[0].text), twoByte ? std::string(59, 'y') : "howdy");
        EXPECT_EQ(W(out.array[0].jid), L"8613800000000@s.whatsapp.net");
        EXPECT_EQ(W(out.array[0].date), L"2014-01-01 00:00:00");
    }
}

TEST(CarveChats, ScanOneMatchesComeFirstEachInFileOrder)
{
    ByteBuilder scan2;
    scan2.b({0x07, 0x05, 0x05, 0x05, 0x05, 0x04, 0x45, 21, 37, 13 + 2 * 5, 0x00, 0x02}).fill(8, 0x02)
        .text(kJid).text("Anna").text("138853440012").text("first").fill(3, 0x07);
    ByteBuilder file;
    // The two kinds alternate in the file, so one merged pass would return first, one, first, two.
    // The expected order needs a full pass of scan 1 before scan 2 adds its matches.
    file.text(scan2.bytes).text(Chat1Short(kId, "one").bytes).text(scan2.bytes).text(Chat1Short(kId, "two").bytes);
    Scanned<WhatsAppInfo> out;
    deepsift::CarveChats(file.view(), out.array, out.count);
    ASSERT_EQ(out.count, 4);
    EXPECT_EQ(N(out.array[0].text), "one");
    EXPECT_EQ(N(out.array[1].text), "two");
    EXPECT_EQ(N(out.array[2].partner), "Anna");
    EXPECT_EQ(N(out.array[3].partner), "Anna");
}

TEST(CarveChats, DateFromIdInLocalTime)
{
    struct Case {
        const char* tz;
        std::string id;
        std::wstring date;
    };
    // Only the first ten characters count, read as atoi does. "-000000001" is -1 and gives an
    // empty date. 2999999999 wraps to -1294967297, again empty. "  12345abc" skips the blanks,
    // stops at 'a' and gives 12345 seconds, 03:25:45. CST-8 is POSIX notation for eight hours
    // ahead of UTC, hence 08:00.
    const Case cases[] = {
        {"UTC", "13885344009", L"2014-01-01 00:00:00"},
        {"CST-8", "13885344009", L"2014-01-01 08:00:00"},
        {"UTC", "-000000001x", L""},
        {"UTC", "2999999999a", L""},  // wraps negative as a 32-bit atoi result does
        {"UTC", "  12345abcd", L"1970-01-01 03:25:45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.tz);
        ScopedTz tz(c.tz);
        Scanned<WhatsAppInfo> out;
        deepsift::CarveChats(Chat1Short(c.id).view(), out.array, out.count);
        ASSERT_EQ(out.count, 1);
        EXPECT_EQ(W(out.array[0].date), c.date);
    }
}

TEST(CarveChats, WindowPastTheEndOfTheFileReadsAsZero)
{
    // The record is cut inside its text: the text stops at the file's end and
    // the address is empty.
    ByteBuilder cut = Chat1Short();
    // The sum is 3 filler bytes, 19 to the window, 11 of id and 3 of text. The type still declares
    // 5 text bytes, so the last two read as zero and end the string after "hel"; the address would
    // start beyond them.
    cut.bytes.resize(3 + 19 + 11 + 3);
    Scanned<WhatsAppInfo> out;
    deepsift::CarveChats(cut.view(), out.array, out.count);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(N(out.array[0].text), "hel");
    EXPECT_EQ(W(out.array[0].jid), L"");

    // A text type longer than the window is cut at the window's end.
    ByteBuilder huge;
    // The type decodes to more than 8,000 bytes of text, far beyond the window of 1024. After the
    // 11-byte id, 1013 bytes remain for the text and none for the address. The 1100 letters
    // outlast the window, so the cut comes from its limit and not from the file's end.
    huge.b({0x07, 0x00, 0x01, 0x00, 0x00, 35, 0xFF, 0xFF, 0x45}).fill(13, 0x02).text(kId).fill(1100, 'a');
    Scanned<WhatsAppInfo> big;
    deepsift::CarveChats(huge.view(), big.array, big.count);
    ASSERT_EQ(big.count, 1);
    EXPECT_EQ(N(big.array[0].text), std::string(1024 - 11, 'a'));
    EXPECT_EQ(W(big.array[0].jid), L"");
}

TEST(CarveChats, ArrayFullDropsFurtherMatches)
{
    ByteBuilder three;
    for (const char* t : {"aa", "bb", "cc"})
        three.text(Chat1Short(kId, t).bytes);
    Scanned<WhatsAppInfo> out(2);
    deepsift::CarveChats(three.view(), out.array, out.count, 2);
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(N(out.array[1].text), "bb");

    // At the real capacity: one more match than fits.
    ByteBuilder many;
    const std::string one = Chat1Short(kId, "m").bytes;
    many.bytes.reserve(one.size() * (RECORD_CAPACITY + 1));
    // The inclusive bound makes RECORD_CAPACITY + 1 records.
    for (int i = 0; i <= RECORD_CAPACITY; ++i)
        many.bytes += one;
    Scanned<WhatsAppInfo> full(RECORD_CAPACITY);
    deepsift::CarveChats(many.view(), full.array, full.count, RECORD_CAPACITY);
    EXPECT_EQ(full.count, RECORD_CAPACITY);
}

TEST(CarveChats, NonAsciiDecodedAsUtf8WhateverTheLocale)
{
    // The test runs under LC_ALL=C, where a locale-bound conversion fails.
    const std::string jid = "Zo\xC3\xAB-\xE4\xBE\x8B@s.whatsapp.net\xF0\x9F\x98\x80x"; // 28 bytes
    // The header declares 0x45, which is 28 bytes. The length counts UTF-8 bytes, not characters,
    // so an address of another size would be cut short or run into the filler.
    ASSERT_EQ(jid.size(), 28u);
    ByteBuilder r;
    r.b({0x07, 0x00, 0x01, 0x00, 0x00, 35, 13 + 2 * 2, 0x45, 0x01}).fill(11, 0x02).text(kId).text("hi").text(jid).fill(2, 7);
    Scanned<WhatsAppInfo> out;
    deepsift::CarveChats(r.view(), out.array, out.count);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(W(out.array[0].jid), std::wstring(L"Zo\u00EB-\u4F8B@s.whatsapp.net\U0001F600x"));
}

TEST(CarveText, WideFromUtf8)
{
    struct Case {
        std::string in;
        std::wstring out;
    };
    // Each undecodable byte gives its own U+FFFD, not one per broken sequence: the three surrogate
    // bytes give three. The literal "a\xFF" "b" is split because the hex escape would otherwise
    // take in the b. The zero-byte case passes its length 5, since the string constructor would
    // otherwise stop at the zero itself.
    const Case cases[] = {
        {"plain", L"plain"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"a\xFF" "b", L"a\uFFFDb"},          // invalid byte
        {"a\xE4\xBE", L"a\uFFFD\uFFFD"},     // truncated sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},       // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {std::string("ab\0cd", 5), L"ab"},   // ends at the first zero byte
    };
    for (const Case& c : cases) {
        wchar_t* w = deepsift::WideFromUtf8(c.in.data(), c.in.size());
        EXPECT_EQ(std::wstring(w), c.out);
        // The returned buffer belongs to the caller and is released with free, not delete.
        std::free(w);
    }
}

TEST(CarveContacts, ScansABAndC)
{
    struct Case {
        const char* name;
        ByteBuilder bytes;
        std::string contactName;
        std::wstring number;
    };
    // The name runs up to the first digit or '+', keeping a trailing space, or ends at a zero byte
    // as in C. The number starts at that digit or '+' and ends at a space or a byte such as 0x81,
    // while '-' and parentheses stay in it. So "John Smith +1 555 0100" gives "John Smith " and
    // "+1". The 0x07 padding can't be taken for part of a number.
    ByteBuilder a;
    a.b({0x07}).fill(8, 0).b({0x81, 0x01}).fill(7, 0x01).text("John Smith +1 555 0100").fill(64, 0x07);
    ByteBuilder b;
    b.b({0x07}).fill(13, 0).b({0x3A}).fill(7, 0).text("Ann 5550100").b({0x81}).text("x").fill(64, 0x07);
    ByteBuilder c;
    c.b({0x07}).fill(13, 0).b({0x3A, 0x0B}).fill(7, 0).text("Bo").b({0x00}).text("z+44-20(7)").b({0x20}).fill(64, 0x07);
    const Case cases[] = {
        {"A", a, "John Smith ", L"+1"},
        {"B", b, "Ann ", L"5550100"},
        {"C", c, "Bo", L"+44-20(7)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Scanned<ContactInfo> out;
        deepsift::CarveContacts(k.bytes.view(), 7, out.array, out.count);
        ASSERT_EQ(out.count, 1);
        EXPECT_EQ(N(out.array[0].name), k.contactName);
        EXPECT_EQ(W(out.array[0].number), k.number);
        EXPECT_EQ(out.array[0].extra, nullptr);
        EXPECT_EQ(out.array[0].id, 0);
    }

    // A window without a digit or '+' yields nothing.
    ByteBuilder none;
    none.b({0x07}).fill(8, 0).b({0x81, 0x01}).fill(7, 0x01).text("no number here").fill(64, 0x07);
    Scanned<ContactInfo> out;
    deepsift::CarveContacts(none.view(), 6, out.array, out.count);
    EXPECT_EQ(out.count, 0);
}

TEST(CarveContacts, Ios5LooksBackForTheNameAndFindsThePhoneRow)
{
    const std::vector<int> sig = {0x00, 0x00, 0x0F, 0x0F, 0x08, 0x08, 0x01, 0x00, 0x09};
    // Lays out one contact: nine bytes with the id and name types, the name header at q, three
    // filler bytes, the signature and the name. The signature starts at q + 12, within the 28
    // bytes searched backwards. The two types add up to the name length: 21 and 23 mean 4 + 5
    // bytes, "JohnSmith"; 19 and 0 mean 3 + 0, "Zed".
    auto candidate = [&](ByteBuilder& f, int id, const std::string& name, int firstType, int lastType) {
        // q - 9: id; q - 6, q - 5: the serial types of the two name parts.
        f.b({id, 0x01, 0x01, firstType, lastType, 0x01, 0x01, 0x01, 0x01});
        f.b({0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}).fill(3, 0x01);
        for (int v : sig)
            f.b({v});
        f.text(name).fill(64, 0x01);
    };
    ByteBuilder f;
    f.fill(4, 0x01);
    candidate(f, 5, "JohnSmith", 13 + 2 * 4, 13 + 2 * 5);
    candidate(f, 0x90, "Zed", 13 + 2 * 3, 0x00);
    // No name header within 28 bytes before this one: id 0, empty name.
    for (int v : sig)
        f.b({v});
    // The nearest header, that of "Zed", starts 88 bytes before this last signature, outside the
    // search range.
    f.fill(64, 0x01);
    // Phone rows: the first row of each id counts, wherever it lies.
    f.b({0x27, 0x05, 0x03}).text("x+1 555-0100").b({0x01});
    // A second row for id 5, which must not replace the number found in the first.
    f.b({0x27, 0x05, 0x03}).text("999").b({0x01});
    // An id above 127 takes two bytes here, 0x00 0x90. The row can't pass for one of id 0, which
    // needs 0x03 right after the zero.
    f.b({0x27, 0x00, 0x90, 0x03}).text("+49 30").b({0x01});
    f.b({0x27, 0x00, 0x03}).text("0800").b({0x01});

    Scanned<ContactInfo> out;
    deepsift::CarveContacts(f.view(), 5, out.array, out.count);
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(N(out.array[0].name), "JohnSmith");
    EXPECT_EQ(out.array[0].id, 5);
    // Spaces stay inside a number from a phone row, unlike in scan A; the 0x01 after it ends it.
    // The leading x is skipped.
    EXPECT_EQ(W(out.array[0].number), L"+1 555-0100");
    EXPECT_EQ(N(out.array[1].name), "Zed");
    EXPECT_EQ(out.array[1].id, 0x90);
    EXPECT_EQ(W(out.array[1].number), L"+49 30");
    EXPECT_EQ(N(out.array[2].name), "");
    EXPECT_EQ(out.array[2].id, 0);
    EXPECT_EQ(W(out.array[2].number), L"0800");
}

TEST(CarveContacts, Ios5HeaderAtTheFileStartReadsZeroBeforeIt)
{
    // The name header lies at offset 0, so the id and name-type bytes at
    // q - 9, q - 6 and q - 5 lie before the file: they read as zero.
    ByteBuilder f;
    f.b({0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00});
    // "Name" follows the signature, but both name types read as zero and so declare no bytes,
    // which leaves the name empty.
    f.b({0x00, 0x00, 0x0F, 0x0F, 0x08, 0x08, 0x01, 0x00, 0x09}).text("Name").fill(64, 1);
    f.b({0x27, 0x00, 0x03}).text("123").b({1});
    Scanned<ContactInfo> out;
    deepsift::CarveContacts(f.view(), 5, out.array, out.count);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.array[0].id, 0);
    EXPECT_EQ(N(out.array[0].name), "");
    EXPECT_EQ(W(out.array[0].number), L"123");
}

TEST(CarveScans, FileOfKBytesOrFewerYieldsNothing)
{
    using Scan = std::function<int(Bytes)>;
    // The scans differ in their arguments, so each is wrapped to take bytes and return a match
    // count. The mode picks the signature set to run.
    auto notes = [](int mode) { return Scan([mode](Bytes f) { return CountOf(deepsift::CarveNotes, f, mode); }); };
    auto reminders = [](int mode) {
        return Scan([mode](Bytes f) { return CountOf(deepsift::CarveReminders, f, mode); });
    };
    Scan chats = [](Bytes f) { Scanned<WhatsAppInfo> o; deepsift::CarveChats(f, o.array, o.count); return o.count; };
    struct Case {
        const char* name;
        Scan scan;
        std::string signature; // completed with zero bytes
        size_t k;
    };
    // The explicit lengths keep the zero bytes inside the signatures, which a plain C string would
    // lose.
    const Case cases[] = {
        {"chat 1", chats, std::string("\x00\x01\x00\x00\x23\x17\x45\x01", 8), 7},
        {"notes 6-7", notes(7), std::string("\x01\xFF\xFF\x00\x00\x00\x00", 7), 7},
        {"notes 5", notes(5), std::string("\x01\x01\x01\x07\x07\x00\x55\x00", 8), 8},
        {"reminders 5", reminders(5), std::string("\x00\x08\x08\x08\x55\x01\x08", 7), 7},
        {"reminders 6-7", reminders(6), std::string("\x07\x00\x04\x01\x01\x00\x00\x00\x00\x08\x08\x08", 12), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t n = 0; n <= c.k + 1; ++n) {
            std::string bytes = c.signature;
            bytes.resize(n, '\0');
            // A match needs k + 1 bytes even when the signature is shorter. The 7 bytes of "notes
            // 6-7" are complete at n = 7 and still give nothing; one added zero byte makes the
            // match.
            const int expected = n == c.k + 1 ? 1 : 0;
            EXPECT_EQ(c.scan(Bytes{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}), expected)
                << "size " << n;
        }
    }
}

TEST(CarveChats, JidTypeAtBothB6AndB7MatchesOnce)
{
    // b[7] = 0x45 decides the form: two-byte text type (0x80, 0x45) = 69,
    // 28 bytes, window from p + 21.
    const std::string text(28, 't');
    ByteBuilder r;
    // Here b[6] is 0x45 too, which alone would suit the one-byte form. That reading would take
    // 0x80 as the text type and start the window at p + 19, so the text would come out wrong.
    r.b({0x07, 0x00, 0x01, 0x00, 0x00, 35, 0x80, 0x45, 0x45}).fill(13, 0x02).text(kId).text(text).text(kJid).fill(3, 7);
    Scanned<WhatsAppInfo> out;
    deepsift::CarveChats(r.view(), out.array, out.count);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(N(out.array[0].text), text);
}

// Every form of the candidate walk finds exactly the offsets a plain test of
// every offset finds, in the same order, on dense random bytes drawn from
// the values the signatures look at.
TEST(CarveChats, WalksAgreeWithATestOfEveryOffset)
{
    // Repeated 0x00 and 0x45 make matches more frequent, since both scans ask for them in several
    // places.
    const unsigned char alphabet[] = {0x00, 0x00, 0x00, 0x01, 0x04, 0x45, 0x45, 0x23, 0x17, 0x81, '1', 0x20, 0x7F};
    uint32_t seed = 12345;
    auto next = [&] {
        // A fixed seed gives the same bytes on every run. Unsigned overflow wraps by definition,
        // and the upper half is used because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    auto at = [](const std::string& s, size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
    // 8 and 11 are the smallest files that hold one candidate of scan 1 and scan 2; 31 to 33 lie
    // around two 16-byte SSE2 registers.
    for (size_t size : {0, 5, 8, 11, 31, 32, 33, 64, 100, 1000, 400000}) {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(alphabet[next() % sizeof alphabet]);
        int expected = 0;
        // Adding to p instead of subtracting from size keeps the unsigned bound from wrapping when
        // the file has fewer than 8 bytes.
        for (size_t p = 0; p + 8 <= size; ++p) { // chat scan 1, k = 7
            const auto b = [&](size_t i) { return at(bytes, p + i); };
            expected += b(0) == 0 && b(1) != 0 && b(2) == 0 && b(3) == 0 && b(4) >= 35 && b(4) <= 41 && b(5) != 0
                && b(6) != 0 && (b(6) == 0x45 || b(7) == 0x45);
        }
        for (size_t p = 0; p + 11 <= size; ++p) { // chat scan 2, k = 10
            const auto b = [&](size_t i) { return at(bytes, p + i); };
            // Types 35 to 41 allow ids of 11 to 14 bytes, and 15 is the type of a one-byte text,
            // so empty columns are refused. b[9] is zero for a one-byte text type, or the second
            // type byte with a zero after it.
            expected += b(4) == 0x04 && b(5) == 0x45 && b(6) >= 15 && b(7) >= 35 && b(7) <= 41 && b(8) >= 15
                && (b(9) == 0 || (b(9) >= 15 && b(10) == 0));
        }
        // Guards against a comparison that passes because hardly anything matched; the smaller
        // files may well have no match.
        if (size == 400000) {
            EXPECT_GT(expected, 50);
        }
        std::vector<std::string> texts[3];
        int index = 0;
        for (deepsift::ChatWalk walk : {deepsift::ChatWalk::Auto, deepsift::ChatWalk::Sse2, deepsift::ChatWalk::Bytewise}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " walk " << index);
            ByteBuilder file;
            file.bytes = bytes;
            // The capacity lies far above the roughly 100 matches to be expected, so dropped
            // records can't hide a difference between the walks.
            Scanned<WhatsAppInfo> out(8192);
            deepsift::CarveChats(file.view(), out.array, out.count, 8192, walk);
            EXPECT_EQ(out.count, expected);
            // The fields are copied into strings because the holder lasts for one walk only, while
            // the lists are compared after all three.
            for (int i = 0; i < out.count; ++i)
                texts[index].push_back(N(out.array[i].partner) + "|" + N(out.array[i].text) + "|" + std::to_string(W(out.array[i].jid).size()));
            ++index;
        }
        // Comparing the lists checks order and content as well as number, with the bytewise walk
        // as the reference for the other two.
        EXPECT_EQ(texts[0], texts[2]);
        EXPECT_EQ(texts[1], texts[2]);
    }
}
