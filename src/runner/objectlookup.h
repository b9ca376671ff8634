#pragma once

#include "runner/runnerexport.h"

#include "interpreter/applicationcontext.h"
#include "interpreter/runnerobjects.h"
#include "runner/objectwaits.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace Pravik {

class ApplicationContexts;
class AutConnections;
class Inspector;
class ObjectMaps;
class ObjectReferenceResolver;
class WaitClock;
struct RunConfiguration;

// Finding the objects of the AUTs for scripts and for the runner's own parts: the waits, the
// objects that AUT replies name, lookup errors worded with the script's symbolic names, the
// object operations that go to one AUT (highlighting, bounds, name conversion), and the
// descriptor data the toolkit wrappers find objects with. The script API's objects facet.
class PRAVIK_RUNNER_EXPORT ObjectLookup : public RunnerObjects
{
public:
    // Everything given outlives the service; objectModel keeps the last errors.
    // Answers the AUTs' "requestDescriptorData" over connections until it goes.
    ObjectLookup(ObjectMaps &maps, AutConnections &connections, const ApplicationContexts &contexts,
                 const RunConfiguration &config, Inspector &objectModel);
    ~ObjectLookup() override;

    // RunnerObjects
    SharedPtr<Object> waitForObject(const SharedPtr<Object> &object, bool checkReady, int timeoutMs) override;
    SharedPtr<Object> waitForObject(const QString &name, bool checkReady, int timeoutMs) override;
    SharedPtr<Object> waitForObjectExists(const QString &name, bool checkReady, int timeoutMs) override;
    bool objectExists(const QString &name) override;
    SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container,
                                        const QString &itemText, int timeoutMs) override;
    SharedPtr<Object> waitForObjectItem(const QString &name, const SharedPtr<Object> &container, int row,
                                        int column, int timeoutMs) override;
    QString symbolicNameOf(const QString &realName) override;
    QString addToObjectMap(const QString &realName, QString *error) override;

    // Not owned; null restores the runner's own clock.
    void setWaitClock(WaitClock *clock) { m_waits.setClock(clock); }
    // Not owned; the remote object model installs itself here. Null while there is none.
    void setObjectReferenceResolver(ObjectReferenceResolver *resolver) { m_referenceResolver = resolver; }
    ObjectReferenceResolver *objectReferenceResolver() const { return m_referenceResolver; }

    // The AUT the object lives in, else the current one.
    int objectApplicationId(const SharedPtr<Object> &object) const;
    // An object named in an AUT's reply; null (with the Inspector's last error) when there is none.
    SharedPtr<Object> objectFromReply(const QVariant &reply, int appid);
    // The symbolic name the running script passed to functionName for realName; empty when
    // the source does not tell.
    QString symbolicNameHintFromScript(const QString &realName, const QString &functionName);
    // Rewrites the Inspector's last error so that it names the script's symbolic name.
    void correctLookupErrorMsg(const QString &realName, const QString &functionName, QString &symbolicName);

    // Operations on one object of the current AUT (global bounds: of the object's AUT).
    QString highlightObject(const SharedPtr<Object> &object, int option);
    void clearHighlight();
    SharedPtr<Object> objectGlobalBounds(const SharedPtr<Object> &object);
    bool objectHasComponents(int objectId);
    QStringList fetchObjectComponents(int objectId);
    // Asks the AUT to write a real name in another naming scheme.
    QString convertObjectName(int appId, const QString &name, int scheme);
    void setImageLookupFixTarget(int target) { m_imageLookupFixTarget = target; }
    int imageLookupFixTarget() const { return m_imageLookupFixTarget; }

    // Sends the descriptor data of the wrapper, or of every wrapper of the AUT when empty, to
    // appid's AUT (the current one for -1).
    void sendObjectDescriptorData(int appid, const QString &wrapper);

private:
    SharedPtr<Object> wait(bool isItem, const QString &name, const SharedPtr<Object> &object, bool checkReady,
                           const QString &itemText, int row, int column, int timeoutMs, bool waitReady);

    ObjectMaps &m_maps;
    AutConnections &m_connections;
    const ApplicationContexts &m_contexts;
    const RunConfiguration &m_config;
    Inspector &m_objectModel;
    ObjectWaits m_waits{*this, m_maps, m_connections, m_objectModel};
    ObjectReferenceResolver *m_referenceResolver = nullptr;
    bool m_warnedNoResolver = false; // said once per run
    int m_imageLookupFixTarget = 0;
};

} // namespace Pravik
