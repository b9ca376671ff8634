#pragma once

#include "hook/inputactions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace Pravik {

class HookContext;

// The application's global functions: the mouse and keyboard actions a script calls as
// plain functions. Each form of a function (mouseClick with 1, 3 or 5 arguments) is one
// method record of its own whose id is the method id of the "invoke" on object 0.
class GlobalClass
{
public:
    enum class ArgumentKind { Object, Int, String };

    struct Form
    {
        QString name;
        QVector<ArgumentKind> kinds;
        QStringList argumentNames;
        std::function<PreparedInput(const QVector<QVariant> &)> prepare;
    };

    GlobalClass();

    int formCount() const { return m_forms.size(); }
    const Form &form(int methodId) const { return m_forms.at(methodId); }
    // The records to announce with "registerGlobalMethod", one a form.
    QVector<QByteArray> methodRecords() const;
    // The checked events of the call, ready to send; a failure text names the function.
    PreparedInput prepare(HookContext &context, int methodId, const QVector<int> &argumentIds) const;

private:
    void add(const QString &name, const QVector<ArgumentKind> &kinds, const QStringList &argumentNames,
             std::function<PreparedInput(const QVector<QVariant> &)> prepare);

    QVector<Form> m_forms;
};

} // namespace Pravik
