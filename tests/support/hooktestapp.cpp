// A small Qt Widgets program for the hook's protocol tests: a window ("window") with a
// button ("button", "Press"), a line edit ("edit") and a label ("label", "idle"). Pressing
// the button writes "pressed: " and the edit's text into the label.
//   --crash-on-press   pressing the button crashes the program with SIGSEGV
//   --quit-on-press    pressing the button quits the application normally
//   --paint-on-press   each press paints the window in the next of four colours (red,
//                      green, blue, yellow): every press shows in a picture of the window
//   --quit-when-shown  quits once the window is shown and the event loop has run (the
//                      bare start and end the suite benchmark compares with)
//   --quit-on-term     SIGTERM quits the application in order, so that its end is an exit
//                      and not a death by the signal
//   --start-child P [ARGS...]  once shown, starts program P with the arguments that follow
//                      (the last option): an application that starts a child program

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_termPipe[2] = {-1, -1};

void onTerm(int)
{
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(s_termPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList all = QCoreApplication::arguments();
    // What follows --start-child and its program is the child's.
    const int childAt = all.indexOf(QStringLiteral("--start-child"));
    const QStringList arguments = childAt >= 0 ? QStringList(all.mid(0, childAt)) : all;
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
    const bool paint = arguments.contains(QStringLiteral("--paint-on-press"));
    auto presses = std::make_shared<int>(0);
    QObject::connect(button, &QPushButton::clicked, [=, &window] {
        label->setText(QStringLiteral("pressed: ") + edit->text());
        if (paint) {
            static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, colours[(*presses)++ % 4]);
            window.setPalette(palette);
        }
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
    if (arguments.contains(QStringLiteral("--quit-on-term")) && ::pipe2(s_termPipe, O_CLOEXEC) == 0) {
        auto *notifier = new QSocketNotifier(s_termPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
        std::signal(SIGTERM, &onTerm);
    }
    window.show();
    QProcess child;
    if (childAt >= 0 && childAt + 1 < all.size()) {
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QTimer::singleShot(0, &application, [&] { child.start(all.at(childAt + 1), all.mid(childAt + 2)); });
    }
    if (arguments.contains(QStringLiteral("--quit-when-shown")))
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return QApplication::exec();
}
