// A Qt Widgets program whose classes live in a C++ namespace, for the end-to-end tests of
// class names: an Ns::MainWin ("main") holding an Ns::TextEdit ("editor").

#include <QApplication>
#include <QMainWindow>
#include <QTextEdit>

namespace Ns {

class TextEdit : public QTextEdit
{
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;
};

class MainWin : public QMainWindow
{
    Q_OBJECT
public:
    MainWin()
    {
        setObjectName(QStringLiteral("main"));
        setWindowTitle(QStringLiteral("Namespaced"));
        auto *editor = new TextEdit(this);
        editor->setObjectName(QStringLiteral("editor"));
        setCentralWidget(editor);
        resize(320, 200);
    }
};

} // namespace Ns

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    Ns::MainWin window;
    window.show();
    return application.exec();
}

#include "namespacedapp.moc"
