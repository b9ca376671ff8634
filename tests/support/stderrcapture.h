/*
 * Redirects the process's standard error file descriptor into a temporary file by duplicating
 * descriptors, so output from C and Qt code alike is caught, and puts the saved descriptor back at
 * the end.
 */
#pragma once

#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <string>
#include <unistd.h>

// Sends standard error to a file while it lives; text() ends the capture and reads it.
class StderrCapture
{
public:
    // If the temporary file cannot open, or dup2 fails, m_saved stays -1 and isCapturing() is
    // false.
    StderrCapture()
    {
        if (!m_file.open())
            return;
        // Flushes first, so text buffered earlier still reaches the real stderr.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_saved >= 0 && ::dup2(m_file.handle(), STDERR_FILENO) < 0) {
            ::close(m_saved);
            m_saved = -1;
        }
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    bool isCapturing() const { return m_saved >= 0; }
    // Restores first so everything written is flushed into the file before it is reopened and
    // read.
    std::string text()
    {
        restore();
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
    }

private:
    // Idempotent: after the first call m_saved is -1.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};
