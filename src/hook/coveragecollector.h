#pragma once

#include "hook/objectfinder.h"
#include "objectmodel/objectname.h"
#include "shared/uiabstraction/uielement.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QModelIndex;

namespace Pravik {

// The AUT's side of GUI coverage: describes the application's widgets, menu items and Qt
// Quick items to the runner as coverage records, and counts the user events each of them
// takes. Events are counted from the signals that say an element was used (a button's
// clicked, a menu item's triggered, a line edit's textEdited, ...), so an action a test
// performs through the object's API counts as much as one through the mouse.
//
// Elements are described a batch at a time from the event loop, so that an interface of
// thousands of elements does not stall the application; a usage is sent at once, after its
// element. An element's id is its path of classes and object names from its window down,
// so a dialog opened a second time gets the ids of the first and its counts go on.
class CoverageCollector : public QObject
{
    Q_OBJECT

public:
    // send(streamType, payload) delivers one record to the runner.
    using Send = std::function<void(int streamType, const QByteArray &payload)>;

    explicit CoverageCollector(Send send, QObject *parent = nullptr);
    ~CoverageCollector() override;

    // Describes every window that exists now and watches for windows and widgets that show up
    // later.
    void start();
    // Pictures of the elements a user can act on, taken as each is described (scaled to at
    // most ImageSize pixels a side); off unless the runner asks for them.
    void setImages(bool on) { m_images = on; }
    static constexpr int ImageSize = 160;

    // Describes everything still waiting; the runner asks for this before it writes reports.
    void flush();
    // Forgets what was described, for a runner that attaches again: everything is sent anew,
    // each element with the counts it has so far, so that the runner's merged store keeps
    // counting up instead of starting from 0.
    void restart();

    // Elements described per event-loop pass.
    static constexpr int BatchSize = 200;
    // Rows and columns of an item view described as items of their own; larger views show
    // their first rows and columns only (a table of a million rows is one element with a
    // bounded set of children).
    static constexpr int MaxViewItems = 100;
    static constexpr int MaxViewColumns = 20;

    int describedCount() const { return m_sentIds.size(); }

    // What a snapshot of object shows (the inspector's dumpObject): the object and the
    // elements inside it as the coverage records describe them, each with its picture and
    // the real name realName gives it. Nothing is sent; the collector need not be started.
    std::unique_ptr<UIAbstraction::UIElement> snapshot(QObject *object,
                                                       const std::function<QString(QObject *)> &realName) const;
    // Levels below the object that a snapshot goes down.
    static constexpr int MaxSnapshotDepth = 64;
    // The id an object was described with; empty when it was not (yet).
    QString idOf(QObject *object) const { return m_ids.value(object); }
    int usage(const QString &id, const QString &event) const { return m_usage.value(id).value(event); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void processBatch();
    void signalled();
    void childItemsChanged();
    void forget(QObject *object);

private:
    struct Pending
    {
        QPointer<QObject> object;
        QString parentId;
        // For item view rows: the view and the row; object is the view then.
        int row = -1;
    };

    // What the runner was last told of an element that can change as the application runs.
    struct Appearance
    {
        QRect geometry;
        QString text;
        // Whether it is something a user acts on, the only elements pictured.
        bool actionable = false;
        bool hasImage = false;
        // Off the screen so far: the runner was told so and waits to hear when it shows.
        bool notShownYet = false;
    };

    // What kind of element an object is: its standard type and the usage events it has.
    struct Kind
    {
        QString standardType;
        QStringList events;
    };
    Kind kindOf(QObject *object) const;
    // A widget that is visible, or an action in a visible menu, menu bar or tool bar; nullopt
    // for the objects whose visibility the collector does not follow.
    static std::optional<bool> isOnScreen(QObject *object);
    // What every description of an element holds: class, type, text, place, node kind.
    void fillElement(QObject *object, const Kind &kind, UIAbstraction::UIElement *element) const;
    std::unique_ptr<UIAbstraction::UIElement> snapshotOf(QObject *object, const QString &id,
                                                         const std::function<QString(QObject *)> &realName,
                                                         int depth) const;

    void enqueue(QObject *object, const QString &parentId);
    void describe(const Pending &pending);
    void describeViewItem(QAbstractItemView *view, const QModelIndex &index, const QString &parentId);
    static QString viewItemId(const QString &viewId, const QModelIndex &index);
    // Sends the texts of described cells that the model changed.
    void refreshViewItems(QAbstractItemView *view, const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // Queues a described element for a check of its place, text and picture.
    void scheduleRefresh(QObject *object);
    void refresh(QObject *object, bool withImage);
    void refreshPending();
    QString idFor(QObject *object, const QString &parentId) const;
    QString realNameOf(QObject *object);
    QImage pictureOf(QObject *object) const;
    void countUsage(const QString &id, const QString &event);
    void connectEvents(QObject *object, const QString &id, const QStringList &events);
    bool isElement(QObject *object) const;
    QObjectList childElementsOf(QObject *object) const;

    Send m_send;
    QQueue<Pending> m_pending;
    QSet<QObject *> m_queued;
    QTimer m_batchTimer;
    // Described objects and their ids; several objects may share an id (a dialog reopened).
    QHash<QObject *, QString> m_ids;
    QSet<QString> m_sentIds;
    QHash<QString, QHash<QString, int>> m_usage;
    QHash<QString, Appearance> m_appearance;
    QSet<QObject *> m_refresh;
    // (sender, signal index) to the event the signal stands for, and each sender's indices,
    // so that a destroyed sender is forgotten without a walk over all of them.
    QHash<QPair<QObject *, int>, QString> m_signalEvents;
    QHash<QObject *, QList<int>> m_signalIndices;
    // Names objects the way the finder does with its built-in descriptors.
    ObjectFinder m_finder;
    QHash<QObject *, ObjectName> m_relativeNames;
    // Elements described so far per real name without occurrence.
    QHash<QString, int> m_nameCounts;
    int m_signalledSlot = -1;
    bool m_images = false;
};

} // namespace Pravik
