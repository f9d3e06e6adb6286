#include "tests/src/engines/EngineTestSupport.h"

#include "src/ContactRecover.h"
#include "src/SingleAnalysis.h"
#include "src/WhatsappRecover.h"
#include "tests/fixture/BackupFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace enginetest;
using fixture::BackupFixture;
using fixture::Database;
using fixture::Layout;
using fixture::Message;

namespace {

const std::string kAnn = "8613800000001@s.whatsapp.net";
const std::string kBob = "8613800000002@s.whatsapp.net";

// A backup with live and deleted contacts, photos, chats and media rows.
void Fill(BackupFixture& backup)
{
    backup.writePlists();
    const int64_t ann = backup.addPerson(std::string("Ann"), std::string("Lee"));
    backup.addValue(ann, std::string("+86 138 0000 0001"));
    backup.addValue(ann, std::string("ann@mail.com"), std::string("4"), 4);
    backup.addPhoto(ann, std::string("\x89PNG photo bytes", 16));
    const int64_t gone = backup.addPerson(std::string("Gone"), std::string("Person"));
    backup.addValue(gone, std::string("+86 139 0000 0009"));
    backup.deletePerson(gone);

    backup.addChatSession(kAnn, std::string("Ann"));
    backup.addChatSession(kBob, std::string("Bob"));
    backup.addMessage(Message::Received(kAnn, std::string("hello there"), 1420113600));
    backup.addMessage(Message::Sent(kAnn, std::string("hi Ann, how are you"), 1420113660));
    const int64_t media = backup.addMessage(Message::Received(kBob, std::nullopt, 1420113720));
    backup.addMediaItem(media, std::string("Media/photo.jpg"));
    const int64_t deleted = backup.addMessage(
        Message::Received(kBob, std::string("this message was deleted"), 1420113780, std::string("Bob")));
    backup.deleteMessage(deleted);
    backup.close();
}

void ScanBoth(BackupFixture& backup, CWhatsappRecover& chats, CContactRecover& contacts)
{
    QSingleAnalysis* analysis = QSingleAnalysis::InstanceAnalysis();
    analysis->DoFreeAnalysis();
    analysis->SetBackup(backup.folderWithSlash().c_str(), "8.4");
    analysis->DoAnalysis();

    RecordingPage chatPage(&chats);
    RecordingPage contactPage(&contacts);
    contacts.SetImageSqlite(backup.pathOf(Database::AddressBookImages));
    // Both scans run at the same time, as they do in the program.
    chats.Parse(backup.pathOf(Database::ChatStore).c_str(), &chatPage);
    contacts.Parse(backup.pathOf(Database::AddressBook).c_str(), &contactPage);
    chats.join();
    contacts.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(chatPage.m_events.begin(), chatPage.m_events.end(), "end"), 1);
    EXPECT_EQ(std::count(contactPage.m_events.begin(), contactPage.m_events.end(), "end"), 1);
}

} // namespace

// The backup is the user's only copy: scanning it changes no byte and adds
// no file (no journal, -wal or -shm).
TEST(EnginesOnBackup, ScansLeaveTheBackupUntouched)
{
    App();
    for (Layout layout : {Layout::Flat, Layout::TwoLevel}) {
        BackupFixture backup(layout);
        Fill(backup);
        const auto before = fixture::HashFolder(backup.folder());

        CWhatsappRecover chats;
        CContactRecover contacts;
        ScanBoth(backup, chats, contacts);
        EXPECT_EQ(chats.GetItemCount() >= 2u, true);
        EXPECT_EQ(contacts.GetItemCount() >= 2u, true);

        EXPECT_EQ(fixture::HashFolder(backup.folder()), before);
        QSingleAnalysis::InstanceAnalysis()->DoFreeAnalysis();
    }
}

// End to end with the real carver: the deleted message comes back as a
// deleted chat beside the live chat of the same address, and the carved
// contacts follow the live ones as deleted records.
TEST(EnginesOnBackup, CarvedRecordsJoinTheLiveOnes)
{
    App();
    BackupFixture backup;
    Fill(backup);
    CWhatsappRecover chats;
    CContactRecover contacts;
    ScanBoth(backup, chats, contacts);

    ASSERT_GE(chats.GetItemCount(), 3u);
    auto* bob = static_cast<CWhatsappChunk*>(chats.GetItem(1));
    EXPECT_EQ(bob->address, kBob);
    EXPECT_FALSE(bob->deleted);
    bool found = false;
    for (unsigned long long i = 2; i < chats.GetItemCount(); ++i) {
        auto* chat = static_cast<CWhatsappChunk*>(chats.GetItem(i));
        EXPECT_TRUE(chat->deleted);
        for (const CMessageContext& m : chat->messages)
            found = found || (chat->address == kBob && m.text == "this message was deleted");
    }
    EXPECT_TRUE(found);

    // Every carved contact that is not a repeat follows the live rows,
    // marked deleted.
    std::vector<std::string> expected;
    QSingleAnalysis* analysis = QSingleAnalysis::InstanceAnalysis();
    for (int i = 0; i < analysis->GetContactsCount(); ++i) {
        const CContactChunk record = QContactAdapter::Info2Chunk(analysis->GetContactInfo(i));
        if (record.matchNumber.size() > 2 &&
            std::find(expected.begin(), expected.end(), record.matchNumber) == expected.end() &&
            record.matchNumber != "13800000001" && record.matchNumber != "ann@mail.com")
            expected.push_back(record.matchNumber);
    }
    std::vector<std::string> carved;
    for (unsigned long long i = 0; i < contacts.GetItemCount(); ++i) {
        auto* record = static_cast<CContactChunk*>(contacts.GetItem(i));
        EXPECT_EQ(record->deleted, i >= 2) << i;
        if (record->deleted) {
            carved.push_back(record->matchNumber);
            EXPECT_EQ(record->name, "Gone Person");
        }
    }
    EXPECT_EQ(carved, expected);
    // The removed person is the one carved contact that is not a repeat.
    EXPECT_EQ(carved, std::vector<std::string>{"13900000009"});
    QSingleAnalysis::InstanceAnalysis()->DoFreeAnalysis();
}
