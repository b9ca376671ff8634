#pragma once

#include <QString>
#include <QStringList>

namespace AddressBook {

struct Contact
{
    QString firstName;
    QString lastName;
    QString email;
    QString phone;

    // A contact needs a name to be told apart from the others.
    bool isValid() const { return !firstName.trimmed().isEmpty() || !lastName.trimmed().isEmpty(); }
    QString displayName() const { return QStringList{firstName, lastName}.join(QLatin1Char(' ')).trimmed(); }

    bool operator==(const Contact &other) const
    {
        return firstName == other.firstName && lastName == other.lastName && email == other.email
               && phone == other.phone;
    }
    bool operator!=(const Contact &other) const { return !(*this == other); }
};

} // namespace AddressBook
