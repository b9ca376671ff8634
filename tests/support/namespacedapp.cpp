// A Qt Widgets program whose classes live in a C++ namespace, for the end-to-end tests of
// class names: an Ns::MainWin ("main") with a menu bar, holding an Ns::TextEdit ("editor")
// and an Ns::SpinBoxSubclass ("spin", value 7) whose superclass Ns::SpinBox is namespaced too.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Ns {

class TextEdit : public QTextEdit
{
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;
};

class SpinBox : public QSpinBox
{
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
};

class SpinBoxSubclass : public SpinBox
{
    Q_OBJECT
public:
    using SpinBox::SpinBox;
};

class MainWin : public QMainWindow
{
    Q_OBJECT
public:
    MainWin()
    {
        setObjectName(QStringLiteral("main"));
        setWindowTitle(QStringLiteral("Namespaced"));
        menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
        auto *central = new QWidget(this);
        auto *layout = new QVBoxLayout(central);
        auto *editor = new TextEdit(central);
        editor->setObjectName(QStringLiteral("editor"));
        layout->addWidget(editor);
        auto *spin = new SpinBoxSubclass(central);
        spin->setObjectName(QStringLiteral("spin"));
        spin->setValue(7);
        layout->addWidget(spin);
        setCentralWidget(central);
        resize(320, 240);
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
