#pragma once

#include "runner/runnerexport.h"

#include "ipc/ipcresponsehandleriface.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Pravik {

class IPC;

// What --info can ask the server, by number.
enum class InfoTopic {
    Applications = 0,
    Wrappers = 1, // ApplicationWrappers and ToolkitWrappers together
    ApplicationWrappers = 2,
    ToolkitWrappers = 3,
    AutPaths = 4,
    AutTimeout = 5,
    ResponseTimeout = 6,
    AutPostMortemTimeout = 7,
    CursorAnimation = 8,
    AttachableApplications = 9,
    WebBrowsers = 10,
    DefaultWebBrowser = 11,
    SettingsGroups = 12,
    IsShellScript = 13,
    AndroidDevices = 14,
    AndroidInstrumentation = 15,
    JavaPath = 16,
    IosSimulatorDevices = 17,
};

// The small client of --info: one connection to the server, one "info" call per topic. It
// never throws: a failed connection or call is recorded, and only the first reason is kept.
class PRAVIK_RUNNER_EXPORT ServerInformant : public QObject, public IPCResponseHandlerIface
{
    Q_OBJECT

public:
    ServerInformant(const QString &host, quint16 port, QObject *parent = nullptr);
    ~ServerInformant() override;

    // The topic's answer items as the server gave them (strings, or maps for browsers and
    // devices); empty once an error is recorded. extra is the program for IsShellScript.
    QVariantList queryItems(InfoTopic topic, const QString &group, const QString &extra = QString());
    // The same, each item as text.
    QStringList query(InfoTopic topic, const QString &group, const QString &extra = QString());

    bool hasError() const { return m_hasError; }
    // The first recorded error.
    QString errorText() const { return m_errorText; }

private:
    void recordError(const QString &text);
    QVariantList call(const QVariantList &arguments);

    IPC *m_ipc = nullptr;
    bool m_hasError = false;
    QString m_errorText;
};

} // namespace Pravik
