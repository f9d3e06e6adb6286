/*
 * Pins what a maintainer may rely on in the contact and chat records: their starting values and
 * what a copy shares. The contact photo is a borrowed pointer that copies share, while chat
 * messages belong to each copy.
 */
#include "src/DataChunk.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Records, DefaultsAreEmpty)
{
    const CWhatsappChunk chat;
    const CContactChunk contact;
    // Going through the base pointer checks the shared head fields of both kinds in one loop.
    for (const IDataChunk* head : {static_cast<const IDataChunk*>(&chat),
                                   static_cast<const IDataChunk*>(&contact)}) {
        EXPECT_EQ(head->owner, nullptr);
        EXPECT_FALSE(head->checked);
        EXPECT_FALSE(head->deleted);
    }
    EXPECT_EQ(chat.index, 0u);
    EXPECT_TRUE(chat.messages.empty());
    EXPECT_EQ(contact.photo.data, nullptr);
    EXPECT_EQ(contact.photo.size, 0u);
    EXPECT_TRUE(contact.emails.isEmpty());

    const CMessageContext message;
    for (const std::string* field : {&message.datetime, &message.text, &message.showText,
                                     &message.spare, &message.direction, &message.msgType})
        EXPECT_TRUE(field->empty());
    EXPECT_EQ(RECOVER_CONTACTS, 1);
    EXPECT_EQ(RECOVER_WHATSAPP, 12);
    EXPECT_EQ(sizeof(RecoverType), 4u);
}

TEST(Records, ContactCopySharesPhotoBytes)
{
    // This pointer stays the one owner of the bytes; the records only borrow them.
    auto bytes = std::make_unique<unsigned char[]>(4);
    bytes[0] = 0xFF;
    CContactChunk first;
    first.photo.data = bytes.get();
    first.photo.size = 4;
    first.emails << QStringLiteral("a@b.c");
    {
        // The copy dies at the end of this block, so a destructor that freed the photo would make
        // the later read of first hit released memory.
        CContactChunk copy(first);
        EXPECT_EQ(copy.photo.data, first.photo.data);
        EXPECT_EQ(copy.emails, first.emails);
    }
    ASSERT_EQ(first.photo.data, bytes.get());
    EXPECT_EQ(static_cast<unsigned char*>(first.photo.data)[0], 0xFF);
}

TEST(Records, ChatCopyOwnsItsMessages)
{
    CWhatsappChunk first;
    first.deleted = true;
    first.address = "123@s.whatsapp.net";
    CMessageContext message;
    message.text = message.showText = "hi";
    first.messages.push_back(message);

    CWhatsappChunk copy(first);
    copy.messages.push_back(message);
    // Growing and editing the copy must leave first with its single "hi".
    copy.messages.front().text = "changed";
    EXPECT_TRUE(copy.deleted);
    EXPECT_EQ(copy.address, first.address);
    ASSERT_EQ(first.messages.size(), 1u);
    EXPECT_EQ(first.messages.front().text, "hi");
}
