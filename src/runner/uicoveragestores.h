#pragma once

#include "runner/runnerexport.h"
#include "shared/uiabstraction/streamtype.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

namespace Pravik {

namespace UIAbstraction {
class ElementStore;
class RecordReader;
class UIElement;
}

// The runner's UI coverage: one element store per application id, fed by the AUTs' coverage
// records and written as one XML report per store. Several ids share a store once an
// application that attached again sent an element its earlier run had sent.
class PRAVIK_RUNNER_EXPORT UiCoverageStores
{
public:
    // What an AUT can make one store hold. A store of a real interface holds some thousands of
    // elements; these bounds are far above that and keep a hostile AUT from taking the
    // runner's memory.
    struct Caps
    {
        // Elements of one store, nested ones included.
        int maxElements = 200000;
        // Pixels of one element picture; larger pictures drop their record.
        qint64 maxImagePixels = qint64(4096) * 4096;
        // Record bytes one store takes in through records that make it grow (elements,
        // pictures, texts, types, events not seen before); later such records are dropped.
        qint64 maxBytes = qint64(256) * 1024 * 1024;
    };

    struct ExportResult
    {
        int appId = -1;
        // Absolute path of the report.
        QString filePath;
        // Empty on success.
        QString error;
    };

    UiCoverageStores() = default;
    explicit UiCoverageStores(const Caps &caps) : m_caps(caps) {}
    // Stores still held are discarded with their elements.
    ~UiCoverageStores();
    UiCoverageStores(const UiCoverageStores &) = delete;
    UiCoverageStores &operator=(const UiCoverageStores &) = delete;

    // Applies one record; a record that is malformed, names an unknown element or would break
    // a cap is dropped with a warning.
    void receive(int appId, UIAbstraction::StreamType type, const QByteArray &data);
    // The store to use for appId's records about elementId: when another application's
    // store already holds that element, appId's elements move into it and appId uses it from
    // then on.
    UIAbstraction::ElementStore *storeFor(const QString &elementId, int appId);
    UIAbstraction::ElementStore *store(int appId) const { return m_stores.value(appId); }
    QList<int> appIds() const { return m_stores.keys(); }
    bool isEmpty() const { return m_stores.isEmpty(); }
    // The name the reports of appId's store give their application.
    void setApplicationName(int appId, const QString &name) { m_applicationNames.insert(appId, name); }
    bool hasApplicationName(int appId) const { return m_applicationNames.contains(appId); }

    // Writes "coverage_<appId>.xml" into directory and discards the store; a store that
    // cannot be written stays. Null appId without a store gives an ExportResult with appId -1.
    ExportResult exportStore(int appId, const QString &directory);
    // Every store once, in ascending order of application id, each named after the first id
    // that uses it.
    QList<ExportResult> exportAll(const QString &directory);

private:
    // An ElementAdded record, read as far as the element's id; it adds a tree of elements.
    void addElement(UIAbstraction::ElementStore *store, const QString &id, int appId, const QByteArray &data);
    // Any other record about a known element; reader is past the element's id.
    void changeElement(UIAbstraction::UIElement *element, UIAbstraction::ElementStore *store, int appId,
                       UIAbstraction::StreamType type, UIAbstraction::RecordReader &reader, qint64 recordBytes);
    // False when taking bytes more record bytes would break the store's byte cap.
    bool charge(UIAbstraction::ElementStore *store, qint64 bytes, int appId);

    Caps m_caps;
    QMap<int, UIAbstraction::ElementStore *> m_stores;
    QHash<int, QString> m_applicationNames;
};

} // namespace Pravik
