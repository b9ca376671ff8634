// Qt programs written in Python: python3 is the executable, and Qt arrives only when the
// script imports PyQt. The hook for the Qt major version of the import is loaded then.

#include "hookrun.h"

#include <QProcess>

namespace Pravik::Testing {
namespace {

// One binding to try. name becomes the test name suffix, and package is only shown in the skip
// message.
struct PythonQtCase
{
    const char *name;
    const char *module; // PyQt5, PyQt6 or PySide2
    const char *package; // the Debian package that has it
};

// Fixture that combines the hook run setup with gtest's value parameter, so GetParam() gives the
// PythonQtCase.
class PythonQt : public HookRun, public ::testing::WithParamInterface<PythonQtCase>
{
};

// Runs python3 -c "import <module>.QtWidgets". It is true only when the process finishes within 60
// seconds, exits normally and returns code 0; a missing module, a crash or a timeout all give
// false.
bool importable(const QString &module)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import %1.QtWidgets").arg(module)});
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

TEST_P(PythonQt, AWidgetFormIsTypedIntoAndClicked)
{
    const QString module = QString::fromLatin1(GetParam().module);
    // A binding that is not installed skips the test instead of failing it.
    if (!importable(module))
        GTEST_SKIP() << GetParam().package << " (" << GetParam().module << ") is not installed";
    // The module name is filled into the import line. The last line calls exec_ where the binding
    // has it and exec otherwise.
    write(QStringLiteral("form.py"), QStringLiteral(
        "import sys\n"
        "from %1.QtWidgets import QApplication, QLabel, QLineEdit, QPushButton, QVBoxLayout, QWidget\n"
        "app = QApplication(sys.argv)\n"
        "window = QWidget()\n"
        "window.setObjectName('form')\n"
        "name = QLineEdit(window)\n"
        "name.setObjectName('name')\n"
        "greet = QPushButton('Greet', window)\n"
        "label = QLabel('nobody', window)\n"
        "label.setObjectName('greeting')\n"
        "greet.clicked.connect(lambda: label.setText('Hello ' + name.text()))\n"
        "layout = QVBoxLayout(window)\n"
        "for widget in (name, greet, label):\n"
        "    layout.addWidget(widget)\n"
        "window.show()\n"
        "sys.exit(app.exec_() if hasattr(app, 'exec_') else app.exec())\n").arg(module));
    // The registered program is python3 itself; the form script's path follows it in the
    // startApplication string.
    serverSettings(QStringLiteral("AUTs/python3 = \"/usr/bin/python3\"\n"));
    testCase(QStringLiteral(
        "function main() {\n"
        "    startApplication(\"python3 %1\");\n"
        "    type(waitForObject({type: \"QLineEdit\", objectName: \"name\"}), \"Ann\");\n"
        "    clickButton(waitForObject({type: \"QPushButton\", text: \"Greet\"}));\n"
        "    test.compare(waitForObject({type: \"QLabel\", objectName: \"greeting\"}).text, \"Hello Ann\", \"greeted\");\n"
        "}\n").arg(path(QStringLiteral("form.py"))));
    // The one pass is the final compare: typing "Ann" and clicking Greet runs the connected
    // lambda, giving "Hello Ann".
    expectOnlyPasses(1);
}

// Test names end in the case name, for example
// E2E/PythonQt.AWidgetFormIsTypedIntoAndClicked/PyQt5.
INSTANTIATE_TEST_SUITE_P(E2E, PythonQt,
                         ::testing::Values(PythonQtCase{"PyQt5", "PyQt5", "python3-pyqt5"},
                                           PythonQtCase{"PyQt6", "PyQt6", "python3-pyqt6"},
                                           PythonQtCase{"PySide2", "PySide2", "python3-pyside2.qtwidgets"}),
                         [](const ::testing::TestParamInfo<PythonQtCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace Pravik::Testing
