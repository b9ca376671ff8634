/*
 * An abstract interface for making SharedPtr<Object> values: strings, string lists, doubles,
 * bools, integers of several widths, a null bound to a class name, and a void object. Each creator
 * is pure virtual, so a subclass supplies how every value is built.
 */
#pragma once

#include "objectmodel/object.h"
#include "objectmodel/objectmodelexport.h"
#include "shared/sharedptr.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// Values made in the process that owns the objects, to pass to its members.
class PRAVIK_OBJECTMODEL_EXPORT ValueFactory
{
public:
    // Virtual, so a concrete factory can be destroyed through a ValueFactory pointer.
    virtual ~ValueFactory();

    virtual SharedPtr<Object> createStringListPrimitive(const QStringList &value) = 0;
    virtual SharedPtr<Object> createStringPrimitive(const QString &value) = 0;
    virtual SharedPtr<Object> createDoublePrimitive(double value) = 0;
    virtual SharedPtr<Object> createBoolPrimitive(bool value) = 0;
    virtual SharedPtr<Object> createLongPrimitive(int value) = 0;
    virtual SharedPtr<Object> createInt64Primitive(qint64 value) = 0;
    virtual SharedPtr<Object> createIntPrimitive(int value) = 0;
    virtual SharedPtr<Object> createNull(const QString &className) = 0;
    virtual SharedPtr<Object> voidObject() = 0;
};

} // namespace Pravik
