#pragma once

#include "shared/uiabstraction/elementgeometry.h"
#include "shared/uiabstraction/standardtype.h"
#include "shared/uiabstraction/uiabstractionexport.h"
#include "shared/uiabstraction/uievent.h"

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

namespace Pravik::UIAbstraction {

class UIElement;

// Bounds on what one record may make the reader allocate. Records come from an AUT, which may
// be broken or hostile; nothing in a payload is trusted beyond these.
struct PRAVIK_UIABSTRACTION_EXPORT RecordLimits
{
    // Elements one element record may create, its nested elements included.
    int maxElements = 200000;
    // Pixels of one image (width times height), checked before the image is decoded.
    qint64 maxImagePixels = qint64(4096) * 4096;
    // Nesting of elements inside one element record; deeper records would only serve to
    // exhaust the reader's stack.
    int maxDepth = 256;
};

// Reads one coverage record payload, value by value. Every read answers false once the payload
// is exhausted or malformed; error() then says why. Counts of lists and hashes are checked
// against the bytes left before anything is allocated for them.
class PRAVIK_UIABSTRACTION_EXPORT RecordReader
{
public:
    explicit RecordReader(const QByteArray &payload, const RecordLimits &limits = RecordLimits());

    bool read(QString *value);
    bool read(bool *value);
    bool read(qint32 *value);
    bool read(UIEvent *value);
    bool read(StandardType *value);
    bool read(ElementGeometry *value);
    bool read(QStringList *value);
    bool read(QHash<QString, QString> *value);
    bool read(QImage *value);
    // One serialised element and its subtree; null when the data is malformed or over a limit.
    std::unique_ptr<UIElement> readElement();

    // True once every byte of the payload was read.
    bool atEnd() const;
    QString error() const { return m_error; }

private:
    bool ok();
    bool fail(const QString &reason);
    // The count of a list or hash: false when the bytes left cannot hold that many entries.
    bool readCount(quint32 *count, int minimumEntrySize);
    std::unique_ptr<UIElement> readElement(int depth);

    QByteArray m_payload;
    QDataStream m_stream;
    RecordLimits m_limits;
    int m_elementsRead = 0;
    QString m_error;
};

} // namespace Pravik::UIAbstraction
