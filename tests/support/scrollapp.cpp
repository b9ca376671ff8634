// A window whose objects lie scrolled away, for the tests of actions that scroll first: a
// scroll area ("sheet", its vertical scroll bar "sheetScrollBar") holding a tall page with a
// button at the bottom ("farButton") and a hidden one ("hiddenButton"), and a list of 300
// entries ("entries", "Entry 0" to "Entry 299"). The label "status" says what was clicked.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("scrollWindow"));
    window.setWindowTitle(QStringLiteral("Scrolling"));
    auto *status = new QLabel(QStringLiteral("nothing yet"));
    status->setObjectName(QStringLiteral("status"));

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(QStringLiteral("Top of the page")));
    pageLayout->addSpacing(1500);
    auto *far = new QPushButton(QStringLiteral("Far"));
    far->setObjectName(QStringLiteral("farButton"));
    QObject::connect(far, &QPushButton::clicked, status, [status] { status->setText(QStringLiteral("far button")); });
    pageLayout->addWidget(far);
    auto *hidden = new QPushButton(QStringLiteral("Hidden"));
    hidden->setObjectName(QStringLiteral("hiddenButton"));
    hidden->hide();
    pageLayout->addWidget(hidden);
    auto *sheet = new QScrollArea;
    sheet->setObjectName(QStringLiteral("sheet"));
    sheet->verticalScrollBar()->setObjectName(QStringLiteral("sheetScrollBar"));
    sheet->setWidget(page);

    auto *entries = new QListWidget;
    entries->setObjectName(QStringLiteral("entries"));
    for (int i = 0; i < 300; ++i)
        entries->addItem(QStringLiteral("Entry %1").arg(i));
    QObject::connect(entries, &QListWidget::itemClicked, status,
                     [status](QListWidgetItem *item) { status->setText(item->text()); });

    auto *columns = new QHBoxLayout;
    columns->addWidget(sheet);
    columns->addWidget(entries);
    auto *layout = new QVBoxLayout(&window);
    layout->addLayout(columns);
    layout->addWidget(status);
    window.resize(420, 300);
    window.show();
    return app.exec();
}
