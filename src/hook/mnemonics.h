#pragma once

#include <QLatin1Char>
#include <QLatin1String>
#include <QString>

namespace Pravik {

// A label as a tester reads it: no mnemonic ampersands ("&&" is a real one).
inline QString withoutMnemonics(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

} // namespace Pravik
