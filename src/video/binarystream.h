#pragma once

#include "video/videoexport.h"

#include "video/binarystreamcontrol.h"

#include <QByteArray>

namespace Pravik {

// Ordered opaque segments from one producer to one consumer, with byte-counted flow control:
// the consumer reports every byte it has consumed through bytesReceived().
class PRAVIK_VIDEO_EXPORT BinaryStream : public BinaryStreamControl
{
    Q_OBJECT
public:
    enum TerminationCode : uint {
        Finished = 0,
        ConsumerError = 1,
        ProducerError = 3,
    };

    BinaryStream(uint format, QObject *parent = nullptr);

    // A Video::ScreenRecordFormat.
    uint format() const { return m_format; }

public slots:
    virtual void sendNextSegment(const QByteArray &segment);
    virtual void bytesReceived(uint count) = 0;

signals:
    void nextSegment(const QByteArray &segment);

protected:
    void setFormat(uint format) { m_format = format; }

private:
    uint m_format;
};

} // namespace Pravik
