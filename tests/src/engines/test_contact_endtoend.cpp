// The contacts engine with the real carver behind it: a fixture backup is
// carved through QSingleAnalysis and its address book scanned, as the
// program does for a chosen backup.
#include "tests/src/engines/EngineTestSupport.h"

#include "src/ContactRecover.h"
#include "src/SingleAnalysis.h"
#include "tests/fixture/BackupFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace enginetest;
using fixture::BackupFixture;
using fixture::Database;

namespace {

// "name|number|type" of every record, with "deleted" appended to the
// deleted ones.
std::vector<std::string> Listed(CContactRecover& engine)
{
    std::vector<std::string> out;
    for (unsigned long long i = 0; i < engine.GetItemCount(); ++i) {
        const auto* r = static_cast<CContactChunk*>(engine.GetItem(i));
        out.push_back(r->name + "|" + r->number + "|" + r->typeLabel + (r->deleted ? "|deleted" : ""));
    }
    return out;
}

} // namespace

// People removed from the address book come back as deleted contacts after
// the live ones in every iOS version the contact scans serve; the carved
// copies of live people, a removed person whose number a live contact
// still has, and the second record that a long search row gives are not
// listed again. A version without contact scans lists the live ones only.
TEST(ContactEndToEnd, RemovedPeopleFollowTheLiveOnes)
{
    App();
    BackupFixture backup;
    backup.writePlists();
    const int64_t ann = backup.addPerson(std::string("Ann"), std::string("Lee"));
    backup.addValue(ann, std::string("+86 138-1234-5678"));
    backup.addValue(ann, std::string("ann@example.com"), std::string("3"), 4);
    const int64_t bob = backup.addPerson(std::string("Bob"), std::nullopt);
    backup.addValue(bob, std::string("0755-8888 1234"), std::string("2"));
    const int64_t carol = backup.addPerson(std::string("Carol"), std::string("White"));
    backup.addValue(carol, std::string("+44 7700 900123"));
    // Two numbers make a search row long enough for scans A and C.
    const int64_t david = backup.addPerson(std::string("David"), std::string("Brown"));
    backup.addValue(david, std::string("+33 6 12 34 56 78"));
    backup.addValue(david, std::string("+33 1 44 55 66 77"), std::string("3"));
    const int64_t eve = backup.addPerson(std::string("Eve"), std::string("Stone"));
    backup.addValue(eve, std::string("0755 8888-1234"));
    for (int64_t person : {carol, david, eve})
        backup.deletePerson(person);
    backup.close();

    const std::vector<std::string> live = {
        "Ann Lee|13812345678|Moblie",
        "Ann Lee|ann@example.com|Home",
        "Bob|075588881234|iPhone",
    };
    std::vector<std::string> removed = {
        "Carol White|7700900123|Moblie|deleted",
        "David Brown|612345678|Moblie|deleted",
    };
    std::sort(removed.begin(), removed.end());

    struct Case {
        const char* version;
        bool carves;
    };
    for (const Case& c : {Case{"8.4", true}, Case{"7.1.2", true}, Case{"6.0", true}, Case{"10.3", false}}) {
        QSingleAnalysis* analysis = QSingleAnalysis::InstanceAnalysis();
        analysis->DoFreeAnalysis();
        analysis->SetBackup(backup.folderWithSlash().c_str(), c.version);
        ASSERT_TRUE(analysis->DoAnalysis()) << c.version;

        CContactRecover engine;
        RecordingPage page(&engine);
        RunScan(engine, backup.pathOf(Database::AddressBook), page);
        EXPECT_EQ(std::count(page.m_events.begin(), page.m_events.end(), "end"), 1) << c.version;

        std::vector<std::string> listed = Listed(engine);
        ASSERT_GE(listed.size(), live.size()) << c.version;
        EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + live.size()), live) << c.version;
        std::vector<std::string> carved(listed.begin() + live.size(), listed.end());
        std::sort(carved.begin(), carved.end());
        EXPECT_EQ(carved, c.carves ? removed : std::vector<std::string>()) << c.version;
        analysis->DoFreeAnalysis();
    }
}
