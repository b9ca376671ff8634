#pragma once

#include "video/videoexport.h"

#include "shared/functioncallresult.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace Pravik {

// The controls of a byte stream that travel against its data, and its one terminal event.
class PRAVIK_VIDEO_EXPORT BinaryStreamControl : public QObject
{
    Q_OBJECT
public:
    explicit BinaryStreamControl(QObject *parent = nullptr);
    ~BinaryStreamControl() override;

public slots:
    virtual Pravik::FunctionCallResult<void> configure(const QVariantMap &options) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;

signals:
    // Emitted once; code is a BinaryStream::TerminationCode, 0 for success.
    void closed(uint code, const QString &message);
};

} // namespace Pravik
