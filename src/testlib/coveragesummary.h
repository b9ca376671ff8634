#pragma once

#include "testlib/testlibexport.h"
#include "testlib/testrecord.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Pravik {

// The GUI coverage of a whole run: the coverage reports attached to its test cases ("GUI
// Coverage Result"), merged per window. An element is the same element in every report
// when its real name (its id when it has none) and its window's are the same; its usages
// add up over the test cases.
class PRAVIK_TESTLIB_EXPORT CoverageSummary
{
public:
    struct Element
    {
        QString key;
        QString className;
        QString standardType;
        QString text;
        // Base64 PNG; empty when no report had a picture.
        QByteArray image;
        // Usage per registered event, summed over the test cases.
        QMap<QString, int> events;
        QStringList testCases;
        std::vector<std::unique_ptr<Element>> children;

        bool hasEvents() const { return !events.isEmpty(); }
        bool exercised() const;
    };

    struct Window
    {
        QString key;
        std::unique_ptr<Element> root;
        // Over the window's subtree: elements that have events, and those used at least once;
        // registered events, and those used at least once.
        int elements = 0;
        int exercisedElements = 0;
        int events = 0;
        int exercisedEvents = 0;
    };

    static CoverageSummary fromRun(const TestRunRecord &run);
    // One coverage report (coverage_N.xml) of testCase; false with error when it cannot be read.
    bool addReport(const QString &path, const QString &testCase, QString *error);
    // Fills the counts of every window.
    void finish();

    const std::vector<Window> &windows() const { return m_windows; }
    const QStringList &reports() const { return m_reports; }
    // Reports that could not be read, each with the reason.
    const QStringList &problems() const { return m_problems; }

    // Percentages with one decimal; 100 when there is nothing to exercise.
    static double percent(int part, int whole);

    QByteArray toJson() const;
    QByteArray toHtml() const;

private:
    std::vector<Window> m_windows;
    QStringList m_reports;
    QStringList m_problems;
};

} // namespace Pravik
