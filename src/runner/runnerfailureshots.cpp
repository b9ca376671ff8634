// A picture of the AUT's windows beside every failed check and script error, so that a
// report shows what the application looked like at that moment, with or without a video.

#include "runner/runner.h"

#include "runner/backgroundvideocapture.h"
#include "interpreter/applicationcontext.h"
#include "runner/runnersocketinterface.h"
#include "testlib/testresult.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(failureShotTrace, "pravik.runner.failureshots", QtWarningMsg)

namespace Pravik {

namespace {

QString screenshotPath(const QDir &directory, const QString &autName)
{
    QString base = QFileInfo(autName).completeBaseName();
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (base.isEmpty())
        base = QStringLiteral("aut");
    for (int n = 1;; ++n) {
        const QString path = directory.filePath(QStringLiteral("failure_%1_%2.png").arg(base).arg(n));
        if (!QFileInfo::exists(path))
            return path;
    }
}

} // namespace

void Runner::attachFailureScreenshot(const LineInfo &location)
{
    if (!m_config.failureScreenshots || !m_testResult || m_takingFailureScreenshot)
        return;
    const SharedPtr<ApplicationContext> context = m_contexts.current();
    if (!context || context->appid < 0 || !context->socket || !context->socket->isOpen())
        return;
    // The call below serves other messages while it waits; a failure among them must not
    // ask again.
    m_takingFailureScreenshot = true;
    bool failed = false;
    const QVariant answer = call(context->appid, QStringLiteral("rawScreenshot"), {0}, &failed);
    m_takingFailureScreenshot = false;
    const FunctionCallResult<Screenshot> picture = screenshotFromReply(
        failed ? FunctionCallResult<ArgumentList>::failure(QStringLiteral("The call failed")) : ArgumentList{answer});
    if (picture.failed()) {
        qCDebug(failureShotTrace).noquote() << "No screenshot of" << context->name << "for the failure:"
                                            << picture.errorText();
        return;
    }
    const QImage &image = picture.value().image;
    const QDir directory(resultDirectory().isEmpty() ? QDir::currentPath() : resultDirectory());
    if (!directory.exists() && !QDir().mkpath(directory.absolutePath()))
        return;
    const QString path = screenshotPath(directory, context->name);
    if (!image.save(path, "PNG")) {
        m_testResult->addResult(ResultType::Warning, QStringLiteral("Could not save the screenshot of the failure"),
                                path, location, QString(), -1);
        return;
    }
    m_testResult->addAttachment(QStringLiteral("Screenshot of '%1' at the failure").arg(context->name), path,
                                location);
}

} // namespace Pravik
