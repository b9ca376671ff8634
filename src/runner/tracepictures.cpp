/*
 * Rebuilds trace pictures that applications send as changes against their previous picture, and
 * writes the claimed ones as PNG files. TracePictures keeps one chain per application id. start
 * resets a chain, receive appends the pictures numbered from its first one, and once the memory
 * budget is exceeded the pixels are moved to a temporary spill file. claim records the path a
 * picture number is to be written to. writeClaimed replays each chain through applyTracePicture,
 * encodes the claimed pictures on at most two background tasks at once, reports claims that never
 * arrived, and then clears all state.
 */
#include "runner/tracepictures.h"

#include "shared/filereplacement.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <cstring>
#include <deque>
#include <future>
#include <utility>

namespace Pravik {

namespace {

// Whole or not at all: a full disk leaves no cut-off picture behind. Fast compression: a
// trace has many pictures.
QString savePng(const QImage &image, const QString &path)
{
    // The PNG is built completely in memory and handed to FileReplacement in one piece.
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (image.save(&buffer, "PNG", 80) && FileReplacement::replace(path, content, &reason))
        return QString();
    // An empty string means success; a failure that came without a reason reports only the path.
    return reason.isEmpty() ? path : path + QStringLiteral(": ") + reason;
}

} // namespace

// A picture whose changed rectangle covers its whole size replaces the image. Any other picture
// patches its rectangle in place, which needs an existing image of exactly that size. Each pixel
// takes 4 bytes, given either as raw rows or as runs over the current contents.
bool applyTracePicture(QImage *image, const TraceMessages::Picture &picture, const QByteArray &codedPixels,
                       QString *error)
{
    const QRect whole(QPoint(), picture.size);
    // Example: a 100x50 picture that changes (0,0,10,10) fails here when the image is null or of
    // another size.
    if (picture.changed != whole && (image->isNull() || image->size() != picture.size)) {
        *error = QStringLiteral("picture %1 changes a picture that is missing").arg(picture.number);
        return false;
    }
    // An empty change passes the size check above and then leaves the image untouched.
    if (picture.changed.isEmpty())
        return true;
    // A whole picture allocates a new image only when the size or format differ; otherwise the old
    // one is overwritten in place.
    if (picture.changed == whole && (image->size() != picture.size || image->format() != QImage::Format_RGB32)) {
        *image = QImage(picture.size, QImage::Format_RGB32);
        // What runs keep of a picture that was not there.
        image->fill(Qt::black);
    }
    // Also catches an image that could not be allocated above.
    if (image->isNull()) {
        *error = QStringLiteral("no memory for a picture of %1x%2").arg(picture.size.width()).arg(picture.size.height());
        return false;
    }
    const QRect &changed = picture.changed;
    // 4 bytes per RGB32 pixel: a rectangle 10 pixels wide has 40-byte rows.
    const qsizetype rowBytes = qsizetype(changed.width()) * 4;
    // The rows as they are, or as runs over what the picture has there (never of the same size).
    QByteArray rows;
    // The size alone decides the encoding: a 10x10 rectangle sent raw is exactly 400 bytes, and
    // any other size is treated as runs.
    if (codedPixels.size() == rowBytes * changed.height()) {
        rows = codedPixels;
    } else {
        // The current pixels under the rectangle are copied out first, so the runs are decoded on
        // top of them.
        rows = QByteArray(rowBytes * changed.height(), Qt::Uninitialized);
        for (int y = 0; y < changed.height(); ++y)
            std::memcpy(rows.data() + y * rowBytes, image->constScanLine(changed.y() + y) + qsizetype(changed.x()) * 4,
                        size_t(rowBytes));
        if (!TraceMessages::decodeRuns(codedPixels, reinterpret_cast<quint32 *>(rows.data()),
                                       qsizetype(changed.width()) * changed.height())) {
            *error = QStringLiteral("picture %1 has %2 bytes of pixels that are not runs of %3x%4")
                         .arg(picture.number)
                         .arg(codedPixels.size())
                         .arg(changed.width())
                         .arg(changed.height());
            return false;
        }
    }
    // Writes the rows back at the rectangle's offset in each scan line.
    for (int y = 0; y < changed.height(); ++y)
        std::memcpy(image->scanLine(changed.y() + y) + qsizetype(changed.x()) * 4, rows.constData() + y * rowBytes,
                    size_t(rowBytes));
    return true;
}

TracePictures::TracePictures(qint64 memoryBudget)
    : m_budget(memoryBudget)
{
}

TracePictures::~TracePictures() = default;

void TracePictures::start(int appid, uint first)
{
    // operator[] creates the chain when it is missing. Records still held in memory give their
    // bytes back to the budget, while spilled bytes stay in the spill file.
    Chain &chain = m_chains[appid];
    for (const Record &record : chain.records) {
        if (record.spillOffset < 0)
            m_inMemory -= record.picture.pixels.size();
    }
    chain = Chain();
    chain.first = first;
}

void TracePictures::receive(int appid, const TraceMessages::Picture &picture)
{
    const auto found = m_chains.find(appid);
    // Pictures for an application that was never started, or numbered below the chain's first, are
    // dropped.
    if (found == m_chains.end() || picture.number < found->second.first)
        return;
    Record record;
    record.picture = picture;
    // Spilling is only tried when over budget. If it fails, the pixels stay in memory and are
    // counted anyway, so the count can go above the budget.
    if (m_inMemory + picture.pixels.size() > m_budget && spill(&record))
        record.picture.pixels.clear();
    else
        m_inMemory += picture.pixels.size();
    found->second.records.push_back(std::move(record));
}

bool TracePictures::spill(Record *record)
{
    // The spill file is created on the first spill and dropped by clear.
    if (!m_spillFile) {
        auto file = std::make_unique<QTemporaryFile>();
        if (!file->open())
            return false;
        m_spillFile = std::move(file);
    }
    // Each spill is appended, so a record's bytes start at the file's previous size.
    const qint64 offset = m_spillFile->size();
    if (!m_spillFile->seek(offset) || m_spillFile->write(record->picture.pixels) != record->picture.pixels.size())
        return false;
    record->spillOffset = offset;
    record->spillSize = int(record->picture.pixels.size());
    m_spilled += record->spillSize;
    return true;
}

QByteArray TracePictures::pixelsOf(const Record &record, QString *error)
{
    // A negative offset marks pixels that are still held in memory.
    if (record.spillOffset < 0)
        return record.picture.pixels;
    QByteArray pixels;
    if (m_spillFile && m_spillFile->seek(record.spillOffset))
        pixels = m_spillFile->read(record.spillSize);
    // On a short read the error is set, and the partial bytes are returned as well.
    if (pixels.size() != record.spillSize)
        *error = QStringLiteral("picture %1 could not be read back from %2: %3")
                     .arg(record.picture.number)
                     .arg(m_spillFile ? m_spillFile->fileName() : QString(),
                          m_spillFile ? m_spillFile->errorString() : QString());
    return pixels;
}

void TracePictures::claim(int appid, uint number, const QString &path, const QString &action)
{
    // A second claim for the same number replaces the first one.
    m_chains[appid].claims[number] = Claim{path, action};
}

bool TracePictures::waitsFor(int appid) const
{
    const auto found = m_chains.find(appid);
    if (found == m_chains.end() || found->second.claims.empty())
        return false;
    // The highest claimed number: with claims 3 and 7 and the last picture received numbered 5,
    // the application is still awaited.
    const uint lastClaimed = found->second.claims.rbegin()->first;
    const std::vector<Record> &records = found->second.records;
    return records.empty() || records.back().picture.number < lastClaimed;
}

std::vector<int> TracePictures::waitingApplications() const
{
    std::vector<int> waiting;
    for (const auto &entry : m_chains) {
        if (waitsFor(entry.first))
            waiting.push_back(entry.first);
    }
    return waiting;
}

std::vector<TracePictures::Written> TracePictures::writeClaimed()
{
    std::vector<Written> written;
    // Encoding takes longer than rebuilding: two at a time beside the rebuilding.
    std::deque<std::pair<size_t, std::future<QString>>> encoding;
    // Results are stored by index, because pushing to written may move its elements.
    const auto finishOne = [&written, &encoding] {
        written[encoding.front().first].error = encoding.front().second.get();
        encoding.pop_front();
    };
    for (auto &entry : m_chains) {
        Chain &chain = entry.second;
        QImage image;
        QString broken;
        for (const Record &record : chain.records) {
            const auto claimed = chain.claims.find(record.picture.number);
            // A picture that cannot be rebuilt spoils those after it, until a whole one.
            QString error;
            // A partial picture after a failed one is not applied and inherits the error; a whole
            // picture does not need the previous image, so it starts over.
            if (!broken.isEmpty() && record.picture.changed != QRect(QPoint(), record.picture.size)) {
                error = broken;
            } else {
                const QByteArray pixels = pixelsOf(record, &error);
                // A failed apply resets the image, so the next partial picture also finds it
                // missing.
                if (error.isEmpty() && !applyTracePicture(&image, record.picture, pixels, &error))
                    image = QImage();
            }
            // Carries this picture's error to the next one; it is empty after a success.
            broken = error;
            if (claimed == chain.claims.end())
                continue;
            written.push_back(Written{entry.first, claimed->second.path, claimed->second.action, error, false});
            // Afterwards only the claims that no received picture matched remain, and they are
            // reported after the loop.
            chain.claims.erase(claimed);
            if (!error.isEmpty())
                continue;
            // At most two encodings run at once; the oldest one is waited for first.
            if (encoding.size() >= 2)
                finishOne();
            // A copy of its own: the next picture changes the rebuilt one in place.
            encoding.emplace_back(written.size() - 1,
                                  std::async(std::launch::async, [copy = image.copy(), path = written.back().path] {
                                      // The error text from savePng ends up in the claim's Written
                                      // entry.
                                      return savePng(copy, path);
                                  }));
        }
        // These claims had no received picture with their number.
        for (const auto &missing : chain.claims)
            written.push_back(Written{entry.first, missing.second.path, missing.second.action,
                                      QStringLiteral("the application sent no picture after it"), true});
    }
    // Waits for every encoding so each Written entry holds its final error before returning.
    while (!encoding.empty())
        finishOne();
    // Chains, claims and the spill file are all dropped after writing.
    clear();
    return written;
}

void TracePictures::clear()
{
    m_chains.clear();
    m_spillFile.reset();
    m_inMemory = 0;
    m_spilled = 0;
}

} // namespace Pravik
