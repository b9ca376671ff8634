/*
 * Gives tests one object model base that inherits five model interfaces (registry, value factory,
 * member calls, recording settings and the last error store) and answers each call with an empty
 * result. A fake derives from it and overrides only the calls its test relies on, so the rest stay
 * inert without being written out. Only the pair error and errorCode holds state: setLastError
 * fills both and lastError reads them back, so a test can either set the fields directly or go
 * through the interface.
 */
#pragma once

#include "objectmodel/lasterrorstore.h"
#include "objectmodel/membercalls.h"
#include "objectmodel/objectregistry.h"
#include "objectmodel/recordingsettings.h"
#include "objectmodel/valuefactory.h"

#include <QString>

namespace Pravik::Testing {

// An object model that has nothing: every operation answers zero, null, false or empty and
// changes nothing, apart from the last error it keeps. Fakes override only what they serve.
class NeutralInspector : public ObjectRegistry,
                         public ValueFactory,
                         public MemberCalls,
                         public RecordingSettings,
                         public LastErrorStore
{
public:
    // The last error; a text set without a code is a failure of no particular kind.
    QString error;
    // Stays None when a test sets only error; lastError then reports ErrorCode::Failed in its
    // place.
    ErrorCode errorCode = ErrorCode::None;

    // Lookups by name, index or id return null for any argument, so code under test sees an empty
    // registry. registerClass and registerNamespace keep nothing, so a class just registered is
    // still not found by classByName or classById.
    int numObjects() override { return 0; }
    SharedPtr<Object> objectByName(const QString &) override { return nullptr; }
    SharedPtr<Object> objectByIndex(int) override { return nullptr; }
    ObjectList objects() override { return {}; }
    SharedPtr<Object> findObject(const QString &) override { return nullptr; }
    int numClasses() override { return 0; }
    Class *classByName(const QString &) override { return nullptr; }
    Class *classById(int) override { return nullptr; }
    void registerClass(Class *) override {}
    int numNamespaces() override { return 0; }
    Namespace *namespaceByName(const QString &) override { return nullptr; }
    Namespace *namespaceById(int) override { return nullptr; }
    Namespace *namespaceByQualifiedName(const QString &) override { return nullptr; }
    void registerNamespace(Namespace *) override {}
    // The primitive factories and voidObject return null instead of a value object, so a caller
    // that wraps their result must cope with null unless the fake overrides them.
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
    // Copies the text and the code as they are. A result with empty text leaves error empty, so
    // lastError then reports success whatever code was stored.
    void setLastError(const FunctionCallResult<void> &failure) override
    {
        error = failure.errorText();
        errorCode = failure.errorCode();
    }
    FunctionCallResult<void> lastError() override
    {
        // An empty text means no error, even when errorCode holds something other than None.
        if (error.isEmpty())
            return {};
        // Example: error "boom" with errorCode None gives a Failed failure with text "boom"; the
        // same text with an explicit code keeps that code.
        return FunctionCallResult<void>::failure(errorCode == ErrorCode::None ? ErrorCode::Failed : errorCode, error);
    }
    // Each install and uninstall of a handler reports false, so the caller sees every request as
    // refused.
    bool installEventHandler(const SharedPtr<Object> &, const QString &, const QString &) override { return false; }
    bool uninstallEventHandler(const SharedPtr<Object> &, const QString &, const QString &) override { return false; }
    bool installClassEventHandler(const QString &, const QString &, const QString &) override { return false; }
    bool uninstallClassEventHandler(const QString &, const QString &, const QString &) override { return false; }
    bool installGlobalEventHandler(const QString &, const QString &) override { return false; }
    bool uninstallGlobalEventHandler(const QString &, const QString &) override { return false; }
    // Gives an invalid QVariant. Below it, invoke, getProperty and construct return null and
    // setProperty reports false, so member access always looks like a failure.
    QVariant callFunction(const QString &, const QVariantList &) override { return QVariant(); }
    QMap<QString, QStringList> unmatchedProperties() override { return {}; }
    SharedPtr<Object> invoke(const Method &, Object *, const ObjectList &) override { return nullptr; }
    SharedPtr<Object> getProperty(const Property &, Object *) override { return nullptr; }
    bool setProperty(const Property &, Object *, const SharedPtr<Object> &) override { return false; }
    SharedPtr<Object> construct(const Constructor &, const ObjectList &) override { return nullptr; }
};

} // namespace Pravik::Testing
