#pragma once

#include "objectmodel/object.h"
#include "objectmodel/objectmodelexport.h"
#include "shared/sharedptr.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// What a script sets up in the process that owns the objects: how its toolkit records and
// compresses events, and the script handlers its events call.
class PRAVIK_OBJECTMODEL_EXPORT RecordingSettings
{
public:
    virtual ~RecordingSettings();

    virtual void addPropertyDelegate(const QString &className, const QStringList &properties) = 0;
    virtual void setUniqueProperty(const QString &className, const QString &property) = 0;
    virtual void setExtensionCode(const QString &code) = 0;
    virtual void setMouseTracking(const QString &className, bool on) = 0;
    virtual void setRecordMouseDrag(const QString &className, bool on) = 0;
    virtual void setAllowKeyEventCompression(const QString &className, bool on) = 0;
    virtual void enableEventCompression(const QString &className, bool on) = 0;
    virtual void setRecorderFilter(const QString &className, const QString &filter) = 0;

    // Script handlers for events of one object, of every object of a class, or of the run.
    virtual bool installEventHandler(const SharedPtr<Object> &object, const QString &event, const QString &handler) = 0;
    virtual bool uninstallEventHandler(const SharedPtr<Object> &object, const QString &event, const QString &handler) = 0;
    virtual bool installClassEventHandler(const QString &className, const QString &event, const QString &handler) = 0;
    virtual bool uninstallClassEventHandler(const QString &className, const QString &event, const QString &handler) = 0;
    virtual bool installGlobalEventHandler(const QString &event, const QString &handler) = 0;
    virtual bool uninstallGlobalEventHandler(const QString &event, const QString &handler) = 0;
};

} // namespace Pravik
