/*
 * Only parents the QObject; every control slot is pure virtual and is left to subclasses.
 */
#include "video/binarystreamcontrol.h"

namespace Pravik {

BinaryStreamControl::BinaryStreamControl(QObject *parent)
    : QObject(parent)
{
}

BinaryStreamControl::~BinaryStreamControl() = default;

} // namespace Pravik
