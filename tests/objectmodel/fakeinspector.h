#pragma once

#include "objectmodel/inspectorinterface.h"
#include "objectmodel/object.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// Serves member calls from a script of answers and records what reached it; every other
// operation answers a neutral value and is recorded by name too.
class FakeInspector : public InspectorInterface
{
public:
    struct Call
    {
        QString operation;
        QString member;
        Object *instance = nullptr;
        ObjectList arguments;
    };

    QVector<Call> calls;
    SharedPtr<Object> answer;
    bool setPropertyAnswer = true;
    QString error;

    void note(const QString &operation) { calls.append(Call{operation, QString(), nullptr, ObjectList()}); }

    int numObjects() override { note(QStringLiteral("numObjects")); return 0; }
    SharedPtr<Object> objectByName(const QString &) override { note(QStringLiteral("objectByName")); return nullptr; }
    SharedPtr<Object> objectByIndex(int) override { note(QStringLiteral("objectByIndex")); return nullptr; }
    ObjectList objects() override { note(QStringLiteral("objects")); return ObjectList{answer}; }
    SharedPtr<Object> findObject(const QString &realName) override
    {
        calls.append(Call{QStringLiteral("findObject"), realName, nullptr, ObjectList()});
        return answer;
    }
    int numClasses() override { return 0; }
    Class *classByName(const QString &) override { return nullptr; }
    Class *classById(int) override { return nullptr; }
    void registerClass(Class *) override {}
    int numNamespaces() override { return 0; }
    Namespace *namespaceByName(const QString &) override { return nullptr; }
    Namespace *namespaceById(int) override { return nullptr; }
    Namespace *namespaceByQualifiedName(const QString &) override { return nullptr; }
    void registerNamespace(Namespace *) override {}
    SharedPtr<Object> createStringListPrimitive(const QStringList &) override { return nullptr; }
    SharedPtr<Object> createStringPrimitive(const QString &) override { return nullptr; }
    SharedPtr<Object> createDoublePrimitive(double) override { return nullptr; }
    SharedPtr<Object> createBoolPrimitive(bool) override { return nullptr; }
    SharedPtr<Object> createLongPrimitive(int) override { return nullptr; }
    SharedPtr<Object> createInt64Primitive(qint64) override { return nullptr; }
    SharedPtr<Object> createIntPrimitive(int) override { return nullptr; }
    SharedPtr<Object> createNull(const QString &) override { return nullptr; }
    SharedPtr<Object> voidObject() override { return nullptr; }
    void sendEvent(int, const SharedPtr<Object> &, const ObjectList &) override {}
    void addPropertyDelegate(const QString &, const QStringList &) override {}
    void setUniqueProperty(const QString &, const QString &) override {}
    void setExtensionCode(const QString &) override {}
    void setMouseTracking(const QString &, bool) override {}
    void setRecordMouseDrag(const QString &, bool) override {}
    void setAllowKeyEventCompression(const QString &, bool) override {}
    void enableEventCompression(const QString &, bool) override {}
    void setRecorderFilter(const QString &, const QString &) override {}
    void setLastError(const QString &message) override { error = message; }
    QString lastError() override { return error; }
    bool installEventHandler(const SharedPtr<Object> &, const QString &, const QString &) override { return false; }
    bool uninstallEventHandler(const SharedPtr<Object> &, const QString &, const QString &) override { return false; }
    bool installClassEventHandler(const QString &, const QString &, const QString &) override { return false; }
    bool uninstallClassEventHandler(const QString &, const QString &, const QString &) override { return false; }
    bool installGlobalEventHandler(const QString &, const QString &) override { return false; }
    bool uninstallGlobalEventHandler(const QString &, const QString &) override { return false; }
    QVariant callFunction(const QString &, const QVariantList &) override { return QVariant(); }
    QMap<QString, QStringList> unmatchedProperties() override { return {}; }

    SharedPtr<Object> invoke(const Method &method, Object *instance, const ObjectList &arguments) override;
    SharedPtr<Object> getProperty(const Property &property, Object *instance) override;
    bool setProperty(const Property &property, Object *instance, const SharedPtr<Object> &value) override;
    SharedPtr<Object> construct(const Constructor &constructor, const ObjectList &arguments) override;
};

} // namespace Pravik
