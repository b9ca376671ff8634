#pragma once

#include <QByteArray>
#include <QCoreApplication>

#include <memory>

namespace Pravik::Testing {

// The Qt application object for a test whose program has no Qt main of its own: made unless
// there is one already, and gone with this holder.
class ScopedApplication
{
public:
    explicit ScopedApplication(const QByteArray &programName)
        : m_name(programName)
    {
        if (!QCoreApplication::instance())
            m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    // The application keeps pointers to the arguments below.
    ScopedApplication(const ScopedApplication &) = delete;
    ScopedApplication &operator=(const ScopedApplication &) = delete;

private:
    QByteArray m_name;
    int m_argc = 1;
    char *m_argv[2] = {m_name.data(), nullptr};
    std::unique_ptr<QCoreApplication> m_application;
};

} // namespace Pravik::Testing
