/*
 * A RunnerObjects double that writes each object lookup as one text line into the caller's list.
 * Every wait and existence check answers the same preset foundObject. When that is null, it also
 * sets the Inspector's last error, so code that reads the error after a failed wait sees
 * notFoundError.
 */
#pragma once

#include "interpreter/runnerobjects.h"
#include "objectmodel/inspector.h"

#include <QStringList>

namespace Pravik {

// Object waits that all answer foundObject; null means "not found", with notFoundError as
// the Inspector's last error. It keeps no object map.
class FakeObjects : public RunnerObjects
{
public:
    explicit FakeObjects(QStringList &calls)
        : m_calls(calls)
    {
    }

    SharedPtr<Object> foundObject;
    QString notFoundError = QStringLiteral("Object not found");

    // o must not be null, because its id goes into the record; checkReady is written as 1 or 0.
    SharedPtr<Object> waitForObject(const SharedPtr<Object> &o, bool checkReady, int timeout) override
    {
        return answer(QStringLiteral("waitForObject #%1 %2 %3").arg(o->id()).arg(checkReady).arg(timeout));
    }
    SharedPtr<Object> waitForObject(const QString &name, bool checkReady, int timeout) override
    {
        return answer(QStringLiteral("waitForObject %1 %2 %3").arg(name).arg(checkReady).arg(timeout));
    }
    SharedPtr<Object> waitForObjectExists(const QString &name, bool checkReady, int timeout) override
    {
        return answer(QStringLiteral("waitForObjectExists %1 %2 %3").arg(name).arg(checkReady).arg(timeout));
    }
    bool objectExists(const QString &name) override { return answer(QStringLiteral("objectExists %1").arg(name)) != nullptr; }
    // A null container is recorded as #-1.
    SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container, const QString &item,
                                        int timeout) override
    {
        return answer(QStringLiteral("waitForObjectItem %1 #%2 %3 %4")
                          .arg(name)
                          .arg(container ? container->id() : -1)
                          .arg(item)
                          .arg(timeout));
    }
    SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container, int row, int column,
                                        int timeout) override
    {
        return answer(QStringLiteral("waitForObjectItem %1 #%2 %3,%4 %5")
                          .arg(name)
                          .arg(container ? container->id() : -1)
                          .arg(row)
                          .arg(column)
                          .arg(timeout));
    }
    QString symbolicNameOf(const QString &) override { return QString(); }
    // The add always fails with an empty name, and error must not be null.
    QString addToObjectMap(const QString &, QString *error) override
    {
        *error = QStringLiteral("this runner keeps no object map");
        return QString();
    }

private:
    // The call is recorded before the answer is chosen, and the preset object is returned as it
    // is, null included.
    SharedPtr<Object> answer(const QString &call)
    {
        m_calls.append(call);
        if (!foundObject)
            Inspector::self()->setLastError(notFoundError);
        return foundObject;
    }

    QStringList &m_calls;
};

} // namespace Pravik
