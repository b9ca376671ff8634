#pragma once

#include "objectmodel/objectmodelexport.h"

#include <QByteArray>
#include <QString>

namespace Pravik {

class TypeResolver;

// Reads records from bytes that came from another process. Every read checks that the
// bytes are there and that counts fit in what is left, so that a truncated or absurd input
// ends in an error text instead of a crash or a huge allocation. After the first failure
// every further read fails too and the first error text stays.
class PRAVIK_OBJECTMODEL_EXPORT RecordReader
{
public:
    // What a class keeps of its record: everything at once, or the two passes of a batch,
    // where the first creates every class and the second fills in what refers to others.
    enum class Pass { Complete, First, Second };

    explicit RecordReader(const QByteArray &data, Pass pass = Pass::Complete,
                          const TypeResolver *resolver = nullptr);

    bool readInt(qint32 &value, const char *what);
    bool readUInt(quint32 &value, const char *what);
    bool readInt64(qint64 &value, const char *what);
    bool readBool(bool &value, const char *what);
    bool readDouble(double &value, const char *what);
    bool readString(QString &value, const char *what);
    bool readBytes(QByteArray &value, const char *what);
    // A count of entries that follow; each entry needs at least minimumEntrySize bytes, so a
    // count that the rest of the input cannot hold is rejected before anything is allocated.
    bool readCount(qint32 &count, int minimumEntrySize, const char *what);

    bool fail(const QString &message);
    bool failed() const { return !m_error.isEmpty(); }
    const QString &errorText() const { return m_error; }

    bool atEnd() const { return m_offset >= m_data.size(); }
    int offset() const { return m_offset; }
    int remaining() const { return m_data.size() - m_offset; }
    void seek(int offset) { m_offset = offset; }

    Pass pass() const { return m_pass; }
    void setPass(Pass pass) { m_pass = pass; }
    const TypeResolver *resolver() const { return m_resolver; }
    void setResolver(const TypeResolver *resolver) { m_resolver = resolver; }

private:
    bool need(int bytes, const char *what);
    quint32 takeUInt32();

    QByteArray m_data;
    int m_offset = 0;
    Pass m_pass;
    const TypeResolver *m_resolver;
    QString m_error;
};

} // namespace Pravik
