#pragma once

#include "objectmodel/object.h"

#include "support/neutralinspector.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// Serves member calls and object lookups from a scripted answer and records them, the
// top-level object queries by name; everything else answers neutral values.
class FakeInspector : public Testing::NeutralInspector
{
public:
    // One recorded request. Fields keep their defaults where the operation has no member, instance
    // or arguments.
    struct Call
    {
        QString operation;
        QString member;
        Object *instance = nullptr;
        ObjectList arguments;
    };

    // Grows with every recorded request and is never trimmed here, so tests that count per case
    // clear it first.
    QVector<Call> calls;
    SharedPtr<Object> answer;
    bool setPropertyAnswer = true;

    // Records only the operation name, for queries whose arguments the tests do not check.
    void note(const QString &operation) { calls.append(Call{operation, QString(), nullptr, ObjectList()}); }

    int numObjects() override { note(QStringLiteral("numObjects")); return 0; }
    SharedPtr<Object> objectByName(const QString &) override { note(QStringLiteral("objectByName")); return nullptr; }
    SharedPtr<Object> objectByIndex(int) override { note(QStringLiteral("objectByIndex")); return nullptr; }
    ObjectList objects() override { note(QStringLiteral("objects")); return ObjectList{answer}; }
    SharedPtr<Object> findObject(const QString &realName) override
    {
        // Keeps the searched real name in member, unlike objectByName, which records only the
        // operation.
        calls.append(Call{QStringLiteral("findObject"), realName, nullptr, ObjectList()});
        return answer;
    }

    SharedPtr<Object> invoke(const Method &method, Object *instance, const ObjectList &arguments) override;
    SharedPtr<Object> getProperty(const Property &property, Object *instance) override;
    bool setProperty(const Property &property, Object *instance, const SharedPtr<Object> &value) override;
    SharedPtr<Object> construct(const Constructor &constructor, const ObjectList &arguments) override;
};

} // namespace Pravik
