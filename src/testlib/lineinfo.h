#pragma once

#include <QString>

namespace Pravik {

// A position in a script file. Lines count from 1; an empty LineInfo (no file, line 0)
// stands for "no known position".
class LineInfo
{
public:
    LineInfo() = default;
    LineInfo(const QString &fileName, int line)
        : m_fileName(fileName)
        , m_line(line)
    {
    }

    QString fileName() const { return m_fileName; }
    int lineNumber() const { return m_line; }
    bool isEmpty() const { return m_fileName.isEmpty() && m_line <= 0; }

    bool operator==(const LineInfo &other) const
    {
        return m_fileName == other.m_fileName && m_line == other.m_line;
    }
    bool operator!=(const LineInfo &other) const { return !(*this == other); }

private:
    QString m_fileName;
    int m_line = 0;
};

} // namespace Pravik
