// Script event handlers: a test names a script function to run when an object (an object,
// every object of a class, or any object) emits a signal or receives an event. The hook
// asks the runner to run it ("callBack") and holds the application where it is until the
// runner says it is done ("callBackCompleted"), so the handler sees the state that caused it.

#include "hook/hookarguments.h"
#include "hook/hookcontext.h"
#include "hook/hookpeer.h"
#include "hook/objectaccess.h"
#include "hook/qtcompat.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>
#include <vector>

namespace Pravik {

namespace {

// How long the application waits for the runner to finish a handler before it runs on.
constexpr int kCallbackTimeoutMs = 60000;

// Runs handler functions in the runner and waits for each to complete.
class CallbackRunner : public QObject
{
public:
    // Keeps a reference to the context, so the context must outlive the runner.
    explicit CallbackRunner(HookContext &context)
        : m_context(context)
    {
    }

    // Sends "callBack" with the handler's name, the references, the application id and a fresh
    // call id (1, 2, 3, ...), then blocks in a nested event loop until completed(id) or the
    // 60-second timeout ends it. Without a connected peer, or when the send fails, it returns at
    // once and the handler does not run.
    void run(const QString &handler, const QVariantList &references)
    {
        HookPeer *peer = m_context.peer();
        if (!peer || !peer->isConnected())
            return;
        const int id = m_nextId++;
        ArgumentList args;
        args << handler;
        for (const QVariant &reference : references)
            args << reference;
        args << m_context.applicationId() << id;
        m_context.announcePendingClasses();
        if (!peer->sendToOwner(QStringLiteral("callBack"), args))
            return;
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The loop lives on this stack frame; it is removed from m_waiting before run returns, so
        // completed() and abandonAll() only quit a loop that still exists.
        m_waiting.insert(id, &loop);
        timeout.start(kCallbackTimeoutMs);
        // A completion that arrived before this point, for instance while sending, is already in
        // m_completed; quit() on a loop that has not started would not end a later exec(), so the
        // loop is skipped.
        if (!m_completed.contains(id))
            loop.exec();
        m_waiting.remove(id);
        m_completed.remove(id);
    }

    // Records the id even when nothing waits for it yet, so that run sees the completion before
    // entering its loop.
    void completed(int id)
    {
        m_completed.insert(id);
        if (QEventLoop *loop = m_waiting.value(id))
            loop->quit();
    }

    // The connection is gone: nobody will answer.
    void abandonAll()
    {
        // Each waiting run then returns as if its handler had completed.
        for (QEventLoop *loop : qAsConst(m_waiting))
            loop->quit();
    }

private:
    HookContext &m_context;
    int m_nextId = 1;
    QHash<int, QEventLoop *> m_waiting;
    QSet<int> m_completed;
};

// One installed handler: where, what and which function.
struct Handler
{
    // OnObject matches object, OnClass matches className through inherits(), and Global matches
    // any object; the other fields are unused for each scope.
    enum Scope { OnObject, OnClass, Global };
    Scope scope = OnObject;
    // Becomes null when the object is destroyed, and then equals no watched object.
    QPointer<QObject> object;
    QString className;
    QString event;
    QString function;
    int eventType = -1; // a QEvent type, or -1 for a signal
};

// Receives any signal it is connected to, the way QSignalSpy does: the first method index
// past QObject's own is taken as a slot that takes whatever the signal carries.
class SignalRelay : public QObject
{
public:
    // SignalRelay declares no Q_OBJECT, so its meta-object is QObject's, and the index
    // QObject::staticMetaObject.methodCount() is a slot that only qt_metacall below answers.
    SignalRelay(QObject *sender, const QMetaMethod &signal, std::function<void(QObject *, const QMetaMethod &, void **)> onSignal)
        : m_sender(sender)
        , m_signal(signal)
        , m_onSignal(std::move(onSignal))
    {
        QMetaObject::connect(sender, signal.methodIndex(), this, QObject::staticMetaObject.methodCount(), Qt::DirectConnection);
        // The relay goes with the object it listens to.
        connect(sender, &QObject::destroyed, this, &QObject::deleteLater);
    }

    // QObject::qt_metacall handles QObject's own methods and returns the id less QObject's method
    // count, negative once handled; id 0 is then the relay's slot. args[0] is the return slot and
    // args[1..] the signal's arguments.
    int qt_metacall(QMetaObject::Call call, int id, void **args) override
    {
        id = QObject::qt_metacall(call, id, args);
        if (id < 0)
            return id;
        if (call == QMetaObject::InvokeMetaMethod) {
            // The callback runs only while the sender still exists.
            if (id == 0 && m_sender)
                m_onSignal(m_sender, m_signal, args);
            --id;
        }
        return id;
    }

    // Public so that connectClassSignal can see which object a relay serves.
    QPointer<QObject> m_sender;
    QMetaMethod m_signal;

private:
    std::function<void(QObject *, const QMetaMethod &, void **)> m_onSignal;
};

// Names are QEvent::Type keys matched exactly, such as "MouseButtonPress"; any other name gives
// -1, which the installers take as a signal name.
int eventTypeByName(const QString &name)
{
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    bool ok = false;
    const int value = types.keyToValue(name.toLatin1().constData(), &ok);
    return ok ? value : -1;
}

// The signal an event name means: a full signature ("textChanged(QString)") or a plain name
// that only one signal of the class has.
QMetaMethod signalByName(const QMetaObject *metaObject, const QString &event, QString *error)
{
    const QByteArray wanted = event.toLatin1();
    if (wanted.contains('(')) {
        // Normalizing lets "textChanged(const QString &)" find the stored "textChanged(QString)".
        const int index = metaObject->indexOfSignal(QMetaObject::normalizedSignature(wanted.constData()).constData());
        if (index >= 0)
            return metaObject->method(index);
        *error = QStringLiteral("%1 has no signal %2").arg(QString::fromLatin1(metaObject->className()), event);
        return QMetaMethod();
    }
    QMetaMethod found;
    // Inherited signals are searched too. With clicked() and clicked(bool) the one with more
    // parameters wins; of equal counts the first found stays.
    for (int i = 0; i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == wanted) {
            // Overloads that only add default arguments count once: take the longest.
            if (!found.isValid() || method.parameterCount() > found.parameterCount())
                found = method;
        }
    }
    // error is written only on failure and must not be null.
    if (!found.isValid())
        *error = QStringLiteral("%1 has no signal or event type named %2").arg(QString::fromLatin1(metaObject->className()), event);
    return found;
}

// Owns the installed handlers, the relays serving their signals and the application-wide event
// filter serving their events, and routes each firing to the runner through fire().
class EventHandlers : public QObject
{
public:
    explicit EventHandlers(HookContext &context)
        : m_context(context)
        , m_callbacks(context)
    {
    }
    ~EventHandlers() override { clear(); }

    CallbackRunner &callbacks() { return m_callbacks; }

    // An event name that is a QEvent type makes an event handler served by the application's
    // filter; any other name must be a signal of the object. On failure nothing is kept.
    // Installing the same handler twice keeps both, and both fire.
    bool installOnObject(QObject *object, const QString &event, const QString &function, QString *error)
    {
        auto handler = std::make_shared<Handler>();
        handler->scope = Handler::OnObject;
        handler->object = object;
        handler->event = event;
        handler->function = function;
        handler->eventType = eventTypeByName(event);
        if (handler->eventType < 0) {
            const QMetaMethod signal = signalByName(object->metaObject(), event, error);
            if (!signal.isValid())
                return false;
            connectSignal(object, signal, handler);
        } else {
            watchApplication();
        }
        m_handlers.push_back(handler);
        return true;
    }

    bool installOnClass(const QString &className, const QString &event, const QString &function, QString *error)
    {
        auto handler = std::make_shared<Handler>();
        handler->scope = Handler::OnClass;
        handler->className = className;
        handler->event = event;
        handler->function = function;
        handler->eventType = eventTypeByName(event);
        // Objects that lack the signal are skipped; their error text goes into error, but the
        // install still succeeds.
        if (handler->eventType < 0) {
            // Signals: every object of the class there is now, and widgets polished later.
            for (QObject *top : ObjectAccess::topLevelObjects()) {
                QObjectList all = top->findChildren<QObject *>();
                all.prepend(top);
                for (QObject *object : qAsConst(all)) {
                    if (object->inherits(className.toLatin1().constData()))
                        connectClassSignal(object, handler, error);
                }
            }
        }
        // Installed for signal handlers too: the Polish events it sees connect objects of the
        // class that appear later.
        watchApplication();
        m_handlers.push_back(handler);
        return true;
    }

    bool installGlobal(const QString &event, const QString &function, QString *error)
    {
        auto handler = std::make_shared<Handler>();
        handler->scope = Handler::Global;
        handler->event = event;
        handler->function = function;
        handler->eventType = eventTypeByName(event);
        // A global handler cannot be a signal, since there is no single class to look the signal
        // up in.
        if (handler->eventType < 0) {
            *error = QStringLiteral("No event type named %1 (a global handler takes an event type such as MouseButtonPress)").arg(event);
            return false;
        }
        watchApplication();
        m_handlers.push_back(handler);
        return true;
    }

    // Removes every matching handler, duplicates included; object is compared only for OnObject
    // and className only for OnClass. The application filter stays installed. Returns false when
    // nothing matched.
    bool uninstall(Handler::Scope scope, QObject *object, const QString &className, const QString &event, const QString &function)
    {
        bool removed = false;
        for (auto it = m_handlers.begin(); it != m_handlers.end();) {
            const Handler &handler = **it;
            const bool match = handler.scope == scope && handler.event == event && handler.function == function
                && (scope != Handler::OnObject || handler.object == object) && (scope != Handler::OnClass || handler.className == className);
            if (match) {
                disconnectHandler(*it);
                it = m_handlers.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        return removed;
    }

    // Runs from the destructor and from the context's cleanup: relays are deleted, the filter
    // removed and any runner waiting for a handler released.
    void clear()
    {
        for (const auto &handler : m_handlers)
            disconnectHandler(handler);
        m_handlers.clear();
        if (m_watchingApplication && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        m_watchingApplication = false;
        m_callbacks.abandonAll();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const int type = int(event->type());
        // Copies: a handler may install or remove handlers while it runs.
        const auto handlers = m_handlers;
        for (const auto &handler : handlers) {
            if (handler->eventType < 0) {
                // A widget may be polished more than once; connectClassSignal ignores objects it
                // already serves.
                if (handler->scope == Handler::OnClass && type == QEvent::Polish && watched->inherits(handler->className.toLatin1().constData())) {
                    QString ignored;
                    connectClassSignal(watched, handler, &ignored);
                }
                continue;
            }
            if (handler->eventType != type)
                continue;
            const bool applies = (handler->scope == Handler::OnObject && handler->object == watched)
                || (handler->scope == Handler::OnClass && watched->inherits(handler->className.toLatin1().constData()))
                || handler->scope == Handler::Global;
            if (applies)
                fire(handler->function, watched, {});
        }
        // Handlers only observe; the event always goes on to its receiver.
        return false;
    }

private:
    void watchApplication()
    {
        // Without an application object nothing is installed, and event handlers added now never
        // fire.
        if (!m_watchingApplication && QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
            m_watchingApplication = true;
        }
    }

    bool connectClassSignal(QObject *object, const std::shared_ptr<Handler> &handler, QString *error)
    {
        // Returns true without a second relay when this handler already listens to the object.
        for (const SignalRelay *relay : m_relays.values(handler.get())) {
            if (relay->m_sender == object)
                return true;
        }
        const QMetaMethod signal = signalByName(object->metaObject(), handler->event, error);
        if (!signal.isValid())
            return false;
        connectSignal(object, signal, handler);
        return true;
    }

    void connectSignal(QObject *object, const QMetaMethod &signal, const std::shared_ptr<Handler> &handler)
    {
        // The function name is copied into the relay, so the relay does not depend on the Handler
        // it came from.
        const QString function = handler->function;
        auto *relay = new SignalRelay(object, signal, [this, function](QObject *sender, const QMetaMethod &method, void **args) {
            QVariantList values;
            for (int i = 0; i < method.parameterCount(); ++i)
                values.append(QtCompat::variantOf(method.parameterType(i), args[i + 1]));
            fire(function, sender, values);
        });
        m_relays.insert(handler.get(), relay);
    }

    void disconnectHandler(const std::shared_ptr<Handler> &handler)
    {
        // Deleting a relay disconnects it from its sender.
        const QList<SignalRelay *> relays = m_relays.values(handler.get());
        for (SignalRelay *relay : relays)
            delete relay;
        m_relays.remove(handler.get());
    }

    // While a handler runs in the runner, what it does to the application (clicks, typing)
    // starts no further handlers: the runner would be asked to run a script inside a script.
    void fire(const QString &function, QObject *sender, const QVariantList &values)
    {
        if (m_dispatching)
            return;
        QVariantList references;
        references << m_context.reference(sender);
        for (const QVariant &value : values) {
            const QVariant reference = m_context.valueReference(value);
            // Values without a reference (invalid) travel as no object, keeping positions.
            references << (reference.isValid() ? reference : QVariant(QString()));
        }
        // The flag stays set for the whole blocking run, so signals and events delivered inside
        // the nested loop reach fire() and return at its first check.
        m_dispatching = true;
        m_callbacks.run(function, references);
        m_dispatching = false;
    }

    HookContext &m_context;
    CallbackRunner m_callbacks;
    std::vector<std::shared_ptr<Handler>> m_handlers;
    QMultiHash<Handler *, SignalRelay *> m_relays;
    bool m_watchingApplication = false;
    bool m_dispatching = false;
};

} // namespace

void registerEventHandlerHandlers(HookContext &context)
{
    // Every registered lambda holds this shared pointer, keeping the handlers alive as long as the
    // dispatcher keeps the lambdas.
    auto handlers = std::make_shared<EventHandlers>(context);
    context.addCleanup([handlers] { handlers->clear(); });
    HookDispatcher &dispatcher = context.dispatcher();

    dispatcher.registerSend(QStringLiteral("callBackCompleted"), [handlers](const HookRequest &request) {
        HookArguments args(request.name, request.args);
        int id = 0;
        // The id is the one run sent with "callBack"; a request without a readable id is ignored.
        if (args.readInt(0, &id))
            handlers->callbacks().completed(id);
    });

    // Each pass registers three calls, installEventHandler1/2/3 and then
    // uninstallEventHandler1/2/3, for one object, a class and any object.
    for (const bool install : {true, false}) {
        const QString prefix = install ? QStringLiteral("install") : QStringLiteral("uninstall");
        dispatcher.registerCall(prefix + QStringLiteral("EventHandler1"), [&context, handlers, install](const HookRequest &request) {
            HookArguments args(request.name, request.args);
            int id = 0;
            QString event;
            QString function;
            // Arguments are the object id, the event name and the function name; malformed
            // arguments fail the call itself.
            if (!args.readInt(0, &id) || !args.readString(1, &event) || !args.readString(2, &function))
                return HookCallResult::failure(args.errorText());
            QObject *object = nullptr;
            QString error;
            if (!ObjectAccess::liveObject(context, id, &object, &error)) {
                context.setLastError(error);
                // A dead or unknown object gives false with the last error set, rather than a
                // failed call.
                return HookCallResult(QVariant(false));
            }
            const bool done = install ? handlers->installOnObject(object, event, function, &error)
                                      : handlers->uninstall(Handler::OnObject, object, QString(), event, function);
            if (!done)
                context.setLastError(install ? error : QStringLiteral("No handler %1 for %2 is installed").arg(function, event));
            return HookCallResult(QVariant(done));
        });
        dispatcher.registerCall(prefix + QStringLiteral("EventHandler2"), [&context, handlers, install](const HookRequest &request) {
            HookArguments args(request.name, request.args);
            QString className;
            QString event;
            QString function;
            if (!args.readString(0, &className) || !args.readString(1, &event) || !args.readString(2, &function))
                return HookCallResult::failure(args.errorText());
            QString error;
            // Installing on a class reports true even when no existing object has the signal.
            const bool done = install ? handlers->installOnClass(className, event, function, &error)
                                      : handlers->uninstall(Handler::OnClass, nullptr, className, event, function);
            if (!done)
                context.setLastError(install ? error : QStringLiteral("No handler %1 for %2 is installed").arg(function, event));
            return HookCallResult(QVariant(done));
        });
        dispatcher.registerCall(prefix + QStringLiteral("EventHandler3"), [&context, handlers, install](const HookRequest &request) {
            HookArguments args(request.name, request.args);
            QString event;
            QString function;
            if (!args.readString(0, &event) || !args.readString(1, &function))
                return HookCallResult::failure(args.errorText());
            QString error;
            // Arguments here are only the event type name and the function name.
            const bool done = install ? handlers->installGlobal(event, function, &error)
                                      : handlers->uninstall(Handler::Global, nullptr, QString(), event, function);
            if (!done)
                context.setLastError(install ? error : QStringLiteral("No handler %1 for %2 is installed").arg(function, event));
            return HookCallResult(QVariant(done));
        });
    }
}

} // namespace Pravik
