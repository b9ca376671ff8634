#include "addressbook/addressbookfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "objectmodel/qtprinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace AddressBook {

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// Contact; failing comparisons then print each contact as {first|last|email|phone}.
void PrintTo(const Contact &contact, std::ostream *out)
{
    *out << '{' << contact.firstName.toStdString() << '|' << contact.lastName.toStdString() << '|'
         << contact.email.toStdString() << '|' << contact.phone.toStdString() << '}';
}

namespace {

class AddressBookFileTest : public ::testing::Test
{
protected:
    // Without a valid temporary folder every path() would point nowhere, so the test stops before
    // it writes anything.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Creates or truncates the file and returns its full name, which the tests need because load's
    // error text starts with that path; an open failure is only a non-fatal failure, and the write
    // then goes nowhere.
    QString write(const QString &name, const QByteArray &data) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // The QFile closes and flushes when it goes out of scope right after this return, so the
        // data is on disk before load reads it.
        return file.fileName();
    }

    // What a failed load must leave alone.
    const QVector<Contact> m_before{{QStringLiteral("Keep"), QStringLiteral("Me"), QString(), QString()}};
    // Deleted with its contents when the fixture is destroyed, so each test starts with an empty
    // folder.
    QTemporaryDir m_dir;
};

TEST_F(AddressBookFileTest, SavedContactsReadBackUnchanged)
{
    // Quotes, commas, a tab, a newline and non-Latin letters, with a different field left empty in
    // each contact, exercise escaping and empty strings in the round trip.
    const QVector<Contact> contacts{
        {QStringLiteral("Ann"), QStringLiteral("Smith"), QStringLiteral("ann@example.com"), QStringLiteral("+47 555 0101")},
        {QStringLiteral("\"Bob\", Jr."), QString(), QString(), QStringLiteral("555\t0102\n")},
        {QString(), QStringLiteral("Þórsson 王"), QStringLiteral("o@example.is"), QString()},
    };
    QString error;
    ASSERT_TRUE(AddressBookFile::save(path("book.json"), contacts, &error)) << qPrintable(error);
    // Starting from m_before rather than from an empty vector shows that load replaces the
    // vector's contents instead of appending to them.
    QVector<Contact> read = m_before;
    ASSERT_TRUE(AddressBookFile::load(path("book.json"), &read, &error)) << qPrintable(error);
    EXPECT_EQ(read, contacts);

    // Saving again replaces the file; an empty book is a valid book.
    ASSERT_TRUE(AddressBookFile::save(path("book.json"), {}, &error)) << qPrintable(error);
    ASSERT_TRUE(AddressBookFile::load(path("book.json"), &read, &error)) << qPrintable(error);
    EXPECT_TRUE(read.isEmpty());
}

TEST_F(AddressBookFileTest, MissingFieldsReadAsEmpty)
{
    QVector<Contact> read;
    QString error;
    // The unknown key "nickname" is ignored, absent fields read as empty strings, and a last name
    // alone is enough of a name.
    ASSERT_TRUE(AddressBookFile::fromJson(R"({"format": "addressbook", "version": 1,
        "contacts": [{"lastName": "Prince", "nickname": "ignored"}]})", &read, &error)) << qPrintable(error);
    EXPECT_EQ(read, (QVector<Contact>{{QString(), QStringLiteral("Prince"), QString(), QString()}}));
}

struct BadDocument
{
    const char *label;
    const char *json;
    const char *error;
};

class RejectedDocument : public AddressBookFileTest, public ::testing::WithParamInterface<BadDocument>
{
};

TEST_P(RejectedDocument, NamesTheProblemAndKeepsTheContacts)
{
    const BadDocument &c = GetParam();
    const QString file = write(QStringLiteral("bad.json"), c.json);
    QVector<Contact> read = m_before;
    QString error;
    EXPECT_FALSE(AddressBookFile::load(file, &read, &error));
    // load puts the file name and ": " in front of the reason, so the same reasons would also come
    // out of fromJson without the prefix.
    EXPECT_EQ(error, file + QStringLiteral(": ") + QLatin1String(c.error));
    EXPECT_EQ(read, m_before);
}

// JSON offsets count bytes, so the 11-byte "{\"format\": " is reported as unterminated at offset
// 11. Contacts are counted from 1, so the 7 in second place is "contact 2". Each label becomes the
// test name (for example Cases/RejectedDocument.NotJson), so labels must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedDocument,
    ::testing::Values(
        BadDocument{"NotJson", "{\"format\": ", "not valid JSON at offset 11: unterminated object"},
        BadDocument{"Empty", "", "not valid JSON at offset 0: illegal value"},
        BadDocument{"List", "[]", "not an address book (no \"format\": \"addressbook\")"},
        BadDocument{"OtherFormat", R"({"format": "notes", "version": 1, "contacts": []})",
                    "not an address book (no \"format\": \"addressbook\")"},
        BadDocument{"NoVersion", R"({"format": "addressbook", "contacts": []})",
                    "\"version\" must be a whole number of 1 or more"},
        BadDocument{"VersionAsText", R"({"format": "addressbook", "version": "1", "contacts": []})",
                    "\"version\" must be a whole number of 1 or more"},
        BadDocument{"FractionalVersion", R"({"format": "addressbook", "version": 1.5, "contacts": []})",
                    "\"version\" must be a whole number of 1 or more"},
        BadDocument{"NewerVersion", R"({"format": "addressbook", "version": 2, "contacts": []})",
                    "written by a newer version (2) of the address book; this one reads version 1"},
        BadDocument{"ContactsNotAList", R"({"format": "addressbook", "version": 1, "contacts": {}})",
                    "\"contacts\" must be a list"},
        BadDocument{"ContactNotAnObject", R"({"format": "addressbook", "version": 1, "contacts": [{"firstName": "A"}, 7]})",
                    "contact 2 is not an object"},
        BadDocument{"FieldNotText", R"({"format": "addressbook", "version": 1, "contacts": [{"firstName": "A", "phone": 5550101}]})",
                    "contact 1: \"phone\" must be a text"},
        BadDocument{"ContactWithoutName", R"({"format": "addressbook", "version": 1, "contacts": [{"email": "x@example.com"}]})",
                    "contact 1 has neither a first nor a last name"}),
    [](const ::testing::TestParamInfo<BadDocument> &param) { return std::string(param.param.label); });

TEST_F(AddressBookFileTest, RefusesWhatIsNoReadableAddressBookFile)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    // A pipe would block the reader until someone writes into it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    QFile big(path("big.json"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize extends the file with zero bytes without writing them; MaxFileSize + 1 is 16777217,
    // one byte over the 16777216 that the expected message names.
    ASSERT_TRUE(big.resize(AddressBookFile::MaxFileSize + 1));
    big.close();

    const struct
    {
        QString file;
        QString error;
    } cases[] = {
        {path("missing.json"), QStringLiteral(": no such file")},
        {path("folder"), QStringLiteral(": not a regular file")},
        {path("pipe"), QStringLiteral(": not a regular file")},
        {path("big.json"), QStringLiteral(": 16777217 bytes is more than an address book may hold (16777216)")},
    };
    // Each case starts again from m_before, so a failure in one case cannot hide the result of the
    // next.
    for (const auto &c : cases) {
        QVector<Contact> read = m_before;
        QString error;
        EXPECT_FALSE(AddressBookFile::load(c.file, &read, &error)) << qPrintable(c.file);
        EXPECT_EQ(error, c.file + c.error);
        EXPECT_EQ(read, m_before);
    }
}

// A failed save must name the file in its error and must not leave a file behind.
TEST_F(AddressBookFileTest, SaveIntoAMissingFolderFailsAndNamesTheFile)
{
    const QString file = path("no/such/folder/book.json");
    QString error;
    EXPECT_FALSE(AddressBookFile::save(file, m_before, &error));
    EXPECT_TRUE(error.startsWith(file + QStringLiteral(": "))) << qPrintable(error);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
} // namespace AddressBook
