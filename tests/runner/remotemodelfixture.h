#pragma once

// A runner with the remote object model installed and one scripted AUT that serves a small
// object model: namespace 1 (the root) with QWidget (5), QPushButton (7, a QWidget with a
// property "text", a method "click" and a static method "instances") and QString (9, a
// string value class). Each request the AUT answers goes through a table the test can change.

#include "relayserverfixture.h"

#include "runner/runner.h"

#include "objectmodel/class.h"
#include "objectmodel/method.h"
#include "objectmodel/namespace.h"
#include "objectmodel/property.h"
#include "objectmodel/recordformat.h"
#include "runner/remoteclass.h"
#include "runner/remoteinspector.h"

#include <QLoggingCategory>
#include <QMap>

#include <functional>
#include <memory>
#include <vector>

namespace Pravik::Testing {

// Errors only report in embedded mode, so a test may provoke them.
class EmbeddedRunner : public Runner
{
public:
    explicit EmbeddedRunner(const ProcessSettings &process)
        : Runner(EmbeddedMode, process)
    {
    }
};

struct ClassFixture
{
    qint32 id;
    QString name;
    QString super;
    qint32 flags = 0;
};

// Class records as an application writes them; each class gets the members named in the
// fixture's description when it is QPushButton.
inline QByteArray classData(const std::vector<ClassFixture> &fixtures)
{
    Namespace root(1, QString());
    std::vector<std::unique_ptr<Class>> classes;
    for (const ClassFixture &fixture : fixtures) {
        auto cls = std::make_unique<Class>(fixture.id, fixture.name, &root);
        cls->setFlags(fixture.flags);
        if (!fixture.super.isEmpty())
            cls->setSuperClassName(fixture.super, 1);
        if (fixture.name == QLatin1String("QPushButton")) {
            cls->addProperty(new Property(nullptr, 1, QStringLiteral("text"), QStringLiteral("QString"),
                                          Property::Readable | Property::Writable));
            cls->addProperty(new Property(nullptr, 4, QStringLiteral("flat"), QStringLiteral("bool"), Property::Readable));
            cls->addMethod(new Method(nullptr, 2, QStringLiteral("click")));
            cls->addMethod(new Method(nullptr, 3, QStringLiteral("instances"), Method::Static));
        }
        classes.push_back(std::move(cls));
    }
    return writeRecords(classes);
}

inline QByteArray rootNamespaceData()
{
    std::vector<std::unique_ptr<Namespace>> namespaces;
    namespaces.push_back(std::make_unique<Namespace>(1, QString()));
    return writeRecords(namespaces);
}

inline std::vector<ClassFixture> standardClasses()
{
    return {{5, QStringLiteral("QWidget"), QString()},
            {7, QStringLiteral("QPushButton"), QStringLiteral("QWidget")},
            {9, QStringLiteral("QString"), QString(), RemoteClass::StringValue}};
}

class RemoteModelTest : public RunnerFixture<EmbeddedRunner>
{
protected:
    using Answer = std::function<QVariant(const ArgumentList &)>;

    void SetUp() override
    {
        RunnerFixture<EmbeddedRunner>::SetUp();
        if (HasFatalFailure())
            return;
        // The traces are where the model says what it skipped.
        QLoggingCategory::setFilterRules(QStringLiteral("pravik.runner.remote.debug=true"));
        m_aut = addAut(QStringLiteral("addressbook"));
        ASSERT_TRUE(m_aut);
        m_appId = m_aut->context->appid;
        ASSERT_TRUE(m_runner->applications().setApplicationContext(m_aut->context));
        m_runner->remoteModel().registerApplication(m_aut->context);
        m_inspector = m_runner->remoteModel().inspector();
        ASSERT_TRUE(m_inspector);
        m_classes = classData(standardClasses());
        answer(QStringLiteral("allNamespaces"), [](const ArgumentList &) { return rootNamespaceData(); });
        answer(QStringLiteral("allClasses"), [this](const ArgumentList &) { return m_classes; });
        answer(QStringLiteral("setError"), [this](const ArgumentList &args) {
            m_autError = args.isEmpty() ? QString() : args.at(0).toString();
            return QVariant(true);
        });
        answer(QStringLiteral("getLastError"), [this](const ArgumentList &) { return m_autError; });
        // The runner sets the error one way.
        m_aut->handler.onSend = [this](int, const QString &name, const ArgumentList &args) {
            if (name == QLatin1String("setError"))
                m_autError = args.isEmpty() ? QString() : args.at(0).toString();
        };
        m_aut->handler.onCall = [this](int, const QString &name, const ArgumentList &args,
                                       ResponseListener<ArgumentList> *listener) {
            const auto it = m_answers.constFind(name);
            if (it == m_answers.constEnd()) {
                listener->error(QStringLiteral("no answer for %1").arg(name));
                return;
            }
            listener->success(ArgumentList{it.value()(args)});
        };
    }

    void TearDown() override
    {
        QLoggingCategory::setFilterRules(QString());
        RunnerFixture<EmbeddedRunner>::TearDown();
    }

    void answer(const QString &name, Answer answer) { m_answers.insert(name, std::move(answer)); }
    void fail(const QString &name) { m_answers.remove(name); }

    // The requests the AUT saw, by name, apart from the last-error traffic.
    std::vector<Message> calls(const QString &name = QString()) const
    {
        std::vector<Message> found;
        for (const Message &call : m_aut->handler.calls) {
            if (name.isEmpty() ? call.name != QLatin1String("setError") && call.name != QLatin1String("getLastError")
                               : call.name == name)
                found.push_back(call);
        }
        return found;
    }
    QStringList callNames() const
    {
        QStringList names;
        for (const Message &call : calls())
            names << call.name;
        return names;
    }
    std::vector<Message> sends(const QString &name) const
    {
        std::vector<Message> found;
        for (const Message &send : m_aut->handler.sends) {
            if (send.name == name)
                found.push_back(send);
        }
        return found;
    }
    // Lets what the AUT sent so far be handled: a send of the AUT overtakes none before it.
    void settle()
    {
        m_aut->hook->send(QStringLiteral("answer"), {});
        ASSERT_TRUE(waitUntil([&] { return m_runner->autQueries().answered(); }));
        m_runner->autQueries().setAnswered(false);
    }
    // Waits until the AUT has everything the runner sent so far.
    void flushToAut()
    {
        const size_t before = m_aut->handler.sends.size();
        m_runner->connections().send(m_appId, QStringLiteral("marker"), {});
        ASSERT_TRUE(waitUntil([&] { return m_aut->handler.sends.size() > before && m_aut->handler.sends.back().name == QLatin1String("marker"); }));
    }
    QString reference(qint32 objectId, qint32 classId) const { return QStringLiteral("%1,%2").arg(objectId).arg(classId); }
    SharedPtr<Object> object(qint32 objectId, qint32 classId)
    {
        return m_inspector->objectFromReply(reference(objectId, classId), m_appId);
    }

    FakeAut *m_aut = nullptr;
    int m_appId = -1;
    RemoteInspector *m_inspector = nullptr;
    QByteArray m_classes;
    QString m_autError;
    QMap<QString, Answer> m_answers;
};

} // namespace Pravik::Testing
