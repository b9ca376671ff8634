// A stranger on a server's port: holds COUNT connections open without saying a word and
// opens a new one as soon as one of them is closed. Prints "holding" once all have been open,
// then runs until it is killed.
//
//   idlepeers PORT COUNT

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const quint16 port = quint16(QByteArray(argv[1]).toUInt());
    const int count = QByteArray(argv[2]).toInt();
    int everConnected = 0;
    std::function<void()> open = [&] {
        auto *socket = new QTcpSocket(&application);
        // An ended connection reports an error and a disconnection, or either alone.
        const auto reopen = [&, socket] {
            if (socket->property("reopened").toBool())
                return;
            socket->setProperty("reopened", true);
            socket->deleteLater();
            // Not in a tight loop when nothing listens any more.
            QTimer::singleShot(5, &application, open);
        };
        QObject::connect(socket, &QTcpSocket::connected, [&] {
            if (++everConnected == count) {
                std::puts("holding");
                std::fflush(stdout);
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, &application, reopen);
        QObject::connect(socket, &QTcpSocket::errorOccurred, &application, reopen);
        socket->connectToHost(QHostAddress::LocalHost, port);
    };
    for (int i = 0; i < count; ++i)
        open();
    return application.exec();
}
