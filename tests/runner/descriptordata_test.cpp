// Where descriptor files are found, in which order they go, and which wrapper names may name
// them.

#include "runner/descriptordata.h"

#include "../support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace Pravik {
namespace {

// One row of the parameterised test: the test name suffix, the raw wrapper name, and the expected
// result. An empty expected result means the name is rejected.
struct WrapperCase
{
    const char *name;
    QString wrapper;
    QString normalised;
};

class WrapperName : public ::testing::TestWithParam<WrapperCase>
{
};

TEST_P(WrapperName, IsLowerCasedOrRejected)
{
    EXPECT_EQ(DescriptorData::normalisedWrapperName(GetParam().wrapper), GetParam().normalised);
}

// Accepted names are trimmed and lower-cased and may contain letters, digits, '-' and '_'. Any
// slash, dot, inner blank, non-ASCII character, or an empty name gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Runner, WrapperName,
    ::testing::Values(WrapperCase{"MixedCase", QStringLiteral("Qt"), QStringLiteral("qt")},
                      WrapperCase{"Blanks", QStringLiteral(" Web "), QStringLiteral("web")},
                      WrapperCase{"DashAndUnderscore", QStringLiteral("Java-FX_2"), QStringLiteral("java-fx_2")},
                      WrapperCase{"ParentDirectory", QStringLiteral("../../etc/x"), QString()},
                      WrapperCase{"Slash", QStringLiteral("a/b"), QString()},
                      WrapperCase{"Dot", QStringLiteral("qt.old"), QString()},
                      WrapperCase{"InnerBlank", QStringLiteral("win dows"), QString()},
                      WrapperCase{"NotAscii", QStringLiteral("qt\u00e9"), QString()},
                      WrapperCase{"Empty", QString(), QString()}),
    [](const ::testing::TestParamInfo<WrapperCase> &param) { return std::string(param.param.name); });

// Creates any missing parent folders, then writes the contents. The ASSERT can only leave this
// helper, not the calling test.
void write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// For "Qt", the lower-cased qtwrapper_descriptors.xml of every directory comes first, in directory
// order, followed by the qtwrapper_user_descriptors.xml files. The user folder's empty user file
// is omitted, giving etc-wrapper, user-wrapper, etc-user. A wrapper with no files yields an empty
// list.
TEST(DescriptorData, WrapperFilesOfEveryDirectoryComeBeforeUserFilesAndEmptyFilesAreLeftOut)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString etc = root.filePath(QStringLiteral("etc"));
    const QString user = root.filePath(QStringLiteral("user"));
    write(etc + "/qtwrapper_descriptors.xml", "etc-wrapper");
    write(etc + "/qtwrapper_user_descriptors.xml", "etc-user");
    write(user + "/qtwrapper_descriptors.xml", "user-wrapper");
    write(user + "/qtwrapper_user_descriptors.xml", "");
    write(user + "/webwrapper_descriptors.xml", "web");

    EXPECT_EQ(DescriptorData::read(QStringLiteral("Qt"), {etc, user}),
              QList<QByteArray>({"etc-wrapper", "user-wrapper", "etc-user"}));
    EXPECT_EQ(DescriptorData::read(QStringLiteral("web"), {etc, user}), QList<QByteArray>({"web"}));
    EXPECT_TRUE(DescriptorData::read(QStringLiteral("tk"), {etc, user}).isEmpty());
    // A name that would leave the directories reads nothing, even where a file would match.
    write(root.filePath(QStringLiteral("x/qtwrapper_descriptors.xml")), "outside");
    EXPECT_TRUE(DescriptorData::read(QStringLiteral("../x/qt"), {etc, user}).isEmpty());
}

// The installation's etc folder is searched first, then the "ver1" folder under
// PRAVIK_USER_SETTINGS_DIR. The environment change lasts only as long as the ScopedEnvironment
// object.
TEST(DescriptorData, SearchesTheInstallationThenTheUserSettings)
{
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    ScopedEnvironment settings("PRAVIK_USER_SETTINGS_DIR", user.path().toLocal8Bit());
    const QStringList directories = DescriptorData::searchDirectories();
    ASSERT_EQ(directories.size(), 2);
    EXPECT_TRUE(directories.at(0).endsWith(QStringLiteral("/etc"))) << qPrintable(directories.at(0));
    EXPECT_EQ(directories.at(1), user.path() + QStringLiteral("/ver1"));
}

} // namespace
} // namespace Pravik
