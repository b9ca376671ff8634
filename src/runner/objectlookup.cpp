// Finding objects in the AUTs beside the waits (ObjectWaits): the waitForObject* entry points,
// objects in AUT replies, lookup error hints, operations on one object and descriptor data.

#include "runner/objectlookup.h"

#include "interpreter/scriptcontext.h"
#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectname.h"
#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/descriptordata.h"
#include "runner/objectmaps.h"
#include "runner/objectreferenceresolver.h"
#include "runner/runconfiguration.h"
#include "runner/symbolicnamehint.h"

#include <QFile>
#include <QLoggingCategory>

namespace Pravik {

namespace {

// Both categories print only warnings by default; the debug lines below appear only when the
// category is enabled, for example through QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(waitTrace, "pravik.runner.wait", QtWarningMsg)
Q_LOGGING_CATEGORY(descriptorTrace, "pravik.runner.descriptors", QtWarningMsg)

} // namespace

ObjectLookup::ObjectLookup(ObjectMaps &maps, AutConnections &connections, const ApplicationContexts &contexts,
                           const RunConfiguration &config, Inspector &objectModel)
    : m_maps(maps)
    , m_connections(connections)
    , m_contexts(contexts)
    , m_config(config)
    , m_objectModel(objectModel)
{
    // The route lives as long as this object, and the destructor removes it, so the captured this
    // never outlives it. The message must carry exactly two arguments: the appid and the wrapper
    // name.
    m_connections.route("requestDescriptorData", 2, 2,
                        "Runner::processSend: F_RequestDescriptorData: number of arguments wrong!",
                        [this](const AutConnections::IncomingSend &message) {
                            sendObjectDescriptorData(message.args.at(0).toInt(), message.args.at(1).toString());
                        });
}

ObjectLookup::~ObjectLookup()
{
    m_connections.unroute("requestDescriptorData");
}

SharedPtr<Object> ObjectLookup::waitForObject(const QString &name, bool checkReady, int timeoutMs)
{
    // The name form and the object form call the same wait, passing one of name and object and
    // leaving the other empty.
    return wait(false, name, nullptr, checkReady, QString(), 0, 0, timeoutMs, true);
}

SharedPtr<Object> ObjectLookup::waitForObject(const SharedPtr<Object> &object, bool checkReady, int timeoutMs)
{
    return wait(false, QString(), object, checkReady, QString(), 0, 0, timeoutMs, true);
}

SharedPtr<Object> ObjectLookup::waitForObjectExists(const QString &name, bool checkReady, int timeoutMs)
{
    // Differs from waitForObject only in passing false for waitReady.
    return wait(false, name, nullptr, checkReady, QString(), 0, 0, timeoutMs, false);
}

bool ObjectLookup::objectExists(const QString &name)
{
    return m_waits.exists(name);
}

SharedPtr<Object> ObjectLookup::waitForObjectItem(const QString &name, const SharedPtr<Object> &container,
                                                  const QString &itemText, int timeoutMs)
{
    // A null text would select the row and column form.
    const QString text = itemText.isNull() ? QStringLiteral("") : itemText;
    // Item lookups pass isItem true and always pass false for checkReady.
    return wait(true, name, container, false, text, 0, 0, timeoutMs, true);
}

SharedPtr<Object> ObjectLookup::waitForObjectItem(const QString &name, const SharedPtr<Object> &container, int row,
                                                  int column, int timeoutMs)
{
    // Passing a null itemText is what selects the row and column form.
    return wait(true, name, container, false, QString(), row, column, timeoutMs, true);
}

SharedPtr<Object> ObjectLookup::wait(bool isItem, const QString &name, const SharedPtr<Object> &object,
                                     bool checkReady, const QString &itemText, int row, int column, int timeoutMs,
                                     bool waitReady)
{
    return m_waits.wait(isItem, name, object, checkReady, itemText, row, column, timeoutMs, waitReady);
}

QString ObjectLookup::symbolicNameOf(const QString &realName)
{
    return m_maps.symbolicNameOf(realName);
}

QString ObjectLookup::addToObjectMap(const QString &realName, QString *error)
{
    return m_maps.addToObjectMap(realName, error);
}

int ObjectLookup::objectApplicationId(const SharedPtr<Object> &object) const
{
    // The object's own application is used when the resolver knows it; a null object, a missing
    // resolver or an answer of -1 all fall back to the current application.
    const int appid = object && m_referenceResolver ? m_referenceResolver->applicationIdOf(*object) : -1;
    return appid >= 0 ? appid : m_contexts.current()->appid;
}

SharedPtr<Object> ObjectLookup::objectFromReply(const QVariant &reply, int appid)
{
    // An invalid or null reply means the AUT named no object, so no error is set.
    if (!reply.isValid() || reply.isNull())
        return nullptr;
    if (!m_referenceResolver) {
        const QString text =
            QStringLiteral("Objects named in AUT replies cannot be used yet: the remote object model is not installed");
        // The warning is logged only once for each ObjectLookup, but the last error is set on
        // every call, so each caller can see why it got null.
        if (!m_warnedNoResolver)
            qCWarning(waitTrace).noquote() << text;
        m_warnedNoResolver = true;
        m_objectModel.setLastError(text);
        return nullptr;
    }
    return m_referenceResolver->objectFromReply(reply, appid);
}

QString ObjectLookup::symbolicNameHintFromScript(const QString &realName, const QString &functionName)
{
    const LineInfo position = ScriptContext::current().lineInfo();
    // The hint comes from the script file at the line that is running; without a scripted object
    // map or a file name there is nothing to search.
    if (!m_maps.hasScriptedObjectMap() || position.fileName().isEmpty())
        return QString();
    QFile file(position.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(waitTrace).noquote()
            << QStringLiteral("File '%1' can not be read: %2").arg(position.fileName(), file.errorString());
        return QString();
    }
    // The whole file is read again, as UTF-8, each time a hint is needed.
    const QString script = QString::fromUtf8(file.readAll());
    return symbolicNameHint(script, position.fileName(), position.lineNumber(), functionName, realName,
                            *m_maps.scriptedObjectMap());
}

void ObjectLookup::correctLookupErrorMsg(const QString &realName, const QString &functionName,
                                         QString &symbolicName)
{
    // Only multi-property real names are rewritten, and only when there is a scripted map and a
    // running script.
    if (!ObjectName::isMultiPropertyName(realName) || !m_maps.scriptedObjectMap()
        || !ScriptContext::current().isValid())
        return;
    // A symbolic name given by the caller is used as it is; otherwise one is guessed from the
    // script line. When neither gives a name, the error stays unchanged.
    if (symbolicName.isEmpty())
        symbolicName = symbolicNameHintFromScript(realName, functionName);
    if (symbolicName.isEmpty())
        return;
    // The rewrite keeps the error code of the last failure and changes only its text; after a
    // successful call there is nothing to rewrite.
    const FunctionCallResult<void> error = m_objectModel.lastFailure();
    if (error.succeeded())
        return;
    m_objectModel.setLastError(error.errorCode(),
                               rewriteLookupError(error.errorText(), realName, symbolicName,
                                                  m_maps.scriptedObjectMap()->getScriptedSymbolicNames()));
}

QString ObjectLookup::highlightObject(const SharedPtr<Object> &object, int option)
{
    // A null object sets the last error and returns an empty string without calling the AUT.
    if (!object) {
        m_objectModel.setLastError(QStringLiteral("Cannot highlight: no object given"));
        return QString();
    }
    // The call goes to the current application, not to the application the object belongs to.
    return m_connections
        .call(m_contexts.current()->appid, QStringLiteral("highlightObject"), {static_cast<uint>(object->id()), option})
        .toString();
}

void ObjectLookup::clearHighlight()
{
    m_connections.send(m_contexts.current()->appid, QStringLiteral("clearHighlight"), {});
}

SharedPtr<Object> ObjectLookup::objectGlobalBounds(const SharedPtr<Object> &object)
{
    if (!object) {
        m_objectModel.setLastError(QStringLiteral("Cannot read the global bounds: no object given"));
        return nullptr;
    }
    // Unlike highlightObject, the call goes to the object's own application, and the reply is
    // resolved in that same application.
    const int appid = objectApplicationId(object);
    return objectFromReply(m_connections.call(appid, QStringLiteral("objectGlobalBounds"), {object->id()}), appid);
}

QString ObjectLookup::convertObjectName(int appId, const QString &name, int scheme)
{
    // The scheme is sent as text next to the name.
    return m_connections.call(appId, QStringLiteral("convertName"), {name, QString::number(scheme)}).toString();
}

QStringList ObjectLookup::fetchObjectComponents(int objectId)
{
    // The id is sent to the current application as a one-element string list.
    return m_connections
        .call(m_contexts.current()->appid, QStringLiteral("fetchObjectComponents"),
              {QStringList{QString::number(objectId)}})
        .toStringList();
}

bool ObjectLookup::objectHasComponents(int objectId)
{
    return m_connections
        .call(m_contexts.current()->appid, QStringLiteral("objectHasComponents"),
              {QStringList{QString::number(objectId)}})
        .toBool();
}

void ObjectLookup::sendObjectDescriptorData(int appid, const QString &wrapper)
{
    // An appid of -1 means the current application; when there is none, nothing is sent.
    if (appid == -1 && m_contexts.current()->appid == -1)
        return;
    const SharedPtr<ApplicationContext> context = appid == -1 ? m_contexts.current() : m_contexts.find(appid);
    // With -1, both the context and the target come from the current application, so they name the
    // same AUT.
    const int target = appid == -1 ? m_contexts.current()->appid : appid;
    qCDebug(descriptorTrace).noquote() << "Sending object descriptor data to" << target << "wrapper" << wrapper;

    const QStringList wrappers =
        wrapper.isEmpty() ? m_config.wrappersForApplication(context->name) : QStringList{wrapper};
    const QStringList directories = DescriptorData::searchDirectories();
    QList<QByteArray> data;
    // Each wrapper's entries are read from all search directories and gathered before anything is
    // sent.
    for (const QString &name : wrappers)
        data += DescriptorData::read(name, directories);
    qCDebug(descriptorTrace).noquote() << "Loading object descriptor data for" << target << "wrapper" << wrapper
                                       << "application" << context->name << "wrappers" << wrappers << "entries"
                                       << data.size();
    // Each entry goes in its own objectDescriptorData message, in the order read; with no entries,
    // nothing is sent.
    for (const QByteArray &entry : data)
        m_connections.send(target, QStringLiteral("objectDescriptorData"), {entry});
}

} // namespace Pravik
