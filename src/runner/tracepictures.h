#pragma once

#include "runner/runnerexport.h"

#include "ipc/tracemessages.h"

#include <QImage>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QTemporaryFile;

namespace Pravik {

// The trace pictures the hooks send during a test case, each held as the hook sent it (what
// changed since the previous picture of its application, as rows or runs) until the verdict says
// whether they are wanted: then the wanted ones are rebuilt in order and written as PNG
// files, and unwanted ones cost nothing more. Beyond a memory budget the pictures' bytes go
// to a temporary file, so that a test of thousands of actions loses none.
class PRAVIK_RUNNER_EXPORT TracePictures
{
public:
    static constexpr qint64 DefaultBudget = 64 * 1024 * 1024;

    explicit TracePictures(qint64 memoryBudget = DefaultBudget);
    ~TracePictures();
    TracePictures(const TracePictures &) = delete;
    TracePictures &operator=(const TracePictures &) = delete;

    // appid's hook starts its pictures afresh with number first; what it sent before is
    // dropped, and pictures numbered below first that arrive late are ignored.
    void start(int appid, uint first);
    void receive(int appid, const TraceMessages::Picture &picture);
    // The picture numbered number of appid is wanted at path, taken after action.
    void claim(int appid, uint number, const QString &path, const QString &action);
    // Claimed pictures of appid that have not arrived.
    bool waitsFor(int appid) const;
    // The applications with a claimed picture that has not arrived.
    std::vector<int> waitingApplications() const;
    // Bytes of pictures held in memory, and in the temporary file.
    qint64 heldInMemory() const { return m_inMemory; }
    qint64 spilled() const { return m_spilled; }

    struct Written
    {
        int appid = -1;
        QString path;
        QString action;
        QString error; // empty when the file was written
        bool missing = false; // the picture never arrived
    };
    // Rebuilds and writes every claimed picture; one that never arrived or cannot be rebuilt
    // or written is reported with why. Then holds nothing.
    std::vector<Written> writeClaimed();
    // Drops everything.
    void clear();

private:
    struct Record
    {
        TraceMessages::Picture picture;
        qint64 spillOffset = -1; // where its pixels are in the temporary file
        int spillSize = 0;
    };
    struct Claim
    {
        QString path;
        QString action;
    };
    struct Chain
    {
        uint first = 0;
        std::vector<Record> records;
        std::map<uint, Claim> claims;
    };

    bool spill(Record *record);
    QByteArray pixelsOf(const Record &record, QString *error);

    qint64 m_budget;
    qint64 m_inMemory = 0;
    qint64 m_spilled = 0;
    std::map<int, Chain> m_chains;
    std::unique_ptr<QTemporaryFile> m_spillFile;
};

// Applies one picture to the picture before it (null at first): false with the reason when
// it does not fit (its changed rectangle without a whole picture under it, pixels of another
// size).
PRAVIK_RUNNER_EXPORT bool applyTracePicture(QImage *image, const TraceMessages::Picture &picture,
                                            const QByteArray &codedPixels, QString *error);

} // namespace Pravik
