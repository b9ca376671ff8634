#pragma once

class QDataStream;

namespace Pravik {

class RecordReader;

// Something that travels between processes as a data-stream record. Writing cannot fail;
// reading checks its input and leaves the reason in the reader when it fails.
class Serializable
{
public:
    virtual ~Serializable() = default;
    virtual void writeObject(QDataStream &stream) const = 0;
    virtual bool readObject(RecordReader &reader) = 0;
};

} // namespace Pravik
