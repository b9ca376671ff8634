/*
 * Feeds arbitrary bytes to fromJson and traps on any broken rule. A refused input must give an
 * error and leave the list as it was; an accepted one must hold only named contacts and read back
 * unchanged after toJson.
 */
#include "addressbook/addressbookfile.h"
#include "qtjsonparser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using AddressBook::AddressBookFile;
    using AddressBook::Contact;

    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // The starting list is not empty, so a refusal that touched contacts would be seen.
    const QVector<Contact> untouched{{QStringLiteral("Keep"), QString(), QString(), QString()}};
    QVector<Contact> contacts = untouched;
    QString error;
    if (!AddressBookFile::fromJson(bytes, &contacts, &error)) {
        // A refused file says why and changes nothing.
        if (error.isEmpty() || contacts != untouched)
            __builtin_trap();
        return 0;
    }
    for (const Contact &contact : contacts) {
        if (!contact.isValid())
            __builtin_trap();
    }
    // What the address book writes, it reads back as it was.
    QVector<Contact> reread;
    if (!AddressBookFile::fromJson(AddressBookFile::toJson(contacts), &reread, &error) || reread != contacts)
        __builtin_trap();
    return 0;
}
