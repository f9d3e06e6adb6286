/*
 * Checks the SHA-1 functions in two ways: against the system's sha1sum run on a temporary file
 * with the same bytes, and against fixed digests that need no outside tool.
 */
#include "src/hash/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The digest that the coreutils sha1sum tool prints for the same bytes.
std::string sha1sum(const std::string& bytes)
{
    // mkstemp writes the final name over the six X characters, so this must be a writable array.
    char name[] = "/tmp/sha1inXXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    const std::string cmd = std::string("sha1sum ") + name;
    FILE* p = popen(cmd.c_str(), "r");
    char out[64] = {0};
    EXPECT_NE(fgets(out, sizeof out, p), nullptr);
    pclose(p);
    remove(name);
    // A SHA-1 digest is 20 bytes, hence 40 hex digits; the tool prints the file name after them.
    return std::string(out, 40);
}

} // namespace

TEST(Sha1, MatchesSha1sumAcrossBlockBoundaries)
{
    std::vector<std::string> inputs = {"", "abc", std::string(1, '\0')};
    // Padding adds at least 9 bytes to blocks of 64: 55 + 9 fills one block exactly and 56 needs a
    // second, as 119 and 120 do one block later.
    for (int n : {55, 56, 63, 64, 119, 120, 1000}) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>((i * 37 + 11) & 0xff));
        inputs.push_back(s);
    }
    for (const std::string& in : inputs)
        EXPECT_EQ(sha1_hex(in), sha1sum(in)) << "length " << in.size();
}

TEST(Sha1, FirstDigestByteIsHighByteOfH0)
{
    unsigned char d[20];
    // A null pointer is accepted with length 0.
    calc_sha1(nullptr, 0, d);
    EXPECT_EQ(d[0], 0xda);
    EXPECT_EQ(d[19], 0x09);
}

TEST(Sha1, NamesTheThreeBackupDatabases)
{
    EXPECT_EQ(sha1_hex("AppDomain-net.whatsapp.WhatsApp-Documents/ChatStorage.sqlite"),
              "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0");
    EXPECT_EQ(sha1_hex("AppDomainGroup-group.net.whatsapp.WhatsApp.shared-ChatStorage.sqlite"),
              "7c7fba66680ef796b916b067077cc246adacf01d");
    EXPECT_EQ(sha1_hex("HomeDomain-Library/AddressBook/AddressBook.sqlitedb"),
              "31bb7ba8914766d4ba40d6dfb6113c8b614be442");
    EXPECT_EQ(sha1_hex("HomeDomain-Library/AddressBook/AddressBookImages.sqlitedb"),
              "cd6702cea29fe89cf280a76794405adb17f9a0ee");
}
