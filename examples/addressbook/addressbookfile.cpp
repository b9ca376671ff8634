/*
 * Converts a list of contacts to and from the address book's JSON form, and reads or writes that
 * form as a file. One table of keys and Contact members drives both toJson and fromJson, so each
 * field is written and read under the same key. fromJson checks the whole document before it
 * touches the caller's list. load and save wrap the two with file checks, and each failure is
 * reported through the error text, which must point to a string.
 */
#include "addressbook/addressbookfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace AddressBook {

namespace {

const QLatin1String FormatName("addressbook");

// Ties a JSON key to the Contact member it holds through a pointer to member, so that one loop can
// read or write every field.
struct Field
{
    const char *key;
    QString Contact::*member;
};

// A QString member added to Contact needs only one row here to be saved and loaded.
const Field Fields[] = {
    {"firstName", &Contact::firstName},
    {"lastName", &Contact::lastName},
    {"email", &Contact::email},
    {"phone", &Contact::phone},
};

} // namespace

// Every contact gets all four keys, with empty fields written as "", and the document carries the
// current Version, so fromJson accepts the result again.
QByteArray AddressBookFile::toJson(const QVector<Contact> &contacts)
{
    QJsonArray list;
    for (const Contact &contact : contacts) {
        QJsonObject entry;
        for (const Field &field : Fields)
            entry.insert(QLatin1String(field.key), contact.*field.member);
        list.append(entry);
    }
    QJsonObject document;
    document.insert(QStringLiteral("format"), FormatName);
    document.insert(QStringLiteral("version"), Version);
    document.insert(QStringLiteral("contacts"), list);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// Checks from the outside in: valid JSON, the format mark, the version, the list, then each entry.
// The first failure sets error and returns false, and the result is built in a local list that is
// copied to contacts only at the end.
bool AddressBookFile::fromJson(const QByteArray &data, QVector<Contact> *contacts, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != FormatName) {
        *error = QStringLiteral("not an address book (no \"format\": \"addressbook\")");
        return false;
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    // A version of 1.5 is refused because it differs from its whole-number reading, and a version
    // of "1" is refused because it is not a number.
    if (!version.isDouble() || version.toDouble() != version.toInt() || version.toInt() < 1) {
        *error = QStringLiteral("\"version\" must be a whole number of 1 or more");
        return false;
    }
    // A file whose version is above Version is refused as a whole.
    if (version.toInt() > Version) {
        *error = QStringLiteral("written by a newer version (%1) of the address book; this one reads version %2")
                     .arg(version.toInt())
                     .arg(Version);
        return false;
    }
    const QJsonValue list = root.value(QStringLiteral("contacts"));
    if (!list.isArray()) {
        *error = QStringLiteral("\"contacts\" must be a list");
        return false;
    }

    QVector<Contact> read;
    const QJsonArray entries = list.toArray();
    for (int i = 0; i < entries.size(); ++i) {
        const int number = i + 1;
        if (!entries.at(i).isObject()) {
            *error = QStringLiteral("contact %1 is not an object").arg(number);
            return false;
        }
        const QJsonObject entry = entries.at(i).toObject();
        Contact contact;
        for (const Field &field : Fields) {
            const QJsonValue value = entry.value(QLatin1String(field.key));
            // A missing key leaves the member empty, while a key that is present with null or a
            // number is refused below.
            if (value.isUndefined())
                continue;
            if (!value.isString()) {
                *error = QStringLiteral("contact %1: \"%2\" must be a text").arg(number).arg(QLatin1String(field.key));
                return false;
            }
            contact.*field.member = value.toString();
        }
        // Each accepted contact has a first or last name that is not blank once trimmed.
        if (!contact.isValid()) {
            *error = QStringLiteral("contact %1 has neither a first nor a last name").arg(number);
            return false;
        }
        read.append(contact);
    }
    *contacts = read;
    return true;
}

bool AddressBookFile::save(const QString &fileName, const QVector<Contact> &contacts, QString *error)
{
    // Written beside the old file and renamed over it, so that a failure keeps the old one.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    const QByteArray data = toJson(contacts);
    // A write that stores fewer bytes than data holds also counts as a failure, and cancelWriting
    // drops what was written.
    if (file.write(data) != data.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

// Refuses before reading anything if the path is missing, is not a regular file, or is larger than
// MaxFileSize; contacts changes only when fromJson accepts the data.
bool AddressBookFile::load(const QString &fileName, QVector<Contact> *contacts, QString *error)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        *error = QStringLiteral("%1: no such file").arg(fileName);
        return false;
    }
    // A pipe or a device could block the window for good or never end.
    if (!info.isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(fileName);
        return false;
    }
    if (info.size() > MaxFileSize) {
        *error = QStringLiteral("%1: %2 bytes is more than an address book may hold (%3)")
                     .arg(fileName)
                     .arg(info.size())
                     .arg(MaxFileSize);
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    // Asking for one byte more than the limit shows whether the file grew after the size check: a
    // file that has since reached MaxFileSize + 1 bytes returns that many bytes and is refused
    // below.
    const QByteArray data = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    if (data.size() > MaxFileSize) {
        *error = QStringLiteral("%1: grew beyond %2 bytes while it was read").arg(fileName).arg(MaxFileSize);
        return false;
    }
    QString reason;
    if (!fromJson(data, contacts, &reason)) {
        *error = QStringLiteral("%1: %2").arg(fileName, reason);
        return false;
    }
    return true;
}

} // namespace AddressBook
