// The AUT of the inspector benchmark: a window with 2000 labels ("crowd") and a table
// widget, a class with about 100 properties ("wide").

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget crowd;
    crowd.setObjectName(QStringLiteral("crowd"));
    for (int i = 0; i < 2000; ++i) {
        auto *label = new QLabel(QStringLiteral("label %1").arg(i), &crowd);
        label->setObjectName(QStringLiteral("label%1").arg(i));
        label->setGeometry((i % 40) * 20, (i / 40) * 10, 20, 10);
    }
    crowd.resize(800, 500);
    crowd.show();
    QTableWidget wide(3, 3);
    wide.setObjectName(QStringLiteral("wide"));
    wide.show();
    return QApplication::exec();
}
