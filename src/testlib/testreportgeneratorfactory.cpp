/*
 * Turns report entries of the form "name" or "name,target" into report generators. Each name is
 * looked up in a table of canonical names and aliases, and its target is resolved against that
 * format's default file name. Two entries that would write the same file are rejected. On any
 * failure the generators already built are destroyed with the vector that holds them, and nothing
 * is returned. One generator is returned as it is; several are wrapped in a MultiReportGenerator.
 */
#include "testlib/testreportgeneratorfactory.h"

#include "testlib/coveragereportgenerator.h"
#include "testlib/htmlreportgenerator.h"
#include "testlib/jsonreportgenerator.h"
#include "testlib/junitreportgenerator.h"
#include "testlib/multireportgenerator.h"
#include "testlib/nullreportgenerator.h"
#include "testlib/stdoutreportgenerator.h"
#include "testlib/xml2reportgenerator.h"
#include "testlib/xml3reportgenerator.h"

#include <QHash>

#include <iterator>
#include <memory>
#include <vector>

namespace Pravik {

namespace {

// Unsupported marks names that are recognised but refused with their own message, instead of being
// reported as unknown.
enum class Format { Xml2, Xml3, JUnit, Json, Html, Coverage, CoverageJson, Stdout, Null, Unsupported };

struct FormatName
{
    const char *name;
    Format format;
    // Empty only for formats that never resolve a target (null, and the unsupported ones).
    const char *defaultFileName; // inside a directory target
};

// Canonical names come first and aliases after, each alias mapping to the same Format and default
// file. knownNames() lists them in this order.
const FormatName s_formats[] = {
    {"xml2.2", Format::Xml2, "results.xml"},
    {"xml3.5", Format::Xml3, "results.xml"},
    {"junit", Format::JUnit, "junit.xml"},
    {"json1.2", Format::Json, "results.json"},
    {"html", Format::Html, "results.html"},
    {"coverage", Format::Coverage, "coverage.html"},
    {"coveragejson", Format::CoverageJson, "coverage.json"},
    {"stdout", Format::Stdout, "results.txt"},
    {"null", Format::Null, ""},
    {"xml", Format::Xml2, "results.xml"},
    {"xml2", Format::Xml2, "results.xml"},
    {"xml2.1", Format::Xml2, "results.xml"},
    {"xml3", Format::Xml3, "results.xml"},
    {"xml3.0", Format::Xml3, "results.xml"},
    {"xml3.1", Format::Xml3, "results.xml"},
    {"xml3.2", Format::Xml3, "results.xml"},
    {"xml3.3", Format::Xml3, "results.xml"},
    {"xml3.4", Format::Xml3, "results.xml"},
    {"xmljunit", Format::JUnit, "junit.xml"},
    {"json", Format::Json, "results.json"},
    {"json1", Format::Json, "results.json"},
    {"json1.1", Format::Json, "results.json"},
    {"xls", Format::Unsupported, ""},
    {"resultbay", Format::Unsupported, ""},
};

// Exact match against a name that create() has already trimmed and lowercased. Returns a pointer
// into the static table, or null for an unknown name.
const FormatName *findFormat(const QString &name)
{
    for (const FormatName &format : s_formats) {
        if (name == QLatin1String(format.name))
            return &format;
    }
    return nullptr;
}

using Result = FunctionCallResult<TestReportGenerator *>;

// Puts the same text into *error (when given) and into the failed result, whose value is null.
Result fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return Result::failure(text, nullptr);
}

// create() has already rejected Unsupported, so every format that reaches here gets a generator.
// JUnit also receives the entry name and Json the test type. Null takes no target.
std::unique_ptr<TestReportGenerator> make(Format format, const QString &name, const ReportTarget &target,
                                          TestType testType)
{
    switch (format) {
    case Format::Xml2: return std::make_unique<Xml2ReportGenerator>(target);
    case Format::Xml3: return std::make_unique<Xml3ReportGenerator>(target);
    case Format::JUnit: return std::make_unique<JUnitReportGenerator>(name, target);
    case Format::Json: return std::make_unique<JsonReportGenerator>(target, testType);
    case Format::Html: return std::make_unique<HtmlReportGenerator>(target);
    case Format::Coverage:
        return std::make_unique<CoverageReportGenerator>(CoverageReportGenerator::Format::Html, target);
    case Format::CoverageJson:
        return std::make_unique<CoverageReportGenerator>(CoverageReportGenerator::Format::Json, target);
    case Format::Stdout: return std::make_unique<StdoutReportGenerator>(target);
    case Format::Null: return std::make_unique<NullReportGenerator>();
    case Format::Unsupported: break;
    }
    return nullptr;
}

} // namespace

// Unsupported names are left out, because an entry using one always fails.
QStringList TestReportGeneratorFactory::knownNames()
{
    QStringList names;
    for (const FormatName &format : s_formats) {
        if (format.format != Format::Unsupported)
            names << QLatin1String(format.name);
    }
    return names;
}

FunctionCallResult<TestReportGenerator *> TestReportGeneratorFactory::create(const QStringList &entries,
                                                                             QString *error, TestType testType)
{
    // With no entries, a single "xml2.2" entry with an empty target is used.
    const QStringList list = entries.isEmpty() ? QStringList{QStringLiteral("xml2.2")} : entries;
    std::vector<std::unique_ptr<TestReportGenerator>> generators;
    // Only file targets are recorded here; directories, "-" and devices may be shared.
    QHash<QString, QString> fileOwners; // report file -> the entry writing it

    for (const QString &entry : list) {
        // Only the first comma splits the entry, so the target may contain commas. Without a
        // comma, indexOf gives -1 and left(-1) keeps the whole entry: " JUnit " becomes name
        // "junit" with an empty target, and "junit,out/a.xml" gives target "out/a.xml".
        const int comma = entry.indexOf(QLatin1Char(','));
        const QString name = entry.left(comma).trimmed().toLower();
        const QString target = comma < 0 ? QString() : entry.mid(comma + 1);
        // For example ",out.xml" or an entry made only of blanks.
        if (name.isEmpty())
            return fail(error, QStringLiteral("Empty report generator name in \"%1\". Known report generators: %2.")
                                   .arg(entry, knownNames().join(QLatin1String(", "))));
        const FormatName *format = findFormat(name);
        if (!format)
            return fail(error, QStringLiteral("Unknown report generator \"%1\". Known report generators: %2.")
                                   .arg(name, knownNames().join(QLatin1String(", "))));
        if (format->format == Format::Unsupported)
            return fail(error, QStringLiteral("The report generator \"%1\" is not supported by this version of "
                                              "Pravik. Use html, junit, json or xml3.5 instead.")
                                   .arg(name));

        ReportTarget resolved;
        // null keeps a default-constructed target and claims no file.
        if (format->format != Format::Null) {
            FunctionCallResult<ReportTarget> where =
                ReportTarget::resolve(target, QLatin1String(format->defaultFileName));
            if (where.failed())
                return fail(error, QStringLiteral("Report generator \"%1\": %2").arg(name, where.errorText()));
            resolved = where.value();
            if (resolved.kind() == ReportTarget::Kind::File) {
                const QString owner = fileOwners.value(resolved.path());
                // An owner is never an empty string, because each recorded entry has a non-empty
                // name.
                if (!owner.isEmpty())
                    return fail(error, QStringLiteral("The report generators \"%1\" and \"%2\" would both write %3.")
                                           .arg(owner, entry, resolved.path()));
                fileOwners.insert(resolved.path(), entry);
            }
        }
        // Always non-null here, since Unsupported returned earlier.
        generators.push_back(make(format->format, name, resolved, testType));
    }

    if (error)
        error->clear();
    // The list is never empty and every entry either returns a failure or adds a generator, so
    // there is at least one here. release() hands ownership to the caller.
    if (generators.size() == 1)
        return Result(generators.front().release());
    // Reached only with two or more generators.
    return Result(new MultiReportGenerator(std::move(generators)));
}

} // namespace Pravik
