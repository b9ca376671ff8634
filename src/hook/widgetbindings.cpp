// The everyday API of QObject, the widgets and QApplication that the meta-object system
// does not list: one table a class, one line a method (item views and their models are in
// itemviewbindings.cpp, value types in valuebindings.cpp).

#include "hook/qtbindings.h"

#include "hook/boundvaluetypes.h"
#include "hook/qtcompat.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QValidator>
#include <QWindow>

namespace Pravik {

namespace {

using namespace Binding;
using Args = QVariantList;

// Reads the argument as a QObject* and narrows it with qobject_cast. A non-widget object and a
// value that is no object both give null: a QAction passed where a widget is wanted gives null.
QWidget *widgetArgument(const Args &a, int index)
{
    return qobject_cast<QWidget *>(a.at(index).value<QObject *>());
}

// Does the same narrowing for actions. Callers such as actionGeometry check for null before use.
QAction *actionArgument(const Args &a, int index)
{
    return qobject_cast<QAction *>(a.at(index).value<QObject *>());
}

// Two consecutive integer arguments form one point: arguments (10, 20) read from index 0 give
// QPoint(10, 20). A value that is no number reads as 0, so callers must pass both coordinates.
QPoint pointArgument(const Args &a, int index)
{
    return QPoint(a.at(index).toInt(), a.at(index + 1).toInt());
}

// These methods are answered by any QObject. Names go through toLatin1 because QObject's inherits,
// property and setProperty take C strings, so a name outside Latin-1 cannot match. setProperty
// with a name the class does not declare adds a dynamic property and answers false, and
// dynamicPropertyNames then lists it. Objects pass through object() and lists through objects()
// before they are returned. findChild and findChildren search recursively by objectName.
QtBindingTable objectTable()
{
    return {"QObject",
            {
                method<QObject>("bool inherits(QString className)", [](QObject *o, const Args &a) { return o->inherits(a.at(0).toString().toLatin1().constData()); }),
                method<QObject>("QVariant property(QString name)", [](QObject *o, const Args &a) { return o->property(a.at(0).toString().toLatin1().constData()); }),
                method<QObject>("bool setProperty(QString name, QVariant value)", [](QObject *o, const Args &a) { return o->setProperty(a.at(0).toString().toLatin1().constData(), a.at(1)); }),
                method<QObject>("QStringList dynamicPropertyNames()", [](QObject *o, const Args &) {
                    // Dynamic property names come as byte arrays, and each is decoded from
                    // Latin-1, the same encoding used when names are set above.
                    QStringList names;
                    for (const QByteArray &name : o->dynamicPropertyNames())
                        names.append(QString::fromLatin1(name));
                    return names;
                }),
                method<QObject>("QObject* parent()", [](QObject *o, const Args &) { return object(o->parent()); }),
                method<QObject>("QVariantList children()", [](QObject *o, const Args &) { return objects(o->children()); }),
                method<QObject>("QObject* findChild(QString name)", [](QObject *o, const Args &a) { return object(o->findChild<QObject *>(a.at(0).toString())); }),
                method<QObject>("QVariantList findChildren(QString name)", [](QObject *o, const Args &a) { return objects(o->findChildren<QObject *>(a.at(0).toString())); }),
                method<QObject>("bool signalsBlocked()", [](QObject *o, const Args &) { return o->signalsBlocked(); }),
                method<QObject>("bool isWidgetType()", [](QObject *o, const Args &) { return o->isWidgetType(); }),
                method<QObject>("bool isWindowType()", [](QObject *o, const Args &) { return o->isWindowType(); }),
            }};
}

// Each coordinate method has two entries, one taking a QPoint and one taking x and y, told apart
// by their signature strings. mapToGlobal turns widget-local coordinates into screen coordinates,
// and mapFromGlobal does the reverse. childAt takes widget-local coordinates. Widget arguments go
// through widgetArgument, so a non-widget reaches Qt as a null pointer. The void methods return an
// empty QVariant. isVisible reflects whether the widget is actually shown on screen, while
// isHidden reports only an explicit hide.
QtBindingTable widgetTable()
{
    return {"QWidget",
            {
                method<QWidget>("QPoint mapToGlobal(QPoint pos)", [](QWidget *w, const Args &a) { return w->mapToGlobal(a.at(0).toPoint()); }),
                method<QWidget>("QPoint mapToGlobal(int x, int y)", [](QWidget *w, const Args &a) { return w->mapToGlobal(pointArgument(a, 0)); }),
                method<QWidget>("QPoint mapFromGlobal(QPoint pos)", [](QWidget *w, const Args &a) { return w->mapFromGlobal(a.at(0).toPoint()); }),
                method<QWidget>("QPoint mapFromGlobal(int x, int y)", [](QWidget *w, const Args &a) { return w->mapFromGlobal(pointArgument(a, 0)); }),
                method<QWidget>("QObject* window()", [](QWidget *w, const Args &) { return object(w->window()); }),
                method<QWidget>("QObject* parentWidget()", [](QWidget *w, const Args &) { return object(w->parentWidget()); }),
                method<QWidget>("QObject* focusWidget()", [](QWidget *w, const Args &) { return object(w->focusWidget()); }),
                method<QWidget>("QObject* focusProxy()", [](QWidget *w, const Args &) { return object(w->focusProxy()); }),
                method<QWidget>("QObject* nextInFocusChain()", [](QWidget *w, const Args &) { return object(w->nextInFocusChain()); }),
                method<QWidget>("QObject* childAt(int x, int y)", [](QWidget *w, const Args &a) { return object(w->childAt(pointArgument(a, 0))); }),
                method<QWidget>("QObject* layout()", [](QWidget *w, const Args &) { return object(w->layout()); }),
                method<QWidget>("QObject* windowHandle()", [](QWidget *w, const Args &) { return object(w->windowHandle()); }),
                method<QWidget>("QVariantList actions()", [](QWidget *w, const Args &) { return objects(w->actions()); }),
                method<QWidget>("bool isAncestorOf(QObject* child)", [](QWidget *w, const Args &a) { return w->isAncestorOf(widgetArgument(a, 0)); }),
                method<QWidget>("bool isVisibleTo(QObject* ancestor)", [](QWidget *w, const Args &a) { return w->isVisibleTo(widgetArgument(a, 0)); }),
                method<QWidget>("bool isEnabledTo(QObject* ancestor)", [](QWidget *w, const Args &a) { return w->isEnabledTo(widgetArgument(a, 0)); }),
                method<QWidget>("bool isVisible()", [](QWidget *w, const Args &) { return w->isVisible(); }),
                method<QWidget>("bool isHidden()", [](QWidget *w, const Args &) { return w->isHidden(); }),
                method<QWidget>("bool isEnabled()", [](QWidget *w, const Args &) { return w->isEnabled(); }),
                method<QWidget>("bool isWindow()", [](QWidget *w, const Args &) { return w->isWindow(); }),
                method<QWidget>("bool hasFocus()", [](QWidget *w, const Args &) { return w->hasFocus(); }),
                method<QWidget>("QRect contentsRect()", [](QWidget *w, const Args &) { return w->contentsRect(); }),
                checkedMethod<QWidget>("bool testAttribute(int attribute)", [](QWidget *w, const Args &a, QString *error) -> QVariant {
                    // The raw int is checked against Qt::WA_AttributeCount before it is cast to
                    // the enum. -1, or WA_AttributeCount itself, is reported through error instead
                    // of being passed to testAttribute.
                    const int attribute = a.at(0).toInt();
                    if (attribute < 0 || attribute >= Qt::WA_AttributeCount) {
                        *error = QStringLiteral("%1 is no Qt::WidgetAttribute").arg(attribute);
                        return QVariant();
                    }
                    // In range, the cast is valid and the widget's own answer is returned.
                    return w->testAttribute(Qt::WidgetAttribute(attribute));
                }),
                method<QWidget>("void activateWindow()", [](QWidget *w, const Args &) { w->activateWindow(); return QVariant(); }),
                method<QWidget>("void clearFocus()", [](QWidget *w, const Args &) { w->clearFocus(); return QVariant(); }),
            }};
}

// This table serves windows reached as QWindow objects, such as a widget's windowHandle(). It
// covers coordinate mapping, the object holding focus inside the window, and whether the window is
// active or exposed on screen. geometry() is in screen coordinates, without the window frame.
QtBindingTable windowTable()
{
    return {"QWindow",
            {
                method<QWindow>("QPoint mapToGlobal(QPoint pos)", [](QWindow *w, const Args &a) { return w->mapToGlobal(a.at(0).toPoint()); }),
                method<QWindow>("QPoint mapToGlobal(int x, int y)", [](QWindow *w, const Args &a) { return w->mapToGlobal(pointArgument(a, 0)); }),
                method<QWindow>("QPoint mapFromGlobal(QPoint pos)", [](QWindow *w, const Args &a) { return w->mapFromGlobal(a.at(0).toPoint()); }),
                method<QWindow>("QObject* focusObject()", [](QWindow *w, const Args &) { return object(w->focusObject()); }),
                method<QWindow>("bool isActive()", [](QWindow *w, const Args &) { return w->isActive(); }),
                method<QWindow>("bool isExposed()", [](QWindow *w, const Args &) { return w->isExposed(); }),
                method<QWindow>("QRect geometry()", [](QWindow *w, const Args &) { return w->geometry(); }),
            }};
}

// These read-only checks are shared by every button class. group() gives the QButtonGroup the
// button belongs to, or null when it has none. isDown is true while the button is held pressed.
QtBindingTable abstractButtonTable()
{
    return {"QAbstractButton",
            {
                method<QAbstractButton>("QObject* group()", [](QAbstractButton *b, const Args &) { return object(b->group()); }),
                method<QAbstractButton>("bool isChecked()", [](QAbstractButton *b, const Args &) { return b->isChecked(); }),
                method<QAbstractButton>("bool isCheckable()", [](QAbstractButton *b, const Args &) { return b->isCheckable(); }),
                method<QAbstractButton>("bool isDown()", [](QAbstractButton *b, const Args &) { return b->isDown(); }),
            }};
}

// menu() is null for a button without a menu. isDefault tells whether Enter in a dialog presses
// this button.
QtBindingTable pushButtonTable()
{
    return {"QPushButton",
            {
                method<QPushButton>("QObject* menu()", [](QPushButton *b, const Args &) { return object(b->menu()); }),
                method<QPushButton>("bool isDefault()", [](QPushButton *b, const Args &) { return b->isDefault(); }),
            }};
}

// defaultAction is the action the button triggers and shows, or null when none is set; menu() is
// null without a menu.
QtBindingTable toolButtonTable()
{
    return {"QToolButton",
            {
                method<QToolButton>("QObject* menu()", [](QToolButton *b, const Args &) { return object(b->menu()); }),
                method<QToolButton>("QObject* defaultAction()", [](QToolButton *b, const Args &) { return object(b->defaultAction()); }),
            }};
}

// validator() returns a const pointer; the const_cast only lets it pass to object(), and nothing
// is called on it here. Selection positions are character offsets, and selectionStart is -1 when
// nothing is selected. insert replaces any selection and types at the cursor. home and end take a
// bool that says whether to extend the selection instead of clearing it. cursorPositionAt takes
// line-edit coordinates.
QtBindingTable lineEditTable()
{
    return {"QLineEdit",
            {
                method<QLineEdit>("QObject* validator()", [](QLineEdit *e, const Args &) { return object(const_cast<QValidator *>(e->validator())); }),
                method<QLineEdit>("QObject* completer()", [](QLineEdit *e, const Args &) { return object(e->completer()); }),
                method<QLineEdit>("int selectionStart()", [](QLineEdit *e, const Args &) { return e->selectionStart(); }),
                method<QLineEdit>("int selectionEnd()", [](QLineEdit *e, const Args &) { return e->selectionEnd(); }),
                method<QLineEdit>("int selectionLength()", [](QLineEdit *e, const Args &) { return e->selectionLength(); }),
                method<QLineEdit>("void setSelection(int start, int length)", [](QLineEdit *e, const Args &a) { e->setSelection(a.at(0).toInt(), a.at(1).toInt()); return QVariant(); }),
                method<QLineEdit>("void deselect()", [](QLineEdit *e, const Args &) { e->deselect(); return QVariant(); }),
                method<QLineEdit>("void insert(QString text)", [](QLineEdit *e, const Args &a) { e->insert(a.at(0).toString()); return QVariant(); }),
                method<QLineEdit>("void backspace()", [](QLineEdit *e, const Args &) { e->backspace(); return QVariant(); }),
                method<QLineEdit>("void del()", [](QLineEdit *e, const Args &) { e->del(); return QVariant(); }),
                method<QLineEdit>("void home(bool mark)", [](QLineEdit *e, const Args &a) { e->home(a.at(0).toBool()); return QVariant(); }),
                method<QLineEdit>("void end(bool mark)", [](QLineEdit *e, const Args &a) { e->end(a.at(0).toBool()); return QVariant(); }),
                method<QLineEdit>("int cursorPositionAt(QPoint pos)", [](QLineEdit *e, const Args &a) { return e->cursorPositionAt(a.at(0).toPoint()); }),
                method<QLineEdit>("bool isModified()", [](QLineEdit *e, const Args &) { return e->isModified(); }),
                method<QLineEdit>("bool isReadOnly()", [](QLineEdit *e, const Args &) { return e->isReadOnly(); }),
                method<QLineEdit>("bool isUndoAvailable()", [](QLineEdit *e, const Args &) { return e->isUndoAvailable(); }),
                method<QLineEdit>("bool isRedoAvailable()", [](QLineEdit *e, const Args &) { return e->isRedoAvailable(); }),
            }};
}

// QTextCursor is no builtin meta-type, so it is wrapped with QVariant::fromValue and unwrapped
// with value<QTextCursor>(). A cursor from textCursor() can therefore be moved and handed back to
// setTextCursor. Move operation and mode arrive as plain ints and are cast to
// QTextCursor::MoveOperation and MoveMode. The font and colour getters report the format at the
// cursor. alignment returns the Qt::Alignment flags as an int. anchorAt takes viewport coordinates
// and gives the link target under that point, or an empty string.
QtBindingTable textEditTable()
{
    return {"QTextEdit",
            {
                method<QTextEdit>("QString toPlainText()", [](QTextEdit *e, const Args &) { return e->toPlainText(); }),
                method<QTextEdit>("QString toHtml()", [](QTextEdit *e, const Args &) { return e->toHtml(); }),
                method<QTextEdit>("QTextCursor textCursor()", [](QTextEdit *e, const Args &) { return QVariant::fromValue(e->textCursor()); }),
                method<QTextEdit>("void setTextCursor(QTextCursor cursor)", [](QTextEdit *e, const Args &a) { e->setTextCursor(a.at(0).value<QTextCursor>()); return QVariant(); }),
                method<QTextEdit>("void moveCursor(int operation)", [](QTextEdit *e, const Args &a) { e->moveCursor(QTextCursor::MoveOperation(a.at(0).toInt())); return QVariant(); }),
                method<QTextEdit>("void moveCursor(int operation, int mode)", [](QTextEdit *e, const Args &a) { e->moveCursor(QTextCursor::MoveOperation(a.at(0).toInt()), QTextCursor::MoveMode(a.at(1).toInt())); return QVariant(); }),
                method<QTextEdit>("bool find(QString text)", [](QTextEdit *e, const Args &a) { return e->find(a.at(0).toString()); }),
                method<QTextEdit>("QFont currentFont()", [](QTextEdit *e, const Args &) { return e->currentFont(); }),
                method<QTextEdit>("QColor textColor()", [](QTextEdit *e, const Args &) { return e->textColor(); }),
                method<QTextEdit>("QColor textBackgroundColor()", [](QTextEdit *e, const Args &) { return e->textBackgroundColor(); }),
                method<QTextEdit>("QString fontFamily()", [](QTextEdit *e, const Args &) { return e->fontFamily(); }),
                method<QTextEdit>("double fontPointSize()", [](QTextEdit *e, const Args &) { return e->fontPointSize(); }),
                method<QTextEdit>("int fontWeight()", [](QTextEdit *e, const Args &) { return e->fontWeight(); }),
                method<QTextEdit>("bool fontItalic()", [](QTextEdit *e, const Args &) { return e->fontItalic(); }),
                method<QTextEdit>("bool fontUnderline()", [](QTextEdit *e, const Args &) { return e->fontUnderline(); }),
                method<QTextEdit>("int alignment()", [](QTextEdit *e, const Args &) { return int(e->alignment()); }),
                method<QTextEdit>("bool canPaste()", [](QTextEdit *e, const Args &) { return e->canPaste(); }),
                method<QTextEdit>("QRect cursorRect()", [](QTextEdit *e, const Args &) { return e->cursorRect(); }),
                method<QTextEdit>("QString anchorAt(QPoint pos)", [](QTextEdit *e, const Args &a) { return e->anchorAt(a.at(0).toPoint()); }),
                method<QTextEdit>("bool isReadOnly()", [](QTextEdit *e, const Args &) { return e->isReadOnly(); }),
            }};
}

// This shares the cursor handling of the QTextEdit table. document() gives the QTextDocument whose
// table follows, for counting characters or lines.
QtBindingTable plainTextEditTable()
{
    return {"QPlainTextEdit",
            {
                method<QPlainTextEdit>("QObject* document()", [](QPlainTextEdit *e, const Args &) { return object(e->document()); }),
                method<QPlainTextEdit>("QString toPlainText()", [](QPlainTextEdit *e, const Args &) { return e->toPlainText(); }),
                method<QPlainTextEdit>("QTextCursor textCursor()", [](QPlainTextEdit *e, const Args &) { return QVariant::fromValue(e->textCursor()); }),
                method<QPlainTextEdit>("void setTextCursor(QTextCursor cursor)", [](QPlainTextEdit *e, const Args &a) { e->setTextCursor(a.at(0).value<QTextCursor>()); return QVariant(); }),
                method<QPlainTextEdit>("void moveCursor(int operation)", [](QPlainTextEdit *e, const Args &a) { e->moveCursor(QTextCursor::MoveOperation(a.at(0).toInt())); return QVariant(); }),
                method<QPlainTextEdit>("void moveCursor(int operation, int mode)", [](QPlainTextEdit *e, const Args &a) { e->moveCursor(QTextCursor::MoveOperation(a.at(0).toInt()), QTextCursor::MoveMode(a.at(1).toInt())); return QVariant(); }),
                method<QPlainTextEdit>("bool find(QString text)", [](QPlainTextEdit *e, const Args &a) { return e->find(a.at(0).toString()); }),
                method<QPlainTextEdit>("QRect cursorRect()", [](QPlainTextEdit *e, const Args &) { return e->cursorRect(); }),
                method<QPlainTextEdit>("bool canPaste()", [](QPlainTextEdit *e, const Args &) { return e->canPaste(); }),
                method<QPlainTextEdit>("bool isReadOnly()", [](QPlainTextEdit *e, const Args &) { return e->isReadOnly(); }),
            }};
}

// characterAt returns a QChar, wrapped in a one-character QString so the script sees text. find
// returns a cursor selecting the first match, or a null cursor when nothing matches; the
// two-argument form starts searching at the given position. characterCount includes the final
// paragraph separator, so an empty document gives 1. metaInformation takes its enum as a raw int.
QtBindingTable textDocumentTable()
{
    return {"QTextDocument",
            {
                method<QTextDocument>("bool isModified()", [](QTextDocument *d, const Args &) { return d->isModified(); }),
                method<QTextDocument>("QString toPlainText()", [](QTextDocument *d, const Args &) { return d->toPlainText(); }),
                method<QTextDocument>("QString toHtml()", [](QTextDocument *d, const Args &) { return d->toHtml(); }),
                method<QTextDocument>("bool isEmpty()", [](QTextDocument *d, const Args &) { return d->isEmpty(); }),
                method<QTextDocument>("int characterCount()", [](QTextDocument *d, const Args &) { return d->characterCount(); }),
                method<QTextDocument>("int lineCount()", [](QTextDocument *d, const Args &) { return d->lineCount(); }),
                method<QTextDocument>("int pageCount()", [](QTextDocument *d, const Args &) { return d->pageCount(); }),
                method<QTextDocument>("int revision()", [](QTextDocument *d, const Args &) { return d->revision(); }),
                method<QTextDocument>("bool isUndoAvailable()", [](QTextDocument *d, const Args &) { return d->isUndoAvailable(); }),
                method<QTextDocument>("bool isRedoAvailable()", [](QTextDocument *d, const Args &) { return d->isRedoAvailable(); }),
                method<QTextDocument>("QString characterAt(int position)", [](QTextDocument *d, const Args &a) { return QString(d->characterAt(a.at(0).toInt())); }),
                method<QTextDocument>("QString metaInformation(int info)", [](QTextDocument *d, const Args &a) { return d->metaInformation(QTextDocument::MetaInformation(a.at(0).toInt())); }),
                method<QTextDocument>("QTextCursor find(QString text)", [](QTextDocument *d, const Args &a) { return QVariant::fromValue(d->find(a.at(0).toString())); }),
                method<QTextDocument>("QTextCursor find(QString text, int position)", [](QTextDocument *d, const Args &a) { return QVariant::fromValue(d->find(a.at(0).toString(), a.at(1).toInt())); }),
            }};
}

// Indexes are rows of the combo's model, counted from 0. itemText of an index out of range gives
// an empty string, and findText and findData answer -1 when nothing matches. The one-argument
// itemData reads Qt::UserRole; the two-argument form takes any Qt::ItemDataRole as an int.
// addItem, insertItem and removeItem change the model the combo shows, and removing the current
// item changes currentIndex. showPopup and hidePopup open and close the list.
QtBindingTable comboBoxTable()
{
    return {"QComboBox",
            {
                method<QComboBox>("QString itemText(int index)", [](QComboBox *c, const Args &a) { return c->itemText(a.at(0).toInt()); }),
                method<QComboBox>("QVariant itemData(int index)", [](QComboBox *c, const Args &a) { return c->itemData(a.at(0).toInt()); }),
                method<QComboBox>("QVariant itemData(int index, int role)", [](QComboBox *c, const Args &a) { return c->itemData(a.at(0).toInt(), a.at(1).toInt()); }),
                method<QComboBox>("int findText(QString text)", [](QComboBox *c, const Args &a) { return c->findText(a.at(0).toString()); }),
                method<QComboBox>("int findData(QVariant data)", [](QComboBox *c, const Args &a) { return c->findData(a.at(0)); }),
                method<QComboBox>("QObject* model()", [](QComboBox *c, const Args &) { return object(c->model()); }),
                method<QComboBox>("QObject* view()", [](QComboBox *c, const Args &) { return object(c->view()); }),
                method<QComboBox>("QObject* lineEdit()", [](QComboBox *c, const Args &) { return object(c->lineEdit()); }),
                method<QComboBox>("QObject* completer()", [](QComboBox *c, const Args &) { return object(c->completer()); }),
                method<QComboBox>("void addItem(QString text)", [](QComboBox *c, const Args &a) { c->addItem(a.at(0).toString()); return QVariant(); }),
                method<QComboBox>("void insertItem(int index, QString text)", [](QComboBox *c, const Args &a) { c->insertItem(a.at(0).toInt(), a.at(1).toString()); return QVariant(); }),
                method<QComboBox>("void removeItem(int index)", [](QComboBox *c, const Args &a) { c->removeItem(a.at(0).toInt()); return QVariant(); }),
                method<QComboBox>("void setItemText(int index, QString text)", [](QComboBox *c, const Args &a) { c->setItemText(a.at(0).toInt(), a.at(1).toString()); return QVariant(); }),
                method<QComboBox>("void showPopup()", [](QComboBox *c, const Args &) { c->showPopup(); return QVariant(); }),
                method<QComboBox>("void hidePopup()", [](QComboBox *c, const Args &) { c->hidePopup(); return QVariant(); }),
            }};
}

// Tab indexes count from 0 in display order. widget(index) is null out of range, and indexOf
// answers -1 for a widget that is no page of the tab widget. tabBar() reaches the QTabBar table
// below, which gives positions a script can click.
QtBindingTable tabWidgetTable()
{
    return {"QTabWidget",
            {
                method<QTabWidget>("QString tabText(int index)", [](QTabWidget *t, const Args &a) { return t->tabText(a.at(0).toInt()); }),
                method<QTabWidget>("QString tabToolTip(int index)", [](QTabWidget *t, const Args &a) { return t->tabToolTip(a.at(0).toInt()); }),
                method<QTabWidget>("bool isTabEnabled(int index)", [](QTabWidget *t, const Args &a) { return t->isTabEnabled(a.at(0).toInt()); }),
                method<QTabWidget>("bool isTabVisible(int index)", [](QTabWidget *t, const Args &a) { return t->isTabVisible(a.at(0).toInt()); }),
                method<QTabWidget>("QObject* widget(int index)", [](QTabWidget *t, const Args &a) { return object(t->widget(a.at(0).toInt())); }),
                method<QTabWidget>("QObject* currentWidget()", [](QTabWidget *t, const Args &) { return object(t->currentWidget()); }),
                method<QTabWidget>("int indexOf(QObject* widget)", [](QTabWidget *t, const Args &a) { return t->indexOf(widgetArgument(a, 0)); }),
                method<QTabWidget>("QObject* tabBar()", [](QTabWidget *t, const Args &) { return object(t->tabBar()); }),
                method<QTabWidget>("void setTabText(int index, QString text)", [](QTabWidget *t, const Args &a) { t->setTabText(a.at(0).toInt(), a.at(1).toString()); return QVariant(); }),
                method<QTabWidget>("void setTabEnabled(int index, bool enabled)", [](QTabWidget *t, const Args &a) { t->setTabEnabled(a.at(0).toInt(), a.at(1).toBool()); return QVariant(); }),
            }};
}

// tabRect is in tab-bar coordinates, and tabAt answers -1 where no tab lies. A script can
// therefore turn a tab into a click position and back. tabAt takes either a QPoint or x and y.
// tabData reads whatever value the application attached to the tab.
QtBindingTable tabBarTable()
{
    return {"QTabBar",
            {
                method<QTabBar>("QString tabText(int index)", [](QTabBar *t, const Args &a) { return t->tabText(a.at(0).toInt()); }),
                method<QTabBar>("QString tabToolTip(int index)", [](QTabBar *t, const Args &a) { return t->tabToolTip(a.at(0).toInt()); }),
                method<QTabBar>("QVariant tabData(int index)", [](QTabBar *t, const Args &a) { return t->tabData(a.at(0).toInt()); }),
                method<QTabBar>("QColor tabTextColor(int index)", [](QTabBar *t, const Args &a) { return t->tabTextColor(a.at(0).toInt()); }),
                method<QTabBar>("bool isTabEnabled(int index)", [](QTabBar *t, const Args &a) { return t->isTabEnabled(a.at(0).toInt()); }),
                method<QTabBar>("bool isTabVisible(int index)", [](QTabBar *t, const Args &a) { return t->isTabVisible(a.at(0).toInt()); }),
                method<QTabBar>("QRect tabRect(int index)", [](QTabBar *t, const Args &a) { return t->tabRect(a.at(0).toInt()); }),
                method<QTabBar>("int tabAt(QPoint pos)", [](QTabBar *t, const Args &a) { return t->tabAt(a.at(0).toPoint()); }),
                method<QTabBar>("int tabAt(int x, int y)", [](QTabBar *t, const Args &a) { return t->tabAt(pointArgument(a, 0)); }),
            }};
}

// Only the current page is shown; widget(index) reaches the others and is null out of range.
// indexOf answers -1 for a widget that is no page.
QtBindingTable stackedWidgetTable()
{
    return {"QStackedWidget",
            {
                method<QStackedWidget>("QObject* currentWidget()", [](QStackedWidget *s, const Args &) { return object(s->currentWidget()); }),
                method<QStackedWidget>("QObject* widget(int index)", [](QStackedWidget *s, const Args &a) { return object(s->widget(a.at(0).toInt())); }),
                method<QStackedWidget>("int indexOf(QObject* widget)", [](QStackedWidget *s, const Args &a) { return s->indexOf(widgetArgument(a, 0)); }),
            }};
}

// actionGeometry asks Qt only when the argument really is an action, and gives an empty QRect
// otherwise. The rect is in menu coordinates, so with mapToGlobal it yields a point to click.
// setActiveAction highlights an item without triggering it. menuAction is the action that stands
// for this menu inside a parent menu or menu bar.
QtBindingTable menuTable()
{
    return {"QMenu",
            {
                method<QMenu>("QObject* menuAction()", [](QMenu *m, const Args &) { return object(m->menuAction()); }),
                method<QMenu>("QObject* activeAction()", [](QMenu *m, const Args &) { return object(m->activeAction()); }),
                method<QMenu>("void setActiveAction(QObject* action)", [](QMenu *m, const Args &a) { m->setActiveAction(actionArgument(a, 0)); return QVariant(); }),
                method<QMenu>("QRect actionGeometry(QObject* action)", [](QMenu *m, const Args &a) { QAction *action = actionArgument(a, 0); return action ? m->actionGeometry(action) : QRect(); }),
                method<QMenu>("QObject* actionAt(QPoint pos)", [](QMenu *m, const Args &a) { return object(m->actionAt(a.at(0).toPoint())); }),
                method<QMenu>("bool isEmpty()", [](QMenu *m, const Args &) { return m->isEmpty(); }),
            }};
}

// These are the menu-bar counterparts of the QMenu calls. activeAction is the highlighted
// top-level entry, and null checks guard actionGeometry as they do in QMenu.
QtBindingTable menuBarTable()
{
    return {"QMenuBar",
            {
                method<QMenuBar>("QObject* activeAction()", [](QMenuBar *m, const Args &) { return object(m->activeAction()); }),
                method<QMenuBar>("QRect actionGeometry(QObject* action)", [](QMenuBar *m, const Args &a) { QAction *action = actionArgument(a, 0); return action ? m->actionGeometry(action) : QRect(); }),
                method<QMenuBar>("QObject* actionAt(QPoint pos)", [](QMenuBar *m, const Args &a) { return object(m->actionAt(a.at(0).toPoint())); }),
            }};
}

// parentWidget is the action's QObject parent narrowed to a widget, or null when the parent is
// missing or is not a widget. associatedWidgets comes from the QtCompat helper. data() is the
// value the application attached to the action. menu() gives the submenu an action opens, if any.
QtBindingTable actionTable()
{
    return {"QAction",
            {
                method<QAction>("QObject* menu()", [](QAction *x, const Args &) { return object(x->menu()); }),
                method<QAction>("QObject* parentWidget()", [](QAction *x, const Args &) { return object(qobject_cast<QWidget *>(x->parent())); }),
                method<QAction>("QVariantList associatedWidgets()", [](QAction *x, const Args &) { return objects(QtCompat::associatedWidgets(x)); }),
                method<QAction>("QObject* actionGroup()", [](QAction *x, const Args &) { return object(x->actionGroup()); }),
                method<QAction>("QVariant data()", [](QAction *x, const Args &) { return x->data(); }),
                method<QAction>("bool isSeparator()", [](QAction *x, const Args &) { return x->isSeparator(); }),
                method<QAction>("bool isChecked()", [](QAction *x, const Args &) { return x->isChecked(); }),
                method<QAction>("bool isCheckable()", [](QAction *x, const Args &) { return x->isCheckable(); }),
                method<QAction>("bool isEnabled()", [](QAction *x, const Args &) { return x->isEnabled(); }),
                method<QAction>("bool isVisible()", [](QAction *x, const Args &) { return x->isVisible(); }),
            }};
}

// stepBy changes the value by steps times singleStep, as the arrow keys would, within the range:
// with singleStep 5, stepBy(2) adds 10. interpretText makes the spin box take over the text typed
// into its editor.
QtBindingTable abstractSpinBoxTable()
{
    return {"QAbstractSpinBox",
            {
                method<QAbstractSpinBox>("void stepBy(int steps)", [](QAbstractSpinBox *s, const Args &a) { s->stepBy(a.at(0).toInt()); return QVariant(); }),
                method<QAbstractSpinBox>("void interpretText()", [](QAbstractSpinBox *s, const Args &) { s->interpretText(); return QVariant(); }),
                method<QAbstractSpinBox>("bool isReadOnly()", [](QAbstractSpinBox *s, const Args &) { return s->isReadOnly(); }),
            }};
}

// setRange sets both limits in one call, and the current value is clamped into the new range.
QtBindingTable spinBoxTable()
{
    return {"QSpinBox",
            {
                method<QSpinBox>("void setRange(int minimum, int maximum)", [](QSpinBox *s, const Args &a) { s->setRange(a.at(0).toInt(), a.at(1).toInt()); return QVariant(); }),
            }};
}

QtBindingTable doubleSpinBoxTable()
{
    return {"QDoubleSpinBox",
            {
                method<QDoubleSpinBox>("void setRange(double minimum, double maximum)", [](QDoubleSpinBox *s, const Args &a) { s->setRange(a.at(0).toDouble(), a.at(1).toDouble()); return QVariant(); }),
            }};
}

// QSlider and QScrollBar: their API is their base's.
QtBindingTable abstractSliderTable()
{
    // triggerAction takes a QAbstractSlider::SliderAction as an int and moves the value as a
    // keyboard or click would, for example by one page step. isSliderDown is true while the handle
    // is held.
    return {"QAbstractSlider",
            {
                method<QAbstractSlider>("void triggerAction(int action)", [](QAbstractSlider *s, const Args &a) { s->triggerAction(QAbstractSlider::SliderAction(a.at(0).toInt())); return QVariant(); }),
                method<QAbstractSlider>("bool isSliderDown()", [](QAbstractSlider *s, const Args &) { return s->isSliderDown(); }),
            }};
}

// viewport is the widget the content is drawn in. The scroll bars are QScrollBar objects, so the
// QAbstractSlider table above applies to them.
QtBindingTable abstractScrollAreaTable()
{
    return {"QAbstractScrollArea",
            {
                method<QAbstractScrollArea>("QObject* viewport()", [](QAbstractScrollArea *s, const Args &) { return object(s->viewport()); }),
                method<QAbstractScrollArea>("QObject* verticalScrollBar()", [](QAbstractScrollArea *s, const Args &) { return object(s->verticalScrollBar()); }),
                method<QAbstractScrollArea>("QObject* horizontalScrollBar()", [](QAbstractScrollArea *s, const Args &) { return object(s->horizontalScrollBar()); }),
            }};
}

// result holds the code the dialog was closed with: QDialog::Accepted or Rejected after accept()
// or reject(). setResult stores a code without closing the dialog.
QtBindingTable dialogTable()
{
    return {"QDialog",
            {
                method<QDialog>("int result()", [](QDialog *d, const Args &) { return d->result(); }),
                method<QDialog>("void setResult(int result)", [](QDialog *d, const Args &a) { d->setResult(a.at(0).toInt()); return QVariant(); }),
            }};
}

// button and standardButton translate between QMessageBox::StandardButton values, passed as ints,
// and button objects. button answers null for a standard button the box lacks. standardButton
// answers NoButton for a custom button or for an argument that is no button. clickedButton stays
// null until a button has been pressed.
QtBindingTable messageBoxTable()
{
    return {"QMessageBox",
            {
                method<QMessageBox>("QVariantList buttons()", [](QMessageBox *m, const Args &) { return objects(m->buttons()); }),
                method<QMessageBox>("QObject* button(int which)", [](QMessageBox *m, const Args &a) { return object(m->button(QMessageBox::StandardButton(a.at(0).toInt()))); }),
                method<QMessageBox>("QObject* defaultButton()", [](QMessageBox *m, const Args &) { return object(m->defaultButton()); }),
                method<QMessageBox>("QObject* escapeButton()", [](QMessageBox *m, const Args &) { return object(m->escapeButton()); }),
                method<QMessageBox>("QObject* clickedButton()", [](QMessageBox *m, const Args &) { return object(m->clickedButton()); }),
                method<QMessageBox>("QObject* checkBox()", [](QMessageBox *m, const Args &) { return object(m->checkBox()); }),
                method<QMessageBox>("int standardButton(QObject* button)", [](QMessageBox *m, const Args &a) { return int(m->standardButton(qobject_cast<QAbstractButton *>(a.at(0).value<QObject *>()))); }),
            }};
}

// menuBar() and statusBar() create an empty bar when the window has none, whereas menuWidget()
// reports only what is set. centralWidget is null until the application sets one.
QtBindingTable mainWindowTable()
{
    return {"QMainWindow",
            {
                method<QMainWindow>("QObject* menuBar()", [](QMainWindow *w, const Args &) { return object(w->menuBar()); }),
                method<QMainWindow>("QObject* menuWidget()", [](QMainWindow *w, const Args &) { return object(w->menuWidget()); }),
                method<QMainWindow>("QObject* statusBar()", [](QMainWindow *w, const Args &) { return object(w->statusBar()); }),
                method<QMainWindow>("QObject* centralWidget()", [](QMainWindow *w, const Args &) { return object(w->centralWidget()); }),
            }};
}

// currentMessage is the temporary message on show, and is empty when none is.
QtBindingTable statusBarTable()
{
    return {"QStatusBar",
            {
                method<QStatusBar>("QString currentMessage()", [](QStatusBar *s, const Args &) { return s->currentMessage(); }),
            }};
}

// text() reads the clipboard's plain text only; setText replaces the clipboard content with plain
// text.
QtBindingTable clipboardTable()
{
    return {"QClipboard",
            {
                method<QClipboard>("QString text()", [](QClipboard *c, const Args &) { return c->text(); }),
                method<QClipboard>("void setText(QString text)", [](QClipboard *c, const Args &a) { c->setText(a.at(0).toString()); return QVariant(); }),
            }};
}

// Static: a test calls them as QApplication.focusWidget(). The widget ones answer nothing
// in an application without widgets; the clipboard needs a GUI application.
QtBindingTable applicationTable()
{
    // Point forms of widgetAt take global screen coordinates, as mapToGlobal produces. focusObject
    // and focusWindow come from QGuiApplication and also cover windows without widgets.
    // keyboardModifiers and mouseButtons return Qt flag sets as ints, so several keys or buttons
    // held together add up. arguments() is the application's command line.
    return {"QApplication",
            {
                staticMethod("QObject* instance()", [](const Args &) { return object(QCoreApplication::instance()); }),
                staticMethod("QObject* focusWidget()", [](const Args &) { return object(QApplication::focusWidget()); }),
                staticMethod("QObject* activeWindow()", [](const Args &) { return object(QApplication::activeWindow()); }),
                staticMethod("QObject* activeModalWidget()", [](const Args &) { return object(QApplication::activeModalWidget()); }),
                staticMethod("QObject* activePopupWidget()", [](const Args &) { return object(QApplication::activePopupWidget()); }),
                staticMethod("QVariantList topLevelWidgets()", [](const Args &) { return objects(QApplication::topLevelWidgets()); }),
                staticMethod("QObject* widgetAt(int x, int y)", [](const Args &a) { return object(QApplication::widgetAt(pointArgument(a, 0))); }),
                staticMethod("QObject* widgetAt(QPoint pos)", [](const Args &a) { return object(QApplication::widgetAt(a.at(0).toPoint())); }),
                staticMethod("QObject* focusObject()", [](const Args &) { return object(QGuiApplication::focusObject()); }),
                staticMethod("QObject* focusWindow()", [](const Args &) { return object(QGuiApplication::focusWindow()); }),
                staticMethod("QObject* clipboard()", [](const Args &) {
                    // The qobject_cast checks the live instance, so a process with only a
                    // QCoreApplication gets null instead of a call into QGuiApplication.
                    return object(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr);
                }),
                staticMethod("QString applicationName()", [](const Args &) { return QCoreApplication::applicationName(); }),
                staticMethod("QString applicationVersion()", [](const Args &) { return QCoreApplication::applicationVersion(); }),
                staticMethod("QString organizationName()", [](const Args &) { return QCoreApplication::organizationName(); }),
                staticMethod("QStringList arguments()", [](const Args &) { return QCoreApplication::arguments(); }),
                staticMethod("int keyboardModifiers()", [](const Args &) { return int(QGuiApplication::keyboardModifiers()); }),
                staticMethod("int mouseButtons()", [](const Args &) { return int(QGuiApplication::mouseButtons()); }),
            }};
}

} // namespace

// Collects every table of this file into one list, and each call builds all of them afresh.
std::vector<QtBindingTable> widgetBindingTables()
{
    // A new table must be added to this list as well, or none of its methods reach a script.
    return {objectTable(),       widgetTable(),         windowTable(),         abstractButtonTable(), pushButtonTable(),
            toolButtonTable(),   lineEditTable(),       textEditTable(),       plainTextEditTable(),  textDocumentTable(),
            comboBoxTable(),     tabWidgetTable(),      tabBarTable(),         stackedWidgetTable(),  menuTable(),
            menuBarTable(),      actionTable(),         abstractSpinBoxTable(), spinBoxTable(),       doubleSpinBoxTable(),
            abstractSliderTable(), abstractScrollAreaTable(), dialogTable(),   messageBoxTable(),     mainWindowTable(),
            statusBarTable(),    clipboardTable(),      applicationTable()};
}

} // namespace Pravik
