#pragma once

#include "addressbook/contact.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace AddressBook {

// The address book on disk: a JSON document
//   {"format": "addressbook", "version": 1,
//    "contacts": [{"firstName": "", "lastName": "", "email": "", "phone": ""}, ...]}
// Errors are texts meant for the user; a failed load or save changes nothing.
class AddressBookFile
{
public:
    static constexpr int Version = 1;
    // Far above any real address book; keeps a wrong file from filling the memory.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    static QByteArray toJson(const QVector<Contact> &contacts);
    static bool fromJson(const QByteArray &data, QVector<Contact> *contacts, QString *error);

    static bool save(const QString &fileName, const QVector<Contact> &contacts, QString *error);
    static bool load(const QString &fileName, QVector<Contact> *contacts, QString *error);
};

} // namespace AddressBook
