/*
 * Supplies what the hook tests share. RecordingPeer stands in for the connection and keeps every
 * message the hook sends. Reading and Gauge give the object model a gadget and a QObject with
 * properties, an enum, invokables, a slot and a signal. HookFixture builds a HookContext over that
 * peer with all handler modules registered. A test sends a request through call() or value(), then
 * reads peer.sent, or the recordEvent messages decoded by recordedEvents() and recordedSummary().
 */
#pragma once

// Test support for the handler modules: a context with every module registered, a peer
// that records what the hook sends, and a small QObject class with one of each member kind.

#include "hook/handlermodules.h"
#include "hook/hookcontext.h"
#include "hook/hookpeer.h"
#include "hook/objectregistry.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/recordreader.h"

#include <QObject>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace Pravik::Testing {

// Reports itself as a connected peer of application 7 and accepts every message, appending it to
// sent in the order of sending; only messages to the owner also reach onSend.
class RecordingPeer : public HookPeer
{
public:
    struct Sent
    {
        // Otherwise it is the connection id that sendTo was given.
        int to; // -1: the owner
        QString name;
        ArgumentList args;
    };

    int applicationId() const override { return 7; }
    bool isConnected() const override { return true; }
    bool sendToOwner(const QString &name, const ArgumentList &args) override
    {
        sent.push_back({-1, name, args});
        // The record is stored before onSend runs, so the callback sees it as the last entry of
        // sent; the reference it gets stays valid only until the next push_back.
        if (onSend)
            onSend(sent.back());
        return true;
    }
    bool sendTo(int connectionId, const QString &name, const ArgumentList &args) override
    {
        sent.push_back({connectionId, name, args});
        return true;
    }

    // The events recorded so far, as the hook sent them.
    std::vector<EventData> recordedEvents() const
    {
        std::vector<EventData> all;
        for (const Sent &message : sent) {
            if (message.name != QLatin1String("recordEvent"))
                continue;
            // The serialized event is the message's first argument.
            RecordReader reader(message.args[0].toByteArray());
            EventData event;
            // A record that fails to read adds a non-fatal failure but is still appended, so the
            // events keep the count and order of the messages.
            EXPECT_TRUE(event.readObject(reader)) << qPrintable(reader.errorText());
            all.push_back(event);
        }
        return all;
    }
    // The same as "call|argument=value,...".
    QStringList recordedSummary() const
    {
        QStringList lines;
        for (const EventData &event : recordedEvents()) {
            QStringList values;
            for (auto it = event.arguments().cbegin(); it != event.arguments().cend(); ++it)
                values << it.key() + QLatin1Char('=') + it.value().toString();
            // An event "click" with arguments x=3 and y=4 gives "click|x=3,y=4", the arguments in
            // the order of their container.
            lines << event.eventName() + QLatin1Char('|') + values.join(QLatin1Char(','));
        }
        return lines;
    }

    std::vector<Sent> sent;
    std::function<void(const Sent &)> onSend;
};

struct Reading
{
    Q_GADGET
    Q_PROPERTY(int value MEMBER value)
    Q_PROPERTY(QString unit MEMBER unit)

public:
    int value = 0;
    QString unit;
};

class Gauge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(QString label MEMBER m_label)
    Q_PROPERTY(Mode mode MEMBER m_mode)
    Q_PROPERTY(double ratio READ ratio)
    Q_PROPERTY(QObject *buddy MEMBER m_buddy)

public:
    // The values are not the positions 0, 1 and 2, so a value and its index in the enum differ.
    enum Mode { Off = 0, Slow = 3, Fast = 9 };
    Q_ENUM(Mode)

    Q_INVOKABLE explicit Gauge(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    int level() const { return m_level; }
    void setLevel(int level)
    {
        m_level = level;
        emit levelChanged(level);
    }
    double ratio() const { return m_level / 4.0; }

    Q_INVOKABLE QString describe(const QString &prefix, int times) const
    {
        return prefix + QString::number(m_level * times);
    }
    Q_INVOKABLE QObject *buddyOf() const { return m_buddy; }
    // This is 2 to the 40th, 1099511627776, beyond the range of a 32-bit int.
    Q_INVOKABLE qint64 big() const { return Q_INT64_C(1) << 40; }
    Q_INVOKABLE bool takesObject(QObject *object) const { return object == m_buddy; }
    Q_INVOKABLE Pravik::Testing::Reading reading() const { return Reading{m_level, QStringLiteral("bar")}; }

public slots:
    // Goes through setLevel, so levelChanged(0) is emitted as well.
    void reset() { setLevel(0); }

signals:
    void levelChanged(int level);

private:
    int m_level = 0;
    QString m_label;
    Mode m_mode = Off;
    QObject *m_buddy = nullptr;
};

// A context with every handler module, over a recording peer.
class HookFixture : public ::testing::Test
{
protected:
    // The body runs after peer and context are built, so the modules register on a complete
    // context.
    HookFixture() { registerAllHandlers(context); }

    HookCallResult call(const QString &name, const ArgumentList &args = {})
    {
        return context.dispatcher().call(HookRequest{-1, name, args});
    }
    // The call must succeed; its value.
    QVariant value(const QString &name, const ArgumentList &args = {})
    {
        const HookCallResult result = call(name, args);
        EXPECT_TRUE(result.succeeded()) << qPrintable(name) << ": " << qPrintable(result.errorText());
        return result.value();
    }
    // The object id of a reply's reference; -1 when it names none.
    // A member's answer for a string, number or bool is [reference, value].
    static QString referenceText(const QVariant &reference)
    {
        // For [reference, 5] it takes the first element; a plain reference passes unchanged.
        return reference.userType() == QMetaType::QVariantList ? reference.toList().value(0).toString()
                                                                  : reference.toString();
    }
    static int idOf(const QVariant &reference)
    {
        int id = -1;
        int classId = -1;
        // A text that parseReference refuses gives -1; classOf does the same.
        if (!ObjectRegistry::parseReference(referenceText(reference), &id, &classId))
            return -1;
        return id;
    }
    static int classOf(const QVariant &reference)
    {
        int id = -1;
        int classId = -1;
        if (!ObjectRegistry::parseReference(referenceText(reference), &id, &classId))
            return -1;
        return classId;
    }

    RecordingPeer peer;
    // Declared after peer, so peer is built first and destroyed last, and it outlives the context
    // that holds its address.
    HookContext context{&peer};
};

} // namespace Pravik::Testing

Q_DECLARE_METATYPE(Pravik::Testing::Reading)
