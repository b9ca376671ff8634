/*
 * Checks the registry of script languages and the plugin built over one language description. The
 * registry holds exactly two languages, found by display name in any letter case and by file
 * suffix in any case. Each lookup returns one shared instance, compared by pointer. A plugin for a
 * known language hands out event recorders and loads scripted object maps from script files.
 * Failures show up as null results plus a non-empty lastErrorMessage.
 */
#include "interpreter/scriptlanguageinformation.h"
#include "interpreter/scriptlanguageplugin.h"

#include "coreapplicationguard.h"
#include "interpreter/eventrecorder.h"
#include "interpreter/scriptedobjectmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(ScriptLanguageInformationTest, JavaScriptAndPythonAreKnownByNameIdentifierAndExtension)
{
    // The registry must hold exactly two languages, so adding one means changing this count.
    ASSERT_EQ(ScriptLanguageInformation::knownLanguages().size(), 2);
    const ScriptLanguageInformation *byName = ScriptLanguageInformation::forLanguageName(QStringLiteral("javascript"));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->name(), QStringLiteral("JavaScript"));
    // Only the suffix decides: the directory part is ignored and the upper-case "JS" still maps to
    // the very same instance as the name lookup.
    EXPECT_EQ(ScriptLanguageInformation::forFile(QFileInfo(QStringLiteral("/suite/tst_a/test.JS"))), byName);
    const ScriptLanguageInformation *python = ScriptLanguageInformation::forLanguageName(QStringLiteral("Python"));
    ASSERT_TRUE(python);
    EXPECT_EQ(python->identifier(), QStringLiteral("python"));
    EXPECT_EQ(ScriptLanguageInformation::forFile(QFileInfo(QStringLiteral("test.py"))), python);
    // An unknown suffix gives a null pointer, not a fallback language.
    EXPECT_EQ(ScriptLanguageInformation::forFile(QFileInfo(QStringLiteral("test.rb"))), nullptr);
    // Merely constructing a plugin for a known language leaves no error behind.
    EXPECT_TRUE(ScriptLanguagePlugin(*byName).lastErrorMessage().isEmpty());
}

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

TEST(ScriptLanguagePluginTest, MakesRecordersAndLoadsScriptedObjectMaps)
{
    const ScriptLanguageInformation *javaScript = ScriptLanguageInformation::forLanguageName(QStringLiteral("JavaScript"));
    ASSERT_TRUE(javaScript);
    ScriptLanguagePlugin plugin(*javaScript);
    std::unique_ptr<EventRecorder> recorder(plugin.eventRecorder());
    EXPECT_TRUE(recorder);

    Testing::ensureCoreApplication();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("names.js"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("var okButton = {\"type\": \"QPushButton\"};\n");
    file.close();
    // The file defines one variable holding an object, and the map is expected to list its name as
    // the only symbolic name.
    std::unique_ptr<ScriptedObjectMap> map(plugin.scriptedObjectMap(path));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getScriptedSymbolicNames(), QStringList({QStringLiteral("okButton")}));

    // A path with no file behind it yields a null map and leaves an error message on the plugin.
    EXPECT_EQ(plugin.scriptedObjectMap(QDir(dir.path()).filePath(QStringLiteral("absent.js"))), nullptr);
    EXPECT_FALSE(plugin.lastErrorMessage().isEmpty());

    // A description built by hand for a language the plugin does not support still makes a plugin,
    // but it cannot make an event recorder.
    ScriptLanguagePlugin unknown(ScriptLanguageInformation(QStringLiteral("Cobol"), QStringLiteral("cobol"), QStringLiteral("cob")));
    EXPECT_EQ(unknown.eventRecorder(), nullptr);
}

} // namespace
} // namespace Pravik
