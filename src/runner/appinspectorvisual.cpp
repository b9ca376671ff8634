// Visual actions at screen places, and the checks of a visual search region.

#include "runner/appinspector.h"

#include "objectmodel/class.h"
#include "objectmodel/inspector.h"
#include "objectmodel/method.h"
#include "objectmodel/object.h"
#include "objectmodel/valuefactory.h"
#include "runner/visualsearchrange.h"

#include <QLocale>

namespace Pravik {

void AppInspector::commandVisualActionAt(const QString &command, const QStringList &arguments)
{
    if (arguments.size() < 2) {
        fail(command, QStringLiteral("command requires at least 2 arguments"));
        return;
    }
    const QString action = arguments.at(0);
    // The second argument is numbers joined by 'x', such as "10x20" for two values or
    // "10x20x300x40" for four; parsing stops at the first field the default locale does not read
    // as an integer.
    const QStringList fields = arguments.at(1).split(QLatin1Char('x'));
    QVector<int> numbers;
    const QLocale locale;
    for (const QString &field : fields) {
        bool ok = false;
        const int number = locale.toInt(field, &ok);
        if (!ok)
            break;
        numbers.append(number);
    }
    // A field that failed to parse leaves numbers shorter than fields, so "10xabc" is rejected
    // here, as is any count other than two or four.
    if (numbers.size() != fields.size() || (numbers.size() != 2 && numbers.size() != 4)) {
        fail(command, QStringLiteral("Invalid geometry provided"));
        return;
    }
    Class *global = Class::globalClass();
    ValueFactory *model = m_session.objectModel().valueFactory();
    // Without a global class or a value factory no method is looked up, and the command ends in
    // the invalid-action failure.
    const QVector<Method *> methods = global && model ? global->findMethods(action) : QVector<Method *>();
    const Method *method = nullptr;
    // Among the methods of that name, the last one whose parameter count equals the number of
    // values is used.
    for (const Method *candidate : methods) {
        if (candidate->arguments().size() == numbers.size())
            method = candidate;
    }
    if (!method) {
        fail(command, QStringLiteral("Invalid action %1").arg(action));
        return;
    }
    ObjectList values;
    for (int number : numbers)
        values.append(model->createIntPrimitive(number));
    // The error is cleared first, so lastFailure reports only what this invocation left.
    m_session.objectModel().clearLastError();
    global->invoke(*method, nullptr, values);
    const FunctionCallResult<void> error = m_session.objectModel().lastFailure();
    if (error.failed()) {
        fail(command, error.errorText());
        return;
    }
    pass(command, QStringLiteral("done"));
}

void AppInspector::commandVisualSearchRange(const QString &command, const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        fail(command, QStringLiteral("command requires at least 1 argument"));
        return;
    }
    // The argument arrives percent-encoded and is decoded before it is parsed; a parse failure is
    // answered with the parser's own text.
    const FunctionCallResult<VisualSearchRangeRequest> request =
        parseVisualSearchRange(QByteArray::fromPercentEncoding(arguments.first().toUtf8()));
    if (request.failed()) {
        fail(command, request.errorText());
        return;
    }
    // The data is sound, but this build has no image search to compute regions with.
    fail(command, QStringLiteral("The visual search is not available in this version"));
}

} // namespace Pravik
