/*
 * Checks ObjectMap, which maps symbolic names beginning with a colon to real names. It covers
 * loading the text format from files and strings, saving sorted canonical text, and the errors for
 * bad lines, bad files and entries the format cannot hold. Multi-property real names are stored in
 * canonical form, while other real names are kept as written. A failed load leaves the map as it
 * was and names the line, prefixed with the path when read from a file. The last tests resolve
 * symbolic names used as property values into full nested names and check that cycles, unknown
 * names and runaway growth are reported.
 */
#include "objectmodel/objectmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "qtprinters.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// ASSERT_TRUE in a void helper ends only this helper on failure, and the test records the failure
// and goes on. The file is flushed and closed when it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ObjectMap, LoadsTheFileFormatWithCommentsAndLegacyLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("objects.map"));
    // Mixes CRLF and LF line endings, a blank line, an indented comment, blanks around '=' or
    // none, a tab-separated legacy line and non-ASCII text.
    writeFile(path, "\xef\xbb\xbf# the main window\r\n"
                    ":Main_QMainWindow = {windowTitle='Main' type='QMainWindow'}\r\n"
                    "\r\n"
                    "   # indented comment\n"
                    ":OK_QPushButton={type='QPushButton' text='OK' window=':Main_QMainWindow'}\n"
                    ":Legacy\tMainWindow.okButton\n"
                    ":Größe = {text='Größe'}\n");
    ObjectMap map;
    QString error;
    ASSERT_TRUE(map.loadFromFile(path, &error)) << qPrintable(error);
    // Comments and blank lines make no entries: four of the seven lines count.
    EXPECT_EQ(map.size(), 4);
    // The stored real name is canonical, with type first and the rest alphabetical.
    EXPECT_EQ(map.realName(QStringLiteral(":Main_QMainWindow")), QStringLiteral("{type='QMainWindow' windowTitle='Main'}"));
    // A real name that is not a multi-property name is kept verbatim.
    EXPECT_EQ(map.realName(QStringLiteral(":Legacy")), QStringLiteral("MainWindow.okButton"));
    EXPECT_EQ(map.realName(QStringLiteral(":Größe")), QStringLiteral("{text='Größe'}"));
    EXPECT_EQ(map.realName(QStringLiteral(":Missing")), QString());
    // Real names are found in any property order.
    EXPECT_EQ(map.symbolicName(QStringLiteral("{text='OK' window=':Main_QMainWindow' type='QPushButton'}")),
              QStringLiteral(":OK_QPushButton"));
    EXPECT_EQ(map.symbolicName(QStringLiteral("{type='Nothing'}")), QString());
    // Names come back sorted: ':Größe' precedes ':Legacy' because 'G' sorts before 'L'.
    EXPECT_EQ(map.symbolicNames(),
              (QStringList{QStringLiteral(":Größe"), QStringLiteral(":Legacy"), QStringLiteral(":Main_QMainWindow"),
                           QStringLiteral(":OK_QPushButton")}));
}

TEST(ObjectMap, LegacyTextLoadsLastAndWins)
{
    ObjectMap map;
    ASSERT_TRUE(map.loadFromString(QStringLiteral(":A = {type='A'}\n:B = {type='B'}\n")));
    // A later load adds its entries to the map, and a name loaded again takes the new real name.
    // Within one load, a repeated name is an error instead, as the Duplicate row below shows.
    ASSERT_TRUE(map.loadFromString(QStringLiteral(":B\t{type='Scripted'}\n:C\t{type='C'}")));
    EXPECT_EQ(map.realName(QStringLiteral(":A")), QStringLiteral("{type='A'}"));
    EXPECT_EQ(map.realName(QStringLiteral(":B")), QStringLiteral("{type='Scripted'}"));
    EXPECT_EQ(map.realName(QStringLiteral(":C")), QStringLiteral("{type='C'}"));
}

TEST(ObjectMap, SavesSortedCanonicalTextThatLoadsBackTheSame)
{
    ObjectMap map;
    ASSERT_TRUE(map.add(QStringLiteral(":Zeta"), QStringLiteral("{text='z' type='QLabel'}")));
    ASSERT_TRUE(map.add(QStringLiteral(":Alpha"), QStringLiteral("Main.alpha")));
    ASSERT_TRUE(map.add(QStringLiteral(":Tab"), QStringLiteral("{text='a\\tb'}")));
    // The saved text starts with a header comment, is sorted by symbolic name, uses ' = ' as the
    // separator and writes real names in canonical form, keeping escapes such as \t as written.
    EXPECT_EQ(map.toString(), QStringLiteral("# Pravik object map: one entry a line, \"symbolic name = real name\"\n"
                                             ":Alpha = Main.alpha\n"
                                             ":Tab = {text='a\\tb'}\n"
                                             ":Zeta = {type='QLabel' text='z'}\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("objects.map"));
    // The old contents must be replaced entirely, which the round trip below checks.
    writeFile(path, "old contents that must go\n");
    QString error;
    ASSERT_TRUE(map.saveToFile(path, &error)) << qPrintable(error);
    ObjectMap loaded;
    ASSERT_TRUE(loaded.loadFromFile(path, &error)) << qPrintable(error);
    EXPECT_EQ(loaded.toString(), map.toString());

    // remove reports whether the entry was there, so a second removal returns false.
    ASSERT_TRUE(map.remove(QStringLiteral(":Zeta")));
    EXPECT_FALSE(map.remove(QStringLiteral(":Zeta")));
    EXPECT_FALSE(map.contains(QStringLiteral(":Zeta")));
}

TEST(ObjectMap, AFailedSaveLeavesTheOldFileAndSaysWhy)
{
    ObjectMap map;
    ASSERT_TRUE(map.add(QStringLiteral(":A"), QStringLiteral("{type='A'}")));
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/dir/objects.map"));
    QString error;
    // The directory does not exist, so the save fails. The message starts with the path, and the
    // text after the colon comes from the system.
    EXPECT_FALSE(map.saveToFile(missing, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write object map ") + missing + QStringLiteral(": "))) << qPrintable(error);
    EXPECT_EQ(map.errorString(), error);

    // A device is written in place, never renamed over.
    EXPECT_FALSE(map.saveToFile(QStringLiteral("/dev/full"), &error));
    EXPECT_EQ(error, QStringLiteral("Cannot write object map /dev/full: No space left on device"));
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/full")).exists() && !QFileInfo(QStringLiteral("/dev/full")).isFile());
}

// One row of the load-error table: label becomes the test name, text is loaded, and error is the
// expected message.
struct LoadErrorCase
{
    const char *label;
    const char *text;
    const char *error;
};

class ObjectMapLoadErrors : public ::testing::TestWithParam<LoadErrorCase>
{
};

TEST_P(ObjectMapLoadErrors, NameTheLineAndLeaveTheMapAsItWas)
{
    ObjectMap map;
    // This entry must survive every failed load.
    ASSERT_TRUE(map.add(QStringLiteral(":Kept"), QStringLiteral("{type='Kept'}")));
    QString error;
    EXPECT_FALSE(map.loadFromString(QString::fromUtf8(GetParam().text), &error));
    EXPECT_EQ(error, QString::fromUtf8(GetParam().error));
    EXPECT_EQ(map.errorString(), error);
    EXPECT_EQ(map.symbolicNames(), QStringList{QStringLiteral(":Kept")});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObjectMapLoadErrors,
    ::testing::Values(
        LoadErrorCase{"NoSeparator", ":A = {type='A'}\n\n:B {type='B'}\n",
                      "line 3: Symbolic name ':B {type' must not contain '=', braces, quotes, tabs or line breaks"},
        LoadErrorCase{"NoSeparatorAtAll", ":A = {type='A'}\n:B\n", "line 2: Expected \"symbolic name = real name\", found ':B'"},
        LoadErrorCase{"NoColon", "Main = {type='A'}", "line 1: Symbolic name 'Main' must be ':' followed by a name"},
        LoadErrorCase{"EmptyRealName", ":A = ", "line 1: Empty real name"},
        LoadErrorCase{"BadRealName", "# c\n:A = {type='A'", "line 2: Invalid real name {type='A': Missing '}' to close the '{' at column 1"},
        LoadErrorCase{"Duplicate", ":A = {type='A'}\n:B = x\n:A\t{type='C'}", "line 3: Symbolic name :A appears twice (first on line 1)"}),
    [](const ::testing::TestParamInfo<LoadErrorCase> &param) { return std::string(param.param.label); });

TEST(ObjectMap, FileErrorsNameTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("objects.map"));
    // The first line is valid, yet the map stays empty once the second fails.
    writeFile(path, ":A = {type='A'}\n:B = {type=}\n");
    ObjectMap map;
    QString error;
    EXPECT_FALSE(map.loadFromFile(path, &error));
    // From a file, the message is the path and line number followed by the same text a string load
    // gives.
    EXPECT_EQ(error, path + QStringLiteral(":2: Invalid real name {type=}: Missing value of 'type' at column 7"));
    EXPECT_TRUE(map.isEmpty());

    EXPECT_FALSE(map.loadFromFile(dir.filePath(QStringLiteral("missing.map")), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot read object map ") + dir.filePath(QStringLiteral("missing.map"))));
}

TEST(ObjectMap, AddRefusesEntriesTheTextFormCannotHold)
{
    ObjectMap map;
    QString error;
    // '=' in a symbolic name and a line break in a real name would break the one-line text form,
    // so add refuses both and the map stays empty.
    EXPECT_FALSE(map.add(QStringLiteral(":a=b"), QStringLiteral("x"), &error));
    EXPECT_EQ(error, QStringLiteral("Symbolic name ':a=b' must not contain '=', braces, quotes, tabs or line breaks"));
    EXPECT_FALSE(map.add(QStringLiteral(":a"), QStringLiteral("line\nbreak"), &error));
    EXPECT_EQ(error, QStringLiteral("Real name must not contain line breaks"));
    EXPECT_TRUE(map.isEmpty());
}

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

TEST(ObjectMap, ResolvesSymbolicNamesInsideRealNames)
{
    ObjectMap map;
    // :OK refers to :Main inside a nested name and to :Box directly. :Loop1 and :Loop2 refer to
    // each other, :Dangling refers to a name not in the map, and :Alias is a real name that is
    // itself a symbolic name.
    ASSERT_TRUE(map.loadFromString(QStringLiteral(":Main = {type='QMainWindow' windowTitle='Main'}\n"
                                                  ":Box = {type='QGroupBox' window=':Main'}\n"
                                                  ":OK = {type='QPushButton' container={type='QFrame' window=':Main'} parent=':Box'}\n"
                                                  ":Loop1 = {type='A' buddy=':Loop2'}\n"
                                                  ":Loop2 = {type='B' buddy=':Loop1'}\n"
                                                  ":Dangling = {type='C' window=':Nowhere'}\n"
                                                  ":Plain = Main.ok\n"
                                                  ":Alias = :Box\n"
                                                  ":SelfAlias = :SelfAlias\n")));
    const FunctionCallResult<ObjectName> ok = map.resolve(QStringLiteral(":OK"));
    ASSERT_TRUE(ok.succeeded()) << qPrintable(ok.errorText());
    // Every symbolic name is replaced by the name it stands for, at any depth, and the result is
    // canonical.
    EXPECT_EQ(ok.value().toString(),
              QStringLiteral("{type='QPushButton' container={type='QFrame' window={type='QMainWindow' windowTitle='Main'}} "
                             "parent={type='QGroupBox' window={type='QMainWindow' windowTitle='Main'}}}"));
    EXPECT_EQ(map.resolve(QStringLiteral(":Alias")).value(), map.resolve(QStringLiteral(":Box")).value());
    // A real name resolves the same way.
    EXPECT_EQ(map.resolve(QStringLiteral("{type='QLabel' window=':Main'}")).value().toString(),
              QStringLiteral("{type='QLabel' window={type='QMainWindow' windowTitle='Main'}}"));

    // Each property level a failure passes through adds its prefix. The cycle found while
    // resolving :Loop2 inside :Loop1 therefore carries the buddy prefix twice. A legacy real name
    // like Main.ok cannot be resolved.
    const struct
    {
        const char *name;
        const char *error;
    } failures[] = {
        {":Loop1", "Property 'buddy': Property 'buddy': Symbolic name :Loop1 refers to itself through :Loop1 -> :Loop2"},
        {":Dangling", "Property 'window': Unknown symbolic name :Nowhere"},
        {":Missing", "Unknown symbolic name :Missing"},
        {":SelfAlias", "Symbolic name :SelfAlias refers to itself through :SelfAlias"},
        {":Plain", "Symbolic name :Plain stands for 'Main.ok', which is no multi-property name"},
    };
    for (const auto &failure : failures) {
        const FunctionCallResult<ObjectName> resolved = map.resolve(QString::fromUtf8(failure.name));
        EXPECT_TRUE(resolved.failed()) << failure.name;
        EXPECT_EQ(resolved.errorText(), QString::fromUtf8(failure.error));
    }
}

TEST(ObjectMap, ResolvingNamesThatReferToOthersManyTimesOverStops)
{
    // Each level refers to the next twice: the full result would have 2^31 parts.
    QString text = QStringLiteral(":N31 = {type='Leaf'}\n");
    // Lines :N0 to :N30 are written, and :N31 is the only leaf. The copies double with each level,
    // so the 10000-property limit is passed long before level 31 and resolution stops instead of
    // building the result.
    for (int level = 0; level < 31; ++level)
        text += QStringLiteral(":N%1 = {a=':N%2' b=':N%2'}\n").arg(level).arg(level + 1);
    ObjectMap map;
    ASSERT_TRUE(map.loadFromString(text));
    const FunctionCallResult<ObjectName> resolved = map.resolve(QStringLiteral(":N0"));
    ASSERT_TRUE(resolved.failed());
    EXPECT_TRUE(resolved.errorText().endsWith(QStringLiteral("The name resolves to more than 10000 properties")))
        << qPrintable(resolved.errorText());

    // A chain deeper than a name can nest.
    QString deep = QStringLiteral(":D40 = {type='Leaf'}\n");
    // Each :Dn has parent ':Dn+1' and :D40 is the leaf, so resolving :D0 would nest 41 names deep.
    for (int level = 0; level < 40; ++level)
        deep += QStringLiteral(":D%1 = {parent=':D%2'}\n").arg(level).arg(level + 1);
    ObjectMap deepMap;
    ASSERT_TRUE(deepMap.loadFromString(deep));
    EXPECT_TRUE(deepMap.resolve(QStringLiteral(":D0")).errorText().endsWith(
        QStringLiteral(":D32 resolves to a name that nests deeper than 32 levels")))
        << qPrintable(deepMap.resolve(QStringLiteral(":D0")).errorText());
    // From :D10 the chain is 30 links long, short enough to resolve.
    EXPECT_TRUE(deepMap.resolve(QStringLiteral(":D10")).succeeded());
}

} // namespace
} // namespace Pravik
