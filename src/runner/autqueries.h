#pragma once

#include "runner/runnerexport.h"

#include "interpreter/applicationcontext.h"
#include "objectmodel/object.h"
#include "shared/sharedptr.h"

#include <QString>

namespace Pravik {

class ApplicationContexts;
class AutConnections;
class Inspector;
class ObjectLookup;
class RemoteObjectModel;

// Questions about one AUT (its process, environment, streams, whether it still answers) and
// the input synthesised in it. Each is a call without an error flag: an AUT that does not
// answer at all ends the run; one that is gone is not asked and gives the neutral answer.
class PRAVIK_RUNNER_EXPORT AutQueries
{
public:
    // Everything given outlives the service; objectModel keeps the last errors.
    // Hears the AUTs' "answer" over connections until it goes.
    AutQueries(AutConnections &connections, ApplicationContexts &contexts, ObjectLookup &lookup,
               RemoteObjectModel &remoteModel, Inspector &objectModel);
    ~AutQueries();
    AutQueries(const AutQueries &) = delete;
    AutQueries &operator=(const AutQueries &) = delete;

    QString environmentVariable(const SharedPtr<ApplicationContext> &context, const QString &name);
    QString currentWorkingDirectory(const SharedPtr<ApplicationContext> &context);
    QString readStdout(const SharedPtr<ApplicationContext> &context);
    QString readStderr(const SharedPtr<ApplicationContext> &context);
    QString osName(const SharedPtr<ApplicationContext> &context);
    // -1 for a gone AUT.
    qint64 usedMemory(const SharedPtr<ApplicationContext> &context);
    qint64 totalTime(const SharedPtr<ApplicationContext> &context);
    // From the runner's own records: no AUT is asked.
    int processId(const SharedPtr<ApplicationContext> &context) const;
    QString hostForContext(const SharedPtr<ApplicationContext> &context) const;
    quint16 portForContext(const SharedPtr<ApplicationContext> &context) const;
    // Whether the AUT's class registry knows typeName; false while no object model is installed.
    bool applicationContextHasType(const SharedPtr<ApplicationContext> &context, const QString &typeName);
    // True when the AUT did not answer within seconds; an AUT that exits or crashes meanwhile
    // counts as frozen.
    bool isFrozen(const SharedPtr<ApplicationContext> &context, int seconds);
    // An AUT's "answer" to the probe of isFrozen().
    bool answered() const { return m_answered; }
    void setAnswered(bool answered) { m_answered = answered; }

    // Input in the current AUT; mouse presses go to the AUT the object lives in.
    bool keyPress(const QString &key, bool release);
    bool mousePress(const SharedPtr<Object> &object, int x, int y, int button, int modifiers, int clicks,
                    bool release, bool global);

private:
    bool isRunning(const SharedPtr<ApplicationContext> &context) const;

    AutConnections &m_connections;
    ApplicationContexts &m_contexts;
    ObjectLookup &m_lookup;
    RemoteObjectModel &m_remoteModel;
    Inspector &m_objectModel;
    bool m_answered = false;
};

} // namespace Pravik
