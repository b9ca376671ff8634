#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// An installation prefix for PRAVIK_PREFIX whose bin/pravikrunner is the fakerunner stand-in
// and whose lib/_pravikserver is the real server: a suite run through the real pravikrunner
// then starts a fake runner per test case.
class FakePrefix
{
public:
    FakePrefix(const QString &fakeRunner, const QString &server)
    {
        const QDir root(m_dir.path());
        m_valid = m_dir.isValid() && root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("lib"))
                  && QFile::link(fakeRunner, root.filePath(QStringLiteral("bin/pravikrunner")))
                  && QFile::link(server, root.filePath(QStringLiteral("lib/_pravikserver")));
    }

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
