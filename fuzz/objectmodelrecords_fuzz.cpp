#include "objectmodel/class.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/namespace.h"
#include "objectmodel/objectattribute.h"
#include "objectmodel/recordformat.h"
#include "objectmodel/recordreader.h"
#include "objectmodel/typeregistry.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The first two bytes split the rest into namespace data and class data, as an application
// would send them. What reads must write back and read again into a fresh registry, byte
// for byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 2, static_cast<int>(size - 2));
    const int split = ((data[0] << 8) | data[1]) % (input.size() + 1);
    const QByteArray namespaceData = input.left(split);
    const QByteArray classData = input.mid(split);

    {
        Pravik::RecordReader reader(input);
        Pravik::Class single;
        (void)single.readObject(reader);
        Pravik::RecordReader attributeReader(input);
        Pravik::ObjectAttribute attribute;
        (void)attribute.readObject(attributeReader);
        // Events one after another, as a recording sends them.
        Pravik::RecordReader eventReader(input);
        Pravik::EventData event;
        while (!eventReader.atEnd() && event.readObject(eventReader)) {
        }
    }

    Pravik::TypeRegistry registry;
    QString error;
    if (!registry.readNamespaces(namespaceData, &error)) {
        if (error.isEmpty() || registry.namespaceCount() != 0)
            __builtin_trap();
        return 0;
    }
    QVector<Pravik::Class *> created;
    if (!registry.readClasses(classData, &created, &error)) {
        if (error.isEmpty() || registry.classCount() != 0)
            __builtin_trap();
        return 0;
    }
    for (Pravik::Class *cls : created) {
        for (const Pravik::Class *above = cls->super(); above; above = above->super()) {
            if (above == cls)
                __builtin_trap(); // a cycle in the hierarchy
        }
    }

    const QByteArray namespacesAgain = Pravik::writeRecords(registry.namespaces());
    const QByteArray classesAgain = Pravik::writeRecords(created);
    Pravik::TypeRegistry copy;
    QVector<Pravik::Class *> copied;
    if (!copy.readNamespaces(namespacesAgain) || !copy.readClasses(classesAgain, &copied)
        || Pravik::writeRecords(copied) != classesAgain)
        __builtin_trap();
    return 0;
}
