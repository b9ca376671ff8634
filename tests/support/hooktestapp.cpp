// A small Qt Widgets program for the hook's protocol tests: a window ("window") with a
// button ("button", "Press"), a line edit ("edit") and a label ("label", "idle"). Pressing
// the button writes "pressed: " and the edit's text into the label.
//   --crash-on-press   pressing the button crashes the program with SIGSEGV
//   --quit-on-press    pressing the button quits the application normally
//   --quit-when-shown  quits once the window is shown and the event loop has run (the
//                      bare start and end the suite benchmark compares with)

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QWidget window;
    window.setObjectName(QStringLiteral("window"));
    window.setWindowTitle(QStringLiteral("Hook test"));
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("edit"));
    auto *button = new QPushButton(QStringLiteral("Press"), &window);
    button->setObjectName(QStringLiteral("button"));
    auto *label = new QLabel(QStringLiteral("idle"), &window);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(edit);
    layout->addWidget(button);
    layout->addWidget(label);
    const bool crash = arguments.contains(QStringLiteral("--crash-on-press"));
    const bool quit = arguments.contains(QStringLiteral("--quit-on-press"));
    QObject::connect(button, &QPushButton::clicked, [=] {
        label->setText(QStringLiteral("pressed: ") + edit->text());
        if (crash)
            std::raise(SIGSEGV);
        if (quit)
            QCoreApplication::quit();
    });
    // --size WxH: a window of that size (the video capture benchmark records a 1280x720 one).
    const int sizeAt = arguments.indexOf(QStringLiteral("--size"));
    if (sizeAt >= 0) {
        const QStringList sides = arguments.value(sizeAt + 1).split(QLatin1Char('x'));
        window.resize(sides.value(0).toInt(), sides.value(1).toInt());
    }
    window.show();
    if (arguments.contains(QStringLiteral("--quit-when-shown")))
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return QApplication::exec();
}
