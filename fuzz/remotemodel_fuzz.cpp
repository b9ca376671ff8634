#include "objectmodel/class.h"
#include "objectmodel/inspector.h"
#include "objectmodel/object.h"
#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/objectlookup.h"
#include "runner/objectmaps.h"
#include "runner/processsettings.h"
#include "runner/remoteclass.h"
#include "runner/remoteinspector.h"
#include "runner/remoteobjectmodel.h"
#include "runner/runconfiguration.h"
#include "runner/scripteventhandlers.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// The remote object model with the services it works with and no runner: a malformed
// reference is reported, not the end of the process. Nothing is sent anywhere: no AUT
// is connected.
struct RemoteModel : Pravik::AutConnections::Events
{
    Pravik::AutAddress serverAddress() const override { return {process.host(), process.port(), -1}; }
    void serverUnreachable(const QString &) override {}
    void notResponding(int) override {}
    void lostDuringCall(int) override {}
    void communicationError(const QString &) override {}
    void serverConnectionClosed() override {}
    void broadcastReceived(const Pravik::AutAddress &, const QString &, const Pravik::ArgumentList &) override {}

    Pravik::ProcessSettings process;
    Pravik::RunConfiguration config;
    Pravik::ScriptEventHandlers handlers;
    Pravik::ApplicationContexts contexts;
    QObject socketParent;
    Pravik::AutConnections connections{contexts, *this, &socketParent};
    Pravik::ObjectMaps maps{config, process, true, connections, contexts};
    Pravik::ObjectLookup lookup{maps, connections, contexts, config, *Pravik::Inspector::self()};
    Pravik::RemoteObjectModel model{connections, contexts, lookup, *Pravik::Inspector::self(), config, handlers, [] {}};
};

Pravik::RemoteInspector *remoteInspector()
{
    static RemoteModel *const instance = [] {
        qInstallMessageHandler(quiet);
        auto *created = new RemoteModel;
        created->model.install();
        return created;
    }();
    return instance->model.inspector();
}

} // namespace

// The first four bytes split the rest into namespace data, class data and object references
// (one a line), as an application announces and replies them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    static int appId = 0;
    ++appId;
    Pravik::RemoteInspector *inspector = remoteInspector();
    const QByteArray input(reinterpret_cast<const char *>(data) + 4, static_cast<int>(size - 4));
    const int first = ((data[0] << 8) | data[1]) % (input.size() + 1);
    const int second = first + ((data[2] << 8) | data[3]) % (input.size() - first + 1);

    inspector->registerApplication(appId);
    Pravik::RemoteInspectorInfo &info = inspector->info(appId);
    // As if the bulk read had happened, so that announcements are read.
    info.namespacesRequested = true;
    info.classesRequested = true;
    info.nNamespaces = 0;
    info.nClasses = 0;
    inspector->registerNamespaceAnnounced(appId, input.left(first));
    inspector->registerClassesAnnounced(appId, input.mid(first, second - first), true);
    if (inspector->info(appId).nClasses != inspector->info(appId).types->registry.classCount())
        __builtin_trap();
    for (Pravik::Class *cls : inspector->info(appId).types->registry.classes()) {
        if (!dynamic_cast<Pravik::RemoteClass *>(cls))
            __builtin_trap();
        for (const Pravik::Class *above = cls->super(); above; above = above->super()) {
            if (above == cls)
                __builtin_trap();
        }
    }

    {
        Pravik::ObjectList held;
        const QList<QByteArray> lines = input.mid(second).split('\n');
        for (const QByteArray &line : lines) {
            // A line "reference<TAB>value" is a member's answer that brings a value along.
            const int tab = line.indexOf('\t');
            const QVariant reply = tab < 0 ? QVariant(QString::fromUtf8(line))
                                           : QVariant(QVariantList{QString::fromUtf8(line.left(tab)),
                                                                   QString::fromUtf8(line.mid(tab + 1))});
            const Pravik::SharedPtr<Pravik::Object> object = inspector->objectFromReply(reply, appId);
            if (object && !object->isZombie()) {
                // A proxy names a class of this application's model.
                auto *cls = dynamic_cast<Pravik::RemoteClass *>(object->objectClass());
                if (!cls || cls->applicationContextId() != appId)
                    __builtin_trap();
                held.append(object);
            }
        }
        // Half of them outlive their model.
        inspector->markDead(appId);
        held.resize(held.size() / 2);
        inspector->freeModel(appId);
        for (const Pravik::SharedPtr<Pravik::Object> &object : held) {
            if (!object->isInvalidated() || object->className().isNull())
                __builtin_trap();
        }
    }
    return 0;
}
