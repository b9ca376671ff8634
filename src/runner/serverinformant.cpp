/*
 * Answers --info questions by asking the server over one controller connection opened in the
 * constructor, with one "info" call per topic. queryItems() maps each topic to the call's
 * arguments, call() turns the reply into a list, and query() turns those items into text. The
 * first failure, of the connection or of any call, is kept. From then on every call answers empty
 * without contacting the server.
 */
#include "runner/serverinformant.h"

#include "ipc/ipc.h"
#include "runner/controllerconnection.h"
#include "shared/settings.h"

namespace Pravik {

namespace {

// The runner's own value of a time-out, which the server answers with when it has none.
QString localServerSetting(const QString &key, const QString &defaultValue)
{
    // The server writes its time-outs as plain numbers, a user may have written a string.
    return Settings(Settings::Server).readText(QStringLiteral("General"), key, defaultValue);
}

} // namespace

ServerInformant::ServerInformant(const QString &host, quint16 port, QObject *parent)
    : QObject(parent)
{
    // Registers as "TestRunner"; on failure m_ipc stays null and the reason is recorded, so every
    // later query answers empty.
    const FunctionCallResult<IPC *> connection = connectController(host, port, QStringLiteral("TestRunner"));
    if (connection.failed()) {
        recordError(connection.errorText());
        return;
    }
    m_ipc = connection.value();
    m_ipc->setResponseHandler(this);
}

ServerInformant::~ServerInformant()
{
    if (m_ipc)
        m_ipc->setResponseHandler(nullptr);
    delete m_ipc;
}

void ServerInformant::recordError(const QString &text)
{
    if (m_hasError)
        return;
    m_hasError = true;
    m_errorText = text;
}

QVariantList ServerInformant::call(const QVariantList &arguments)
{
    if (m_hasError || !m_ipc)
        return {};
    ArgumentList args;
    for (const QVariant &argument : arguments)
        args << argument;
    const FunctionCallResult<ArgumentList> reply =
        m_ipc->callFunc(AsyncIPC::InvalidAddress, QStringLiteral("info"), args);
    // A failed call is not told apart from a bad answer: both end in the generic error below, and
    // the reply's own error text is not kept.
    const QVariant answer = reply.failed() ? QVariant() : reply.value().toVariantList().value(0);
    // A single string becomes a one-item list, so callers always get a list; any other type, an
    // invalid one included, counts as an error.
    if (answer.type() == QVariant::String)
        return {answer};
    if (answer.type() == QVariant::List || answer.type() == QVariant::StringList)
        return answer.toList();
    recordError(QStringLiteral("Server did not respond with a valid result"));
    return {};
}

QVariantList ServerInformant::queryItems(InfoTopic topic, const QString &group, const QString &extra)
{
    switch (topic) {
    case InfoTopic::Applications:
        return call({QStringLiteral("applications"), group});
    case InfoTopic::Wrappers:
        // These are two server calls joined, application wrappers first; once the first records an
        // error, the second returns empty without asking.
        return queryItems(InfoTopic::ApplicationWrappers, group) + queryItems(InfoTopic::ToolkitWrappers, group);
    case InfoTopic::ApplicationWrappers:
        return call({QStringLiteral("wrappers"), group});
    case InfoTopic::ToolkitWrappers:
        return call({QStringLiteral("toolkitWrappers")});
    case InfoTopic::AutPaths:
        return call({QStringLiteral("autPaths"), group});
    case InfoTopic::AutTimeout:
        // The runner's local value, 20 when unset, is sent along so the server can answer with it
        // when it has no value of its own.
        return call({QStringLiteral("AUTTimeout"), localServerSetting(QStringLiteral("/AUTTimeout"),
                                                                      QStringLiteral("20")),
                     group});
    case InfoTopic::ResponseTimeout:
        return call({QStringLiteral("responseTimeout"), group});
    case InfoTopic::AutPostMortemTimeout:
        // Here the local fallback is empty when no value was ever set.
        return call({QStringLiteral("AUTPMTimeout"), localServerSetting(QStringLiteral("/AUTPostMortemTimeout"),
                                                                        QString()),
                     group});
    case InfoTopic::CursorAnimation:
        return call({QStringLiteral("cursorAnimation"), group});
    case InfoTopic::AttachableApplications:
        return call({QStringLiteral("attachableApplications"), group});
    case InfoTopic::WebBrowsers:
        return call({QStringLiteral("webBrowsers"), group});
    case InfoTopic::DefaultWebBrowser:
        return call({QStringLiteral("defaultWebBrowser"), group});
    case InfoTopic::SettingsGroups:
        return call({QStringLiteral("settingsGroups")});
    // This is the only topic that sends extra, the program to check.
    case InfoTopic::IsShellScript:
        return call({QStringLiteral("isShellScript"), group, extra});
    case InfoTopic::AndroidDevices:
        return call({QStringLiteral("androidDevices")});
    case InfoTopic::AndroidInstrumentation:
        return call({QStringLiteral("androidInstrumentation")});
    case InfoTopic::JavaPath:
        return call({QStringLiteral("javaPath")});
    case InfoTopic::IosSimulatorDevices:
        return call({QStringLiteral("iosSimulatorDevices")});
    }
    // Reached only for a value outside the enum, such as an out-of-range number cast to InfoTopic;
    // no call is made.
    return {};
}

QStringList ServerInformant::query(InfoTopic topic, const QString &group, const QString &extra)
{
    QStringList texts;
    // Each item goes through QVariant::toString(), so items that are not strings, such as maps,
    // give text only as far as QVariant converts them.
    for (const QVariant &item : queryItems(topic, group, extra))
        texts << item.toString();
    return texts;
}

} // namespace Pravik
