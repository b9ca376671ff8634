// A small calculator whose keys are buttons with shortcuts, as calculators are written: the
// keyboard reaches them only through Qt's shortcut handling, never as key events of a widget.
// The window ("calculator") shows the display ("display"); the buttons take the digits,
// + - * / and = (Return too); Escape (an action of the window) clears; F2 (a QShortcut) opens
// a modal dialog ("memoryDialog") whose line edit takes a value, OK (the default button)
// stores it into the display and Escape closes it unchanged.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// press drives all state: m_entry collects typed digits, m_operator is the operation still waiting
// for its second operand, and m_accumulator holds the running result that the display shows after
// each operator.
class Calculator : public QWidget
{
public:
    Calculator()
    {
        setObjectName(QStringLiteral("calculator"));
        setWindowTitle(QStringLiteral("Calculator"));
        m_display->setObjectName(QStringLiteral("display"));
        m_display->setAlignment(Qt::AlignRight);
        auto *grid = new QGridLayout;
        // Laid out four to a row: index / 4 is the row and index % 4 the column, so "/" (index 3)
        // sits at row 0, column 3 and "0" (index 12) at row 3, column 0.
        const char *keys[] = {"7", "8", "9", "/", "4", "5", "6", "*", "1", "2", "3", "-", "0", "C", "=", "+"};
        int index = 0;
        for (const char *key : keys) {
            const QString text = QString::fromLatin1(key);
            auto *button = new QPushButton(text);
            button->setObjectName(QStringLiteral("key") + text);
            // No button takes focus on a click, so Return or Space never activate a focused button
            // and reach the calculator only through the shortcuts.
            button->setFocusPolicy(Qt::NoFocus);
            // C has no shortcut of its own; the Escape action below stands for it.
            if (text != QLatin1String("C"))
                button->setShortcut(QKeySequence(text));
            // text is captured by value, so each button keeps its own key after the loop variable
            // is gone.
            connect(button, &QPushButton::clicked, this, [this, text] { press(text); });
            grid->addWidget(button, index / 4, index % 4);
            ++index;
        }
        auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
        connect(enter, &QShortcut::activated, this, [this] { press(QStringLiteral("=")); });
        auto *clear = new QAction(QStringLiteral("Clear"), this);
        clear->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(clear, &QAction::triggered, this, [this] { press(QStringLiteral("C")); });
        addAction(clear);
        auto *memory = new QShortcut(QKeySequence(Qt::Key_F2), this);
        connect(memory, &QShortcut::activated, this, &Calculator::editMemory);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_display);
        layout->addLayout(grid);
    }

private:
    // For example, 1 2 + 3 =: the digits build "12"; "+" applies the empty operator, so the
    // accumulator becomes 12 and "+" waits; "3" is typed; "=" applies 12+3 and shows 15, leaving
    // no operator pending.
    void press(const QString &key)
    {
        if (key == QLatin1String("C")) {
            m_accumulator = 0;
            m_operator.clear();
            m_entry.clear();
            m_display->setText(QStringLiteral("0"));
        } else if (key.at(0).isDigit()) {
            m_entry += key;
            m_display->setText(m_entry);
        } else {
            apply();
            m_operator = key == QLatin1String("=") ? QString() : key;
        }
    }
    void apply()
    {
        const double value = m_entry.isEmpty() ? m_display->text().toDouble() : m_entry.toDouble();
        if (m_operator == QLatin1String("+"))
            m_accumulator += value;
        else if (m_operator == QLatin1String("-"))
            m_accumulator -= value;
        else if (m_operator == QLatin1String("*"))
            m_accumulator *= value;
        else if (m_operator == QLatin1String("/"))
            m_accumulator = value == 0 ? 0 : m_accumulator / value;
        else
            m_accumulator = value;
        // Clearing the entry makes the next digit start a new number instead of extending the
        // shown result.
        m_entry.clear();
        m_display->setText(QString::number(m_accumulator));
    }
    // The dialog lives on the stack and exec blocks until it closes. Its children belong to it and
    // go with it. OK is the default button, so Return in the line edit accepts; Escape rejects,
    // and the display stays as it was.
    void editMemory()
    {
        QDialog dialog(this);
        dialog.setObjectName(QStringLiteral("memoryDialog"));
        dialog.setWindowTitle(QStringLiteral("Memory"));
        auto *edit = new QLineEdit(&dialog);
        edit->setObjectName(QStringLiteral("memoryEdit"));
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setObjectName(QStringLiteral("okButton"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(ok);
        // The accepted text becomes the current entry, so the next operator uses it as if it had
        // been typed.
        if (dialog.exec() == QDialog::Accepted) {
            m_entry = edit->text();
            m_display->setText(m_entry);
        }
    }

    // Created without a parent; the constructor's layout adds it to the window, which then owns
    // it.
    QLabel *m_display = new QLabel(QStringLiteral("0"));
    double m_accumulator = 0;
    QString m_operator;
    QString m_entry;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Calculator calculator;
    calculator.show();
    return app.exec();
}
