// Object descriptor data for the toolkit wrappers of an AUT, sent when the AUT or the
// script asks for it.

#include "runner/runner.h"

#include "runner/descriptordata.h"

#include <QLoggingCategory>

namespace Pravik {

namespace {
// Only warnings and above show by default, so the two debug traces below stay silent unless this
// category is enabled.
Q_LOGGING_CATEGORY(descriptorTrace, "pravik.runner.descriptors", QtWarningMsg)
}

// An appid of -1 stands for the current AUT, and an empty wrapper stands for every wrapper of that
// application; each entry read goes out as its own objectDescriptorData message.
void Runner::sendObjectDescriptorData(int appid, const QString &wrapper)
{
    // Without an explicit AUT and with no current one, there is nowhere to send.
    if (appid == -1 && m_contexts.current()->appid == -1)
        return;
    const SharedPtr<ApplicationContext> context = appid == -1 ? m_contexts.current() : findApplicationContext(appid);
    const int target = appid == -1 ? m_contexts.current()->appid : appid;
    qCDebug(descriptorTrace).noquote() << "Sending object descriptor data to" << target << "wrapper" << wrapper;

    // With an empty wrapper and two wrappers for the application, both are read from every search
    // directory, and their entries are sent in wrapper order.
    const QStringList wrappers = wrapper.isEmpty() ? wrappersForApplication(context->name) : QStringList{wrapper};
    const QStringList directories = DescriptorData::searchDirectories();
    QList<QByteArray> data;
    for (const QString &name : wrappers)
        data += DescriptorData::read(name, directories);
    qCDebug(descriptorTrace).noquote() << "Loading object descriptor data for" << target << "wrapper" << wrapper
                                       << "application" << context->name << "wrappers" << wrappers << "entries"
                                       << data.size();
    for (const QByteArray &entry : data)
        m_connections.send(target, QStringLiteral("objectDescriptorData"), {entry});
}

void Runner::requestDescriptorData(int appid, const QString &wrapper)
{
    sendObjectDescriptorData(appid, wrapper);
}

} // namespace Pravik
