/*
 * Translates Qt variants between the forms the hook stores, passes to methods and shows to
 * scripts. Values are sorted into value classes by meta-type, and enumerations count as integers.
 * QObject pointers of any pointer type are read straight from the variant's storage and checked
 * against the wanted class before being wrapped again. Model indexes are stored as persistent
 * indexes, turned back into plain ones when a method wants an index, and reported under the plain
 * name. Text comes from the bindings first, then from Qt's own conversion, and last from QDebug
 * output.
 */
#include "hook/valueconversion.h"

#include "hook/qtbindings.h"
#include "hook/qtcompat.h"

#include <QDebug>
#include <QMetaType>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace Pravik {

ClassRegistry::ValueKind valueKindOf(const QVariant &value)
{
    // The switch covers only builtin meta-types; custom and enumeration types fall through to the
    // flag check below.
    switch (value.userType()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
    case QMetaType::QUrl:
        return ClassRegistry::StringValue;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return ClassRegistry::IntegerValue;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // The 64-bit integer types get their own value kind, apart from the narrower integer types
        // above.
        return ClassRegistry::Int64Value;
    case QMetaType::Double:
    case QMetaType::Float:
        return ClassRegistry::DoubleValue;
    case QMetaType::Bool:
        return ClassRegistry::BooleanValue;
    default:
        break;
    }
    // Enumerations read from properties arrive as their own meta-type; they are integers.
    if (QtCompat::typeFlags(value.userType()) & QMetaType::IsEnumeration)
        return ClassRegistry::IntegerValue;
    return ClassRegistry::NoValue;
}

QObject *objectOf(const QVariant &value, bool *isObject)
{
    const int type = value.userType();
    // QObjectStar is the plain QObject* type; the PointerToQObject flag catches registered
    // pointers to subclasses such as QWidget*.
    const bool pointer = type == QMetaType::QObjectStar || (QtCompat::typeFlags(type) & QMetaType::PointerToQObject);
    if (isObject)
        *isObject = pointer;
    if (!pointer)
        return nullptr;
    // The variant stores the pointer itself, so its data is read as a QObject* whatever subclass
    // pointer type it names; a null pointer in the variant gives null with isObject still true.
    return *static_cast<QObject *const *>(value.constData());
}

// The checks run in this order: exact type, QObject pointer types, model index, QVariant wanted,
// strict string-to-number, then Qt's general conversion. converted is written only when true is
// returned.
bool convertForType(const QVariant &value, int typeId, QVariant *converted)
{
    if (value.userType() == typeId) {
        *converted = value;
        return true;
    }
    if (QtCompat::typeFlags(typeId) & QMetaType::PointerToQObject) {
        bool isObject = false;
        QObject *object = objectOf(value, &isObject);
        // An invalid variant passes as a null object; any other value that is not a pointer fails.
        if (!isObject && value.isValid())
            return false;
        const QMetaObject *wanted = QtCompat::metaObjectForType(typeId);
        // A null object always fits, and so does any object when no meta-object is known for the
        // type. Otherwise it must inherit the wanted class: a QLabel* offered where QPushButton*
        // is wanted fails cast and returns false.
        if (object && wanted && !wanted->cast(object))
            return false;
        // A QObject* is stored the same way whatever the pointer type names.
        *converted = QtCompat::variantOf(typeId, &object);
        return true;
    }
    // Indexes are kept as persistent ones; a method wants the index they stand for now.
    if (typeId == QMetaType::QModelIndex && value.userType() == QMetaType::QPersistentModelIndex) {
        *converted = QVariant::fromValue(QModelIndex(value.value<QPersistentModelIndex>()));
        return true;
    }
    if (typeId == QMetaType::QVariant) {
        *converted = value;
        return true;
    }
    // Qt converts a string to a number leniently ("" is 0); a test passing text where a
    // number is wanted made a mistake it should hear about.
    if (value.userType() == QMetaType::QString && (QtCompat::typeFlags(typeId) & QMetaType::IsEnumeration) == 0) {
        // Only these numeric targets are checked. The text must parse as a double: "42" and "4.2"
        // pass, while "" and "abc" return false here. The final Qt conversion still decides what
        // passes.
        switch (typeId) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort: {
            bool ok = false;
            value.toString().toDouble(&ok);
            if (!ok)
                return false;
            break;
        }
        default:
            break;
        }
    }
    // The conversion works on a copy, so the caller's value is left as it was when the conversion
    // fails.
    QVariant copy = value;
    if (!QtCompat::convert(copy, typeId))
        return false;
    *converted = copy;
    return true;
}

QVariant storableValue(const QVariant &value)
{
    // Only a plain QModelIndex is wrapped; every other type is stored as given.
    if (value.userType() == QMetaType::QModelIndex)
        return QVariant::fromValue(QPersistentModelIndex(value.value<QModelIndex>()));
    return value;
}

QString valueTypeName(const QVariant &value)
{
    // A persistent index is shown under the plain index name.
    if (value.userType() == QMetaType::QPersistentModelIndex)
        return QStringLiteral("QModelIndex");
    return QString::fromLatin1(value.typeName());
}

QString valueToString(const QVariant &value)
{
    if (!value.isValid())
        return QString();
    // Bound value types get their text from the binding layer first; an empty answer falls through
    // to Qt's own conversions.
    const QString bound = QtBindings::valueText(value);
    if (!bound.isEmpty())
        return bound;
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char('\n'));
    if (value.canConvert<QString>()) {
        const QString text = value.toString();
        // Empty text is accepted only for strings and byte arrays, whose empty text is their real
        // value. Other types that convert to empty text fall through to the QDebug form.
        if (!text.isEmpty() || value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray)
            return text;
    }
    // This is the last resort: the type's QDebug output, with no added spaces or quotes.
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

} // namespace Pravik
