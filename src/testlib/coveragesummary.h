#pragma once

#include "shared/coverageelement.h"
#include "shared/functioncallresult.h"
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
        // False when every report that has it says it was never on the screen.
        bool shown = false;

        bool hasEvents() const { return !events.isEmpty(); }
        bool exercised() const;
    };

    // Elements that have events, those used at least once and those never on the screen;
    // registered events, and those used at least once.
    struct Counts
    {
        int elements = 0;
        int exercisedElements = 0;
        int neverShownElements = 0;
        int events = 0;
        int exercisedEvents = 0;

        // Shown, and still not used.
        int unusedShownElements() const { return elements - exercisedElements - neverShownElements; }
        void add(const Counts &other);
    };

    struct Window : Counts
    {
        // The application's name as its reports give it; empty when they do not.
        QString application;
        QString key;
        std::unique_ptr<Element> root;
    };

    // One coverage report (coverage_N.xml) as its file holds it.
    struct Report
    {
        QString path;
        QString application;
        std::vector<CoverageElement> roots;
    };

    CoverageSummary() = default;
    CoverageSummary(CoverageSummary &&) = default;
    CoverageSummary &operator=(CoverageSummary &&) = default;

    static CoverageSummary fromRun(const TestRunRecord &run);
    // The coverage reports attached to testCase, in order.
    static QStringList reportsOf(const TestCaseRecord &testCase);
    // The report at path, attached to testCase; failed with the text the summary shows as a
    // problem when it cannot be read.
    static FunctionCallResult<Report> readReport(const QString &path, const QString &testCase);
    // One coverage report (coverage_N.xml) of testCase; false with error when it cannot be read.
    bool addReport(const QString &path, const QString &testCase, QString *error);
    // Merges report, one of testCase: the summary changes as if addReport() had read it.
    void addReport(const Report &report, const QString &testCase);
    // A report that could not be read, with the reason.
    void addProblem(const QString &problem) { m_problems << problem; }
    // Fills the counts of every window.
    void finish();
    // A summary of its own with everything this one has merged.
    CoverageSummary copy() const;

    const std::vector<Window> &windows() const { return m_windows; }
    // The applications in the order their first windows came, each with its windows' counts.
    std::vector<std::pair<QString, Counts>> applications() const;
    Counts total() const;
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
