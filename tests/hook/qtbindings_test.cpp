/*
 * Tests QtBindings, the process-wide table of hand-written methods bound to Qt classes. It checks
 * that the built-in tables parse without faults, that broken signatures become faults rather than
 * methods, and that no binding clashes with what a class's meta-object already offers. It also
 * checks that ClassRegistry presents bindings as ordinary methods, and that every binding is
 * listed on the documentation page. BoundInvokeTest then calls bindings through the invoke
 * handler, passing value objects as arguments, and follows what happens to values, model indexes
 * and item handles when the things they refer to change.
 */
#include "hook/qtbindings.h"
#include "hooktestsupport.h"
#include "objectmodel/class.h"
#include "objectmodel/method.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// The QObject classes with tables, for checking them against what Qt's meta-objects list.
const QMetaObject *const kBoundClasses[] = {
    &QObject::staticMetaObject,           &QWidget::staticMetaObject,          &QWindow::staticMetaObject,
    &QAbstractButton::staticMetaObject,   &QPushButton::staticMetaObject,      &QToolButton::staticMetaObject,
    &QLineEdit::staticMetaObject,         &QTextEdit::staticMetaObject,        &QPlainTextEdit::staticMetaObject,
    &QTextDocument::staticMetaObject,     &QComboBox::staticMetaObject,        &QTabWidget::staticMetaObject,
    &QTabBar::staticMetaObject,           &QStackedWidget::staticMetaObject,   &QMenu::staticMetaObject,
    &QMenuBar::staticMetaObject,          &QAction::staticMetaObject,          &QAbstractSpinBox::staticMetaObject,
    &QSpinBox::staticMetaObject,          &QDoubleSpinBox::staticMetaObject,   &QAbstractSlider::staticMetaObject,
    &QAbstractScrollArea::staticMetaObject, &QDialog::staticMetaObject,        &QMessageBox::staticMetaObject,
    &QMainWindow::staticMetaObject,       &QStatusBar::staticMetaObject,       &QClipboard::staticMetaObject,
    &QAbstractItemModel::staticMetaObject, &QAbstractItemView::staticMetaObject, &QTreeView::staticMetaObject,
    &QTableView::staticMetaObject,        &QListWidget::staticMetaObject,      &QTableWidget::staticMetaObject,
    &QTreeWidget::staticMetaObject,
};

TEST(QtBindingsTest, EveryTableParsesWithTypesQtKnows)
{
    // Faults collect any entry of the built-in tables that failed to parse; an empty list means
    // every entry parsed.
    EXPECT_TRUE(QtBindings::instance().faults().isEmpty()) << qPrintable(QtBindings::instance().faults().join(QLatin1Char('\n')));
}

TEST(QtBindingsTest, ABrokenSignatureOrAnUnknownTypeIsAFaultNotAMethod)
{
    // instance() is shared by the whole process, so the test class added here stays registered;
    // that is why the documentation test skips it.
    QtBindings &bindings = QtBindings::instance();
    const QStringList before = bindings.faults();
    bindings.addTables({{"QtBindingsTestClass",
                         {Binding::staticMethod("int noParenthesis", [](const QVariantList &) { return 1; }),
                          Binding::staticMethod("int takes(NoSuchType value)", [](const QVariantList &) { return 1; }),
                          Binding::staticMethod("int fine(int value)", [](const QVariantList &) { return 1; })}}});
    // The signature without parentheses and the unknown parameter type each add one fault; the
    // test compares against the count taken before, not against zero.
    EXPECT_EQ(bindings.faults().size(), before.size() + 2) << qPrintable(bindings.faults().join(QLatin1Char('\n')));
    EXPECT_TRUE(bindings.faults().last().contains(QLatin1String("NoSuchType")));
    int fine = 0;
    for (const QtBindings::Method *method : bindings.staticMethods())
        fine += method->className == QLatin1String("QtBindingsTestClass");
    // Only the valid entry, fine, becomes a static method of the test class.
    EXPECT_EQ(fine, 1);
}

// A bound method named like a property of its class is never reached (a script reads the
// property), and one like a meta-method with as many arguments makes calls ambiguous.
TEST(QtBindingsTest, NoBoundMethodHidesBehindOrCollidesWithWhatTheMetaObjectLists)
{
    QtBindings &bindings = QtBindings::instance();
    // Every class in kBoundClasses must have at least one binding, and each binding is checked
    // against that class's meta-object.
    for (const QMetaObject *metaObject : kBoundClasses) {
        const QString className = QString::fromLatin1(metaObject->className());
        const QVector<const QtBindings::Method *> bound = bindings.methodsOf(className);
        EXPECT_FALSE(bound.isEmpty()) << qPrintable(className);
        QSet<QString> forms;
        for (const QtBindings::Method *method : bound) {
            // A form is a name and an argument count, such as "itemText/1"; two bindings of the
            // same class may not share one.
            const QString form = method->name + QLatin1Char('/') + QString::number(method->argumentTypes.size());
            EXPECT_FALSE(forms.contains(form)) << "two forms alike: " << qPrintable(className + QStringLiteral("::") + form);
            forms.insert(form);
            EXPECT_LT(metaObject->indexOfProperty(method->name.toLatin1().constData()), 0)
                << qPrintable(className) << "::" << qPrintable(method->name) << " is a property";
            // Checks the meta-methods visible through this meta-object, including inherited ones,
            // by name and parameter count.
            for (int i = 0; i < metaObject->methodCount(); ++i) {
                const QMetaMethod meta = metaObject->method(i);
                EXPECT_FALSE(QString::fromLatin1(meta.name()) == method->name && meta.parameterCount() == method->argumentTypes.size())
                    << qPrintable(className) << ": " << meta.methodSignature().constData() << " is a meta-method already";
            }
        }
    }
}

TEST(QtBindingsTest, TheClassRegistryAnnouncesBoundMethodsAsOrdinaryMethods)
{
    ClassRegistry registry;
    // ClassRegistry builds the QComboBox class from its meta-object together with its bindings.
    const Class *comboBox = registry.classById(registry.classId(&QComboBox::staticMetaObject));
    ASSERT_TRUE(comboBox);
    const QVector<Method *> itemText = comboBox->findMethods(QStringLiteral("itemText"));
    ASSERT_EQ(itemText.size(), 1);
    EXPECT_EQ(itemText.first()->toString(), QStringLiteral("QString itemText(int index)"));
    // Only its id marks the method as a binding.
    EXPECT_TRUE(QtBindings::isBoundId(itemText.first()->id()));
    // Value classes have theirs too.
    const Class *index = registry.classById(registry.typeClassId(QStringLiteral("QModelIndex")));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->findMethods(QStringLiteral("row")).size(), 1);
}

TEST(QtBindingsTest, TheQtApiPageListsEveryBoundMethod)
{
    // PRAVIK_DOCS_DIR gives the directory of the documentation page.
    QFile page(QStringLiteral(PRAVIK_DOCS_DIR "/qt-api.md"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << qPrintable(page.fileName());
    const QString text = QString::fromUtf8(page.readAll());
    for (const QtBindings::Method &method : QtBindings::instance().methods()) {
        if (method.className == QLatin1String("QtBindingsTestClass"))
            continue;
        // Each class must appear in bold, and each signature in backticks, as written by
        // signature().
        EXPECT_TRUE(text.contains(QStringLiteral("**%1**").arg(method.className))) << qPrintable(method.className);
        EXPECT_TRUE(text.contains(QLatin1Char('`') + method.signature() + QLatin1Char('`')))
            << qPrintable(method.className + QStringLiteral(": ") + method.signature());
    }
}

class BoundInvokeTest : public Testing::HookFixture
{
protected:
    // Finds the binding by class, name and argument count. When none matches, it records a failure
    // and returns -1, so the test continues and the invoke call fails.
    int methodId(const QString &className, const QString &name, int arguments)
    {
        for (const QtBindings::Method *method : QtBindings::instance().methodsOf(className)) {
            if (method->name == name && method->argumentTypes.size() == arguments)
                return method->id;
        }
        ADD_FAILURE() << "no " << qPrintable(className) << "::" << qPrintable(name);
        return -1;
    }
    // Makes a value object of the given type and returns only its id.
    int primitive(const QString &type, const QVariant &v) { return idOf(value(QStringLiteral("createPrimitive"), {type, v})); }
    QVariant invoke(const QVariant &target, const QString &className, const QString &name, const QVector<int> &arguments = {})
    {
        // Clears the last error first, so each check sees only the error from this call.
        context.setLastError(QString());
        // The message holds the target id, the method id, and then one object id for each
        // argument.
        ArgumentList message{idOf(target), methodId(className, name, arguments.size())};
        for (int id : arguments)
            message << id;
        return value(QStringLiteral("invoke"), message);
    }
    // The value stored in the registry for a returned reference.
    QVariant valueOf(const QVariant &reference) { return context.objects().find(idOf(reference)).value; }
};

TEST_F(BoundInvokeTest, ArgumentsConvertAndAWrongOneIsRefusedWithALastError)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("red"), QStringLiteral("green")});
    const QVariant ref = context.reference(&combo);
    const QVariant text = invoke(ref, QStringLiteral("QComboBox"), QStringLiteral("itemText"), {primitive(QStringLiteral("int"), 1)});
    EXPECT_EQ(valueOf(text), QStringLiteral("green"));
    // The reference returned by invoke also carries the value, at position 1 of its list form.
    EXPECT_EQ(text.toList().value(1), QStringLiteral("green")) << "the value comes along";
    invoke(ref, QStringLiteral("QComboBox"), QStringLiteral("itemText"), {primitive(QStringLiteral("char*"), QStringLiteral("seven"))});
    EXPECT_TRUE(context.lastError().contains(QLatin1String("cannot be converted to int"))) << qPrintable(context.lastError());
    // A method of another class, on this object.
    QLineEdit edit;
    // The QComboBox method id is sent with a QLineEdit target, so the call is refused because the
    // method does not belong to the target's class.
    invoke(context.reference(&edit), QStringLiteral("QComboBox"), QStringLiteral("itemText"), {primitive(QStringLiteral("int"), 0)});
    EXPECT_TRUE(context.lastError().contains(QLatin1String("is no method of QLineEdit"))) << qPrintable(context.lastError());
}

TEST_F(BoundInvokeTest, AValueKeepsWhatACallChangedInIt)
{
    QPlainTextEdit edit(QStringLiteral("hello world"));
    // textCursor returns a cursor that is held as a value object.
    const QVariant cursor = invoke(context.reference(&edit), QStringLiteral("QPlainTextEdit"), QStringLiteral("textCursor"));
    invoke(cursor, QStringLiteral("QTextCursor"), QStringLiteral("setPosition"), {primitive(QStringLiteral("int"), 6)});
    // setPosition changed the held cursor, so it reports 6, just after "hello ".
    EXPECT_EQ(valueOf(invoke(cursor, QStringLiteral("QTextCursor"), QStringLiteral("position"))), 6);
    EXPECT_EQ(edit.textCursor().position(), 0) << "the editor's own cursor stays";
    invoke(cursor, QStringLiteral("QTextCursor"), QStringLiteral("insertText"), {primitive(QStringLiteral("char*"), QStringLiteral("wide "))});
    // The held cursor still edits the editor's document: inserting at 6 gives "hello wide world".
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("hello wide world")) << "but its text changes the document";
}

TEST_F(BoundInvokeTest, AModelIndexOutlivesItsRowsAndItsModelSafely)
{
    // The list is created on the heap so the test can delete it while the index is still held.
    auto *list = new QListWidget;
    list->addItems({QStringLiteral("a"), QStringLiteral("b")});
    const QVariant model = invoke(context.reference(list), QStringLiteral("QAbstractItemView"), QStringLiteral("model"));
    // Here invoke is given a meta-method index of QAbstractItemModel instead of a binding id;
    // index(1, 0) is the row holding "b".
    const QVariant index = value(QStringLiteral("invoke"),
                                 {idOf(model), QAbstractItemModel::staticMetaObject.indexOfMethod("index(int,int)"),
                                  primitive(QStringLiteral("int"), 1), primitive(QStringLiteral("int"), 0)});
    EXPECT_EQ(context.classes().classById(classOf(index))->name(), QStringLiteral("QModelIndex"));
    EXPECT_EQ(valueOf(invoke(index, QStringLiteral("QModelIndex"), QStringLiteral("data"))), QStringLiteral("b"));
    EXPECT_EQ(value(QStringLiteral("objectToString"), {idOf(index)}).toString(), QStringLiteral("QModelIndex(row 1, column 0)"));
    delete list->takeItem(0);
    // Deleting row 0 moves "b" up, and the held index follows it from row 1 to row 0.
    EXPECT_EQ(valueOf(invoke(index, QStringLiteral("QModelIndex"), QStringLiteral("row"))), 0) << "it follows its row";
    delete list;
    // Once the model is gone, the index reports itself invalid and the call still succeeds.
    EXPECT_EQ(valueOf(invoke(index, QStringLiteral("QModelIndex"), QStringLiteral("isValid"))), false) << "and its model's end";
}

TEST_F(BoundInvokeTest, AnItemHandleFindsItsItemAnewAndRefusesOnceItIsGone)
{
    QTreeWidget tree;
    auto *top = new QTreeWidgetItem(&tree, {QStringLiteral("top")});
    new QTreeWidgetItem(top, {QStringLiteral("child")});
    const QVariant treeRef = context.reference(&tree);
    // The returned item is held as a handle whose class is QTreeWidgetItem.
    const QVariant item = invoke(treeRef, QStringLiteral("QTreeWidget"), QStringLiteral("topLevelItem"), {primitive(QStringLiteral("int"), 0)});
    EXPECT_EQ(context.classes().classById(classOf(item))->name(), QStringLiteral("QTreeWidgetItem"));
    const QVariant child = invoke(item, QStringLiteral("QTreeWidgetItem"), QStringLiteral("child"), {primitive(QStringLiteral("int"), 0)});
    EXPECT_EQ(valueOf(invoke(child, QStringLiteral("QTreeWidgetItem"), QStringLiteral("text"), {primitive(QStringLiteral("int"), 0)})),
              QStringLiteral("child"));
    // A new row above moves the item; its handle follows.
    tree.insertTopLevelItem(0, new QTreeWidgetItem({QStringLiteral("new")}));
    EXPECT_EQ(valueOf(invoke(child, QStringLiteral("QTreeWidgetItem"), QStringLiteral("text"), {primitive(QStringLiteral("int"), 0)})),
              QStringLiteral("child"));
    // The item handle is accepted as an argument where the binding expects a QTreeWidgetItem.
    EXPECT_EQ(valueOf(invoke(treeRef, QStringLiteral("QTreeWidget"), QStringLiteral("indexOfTopLevelItem"), {idOf(item)})), 1);
    EXPECT_EQ(value(QStringLiteral("objectToString"), {idOf(child)}).toString(), QStringLiteral("QTreeWidgetItem 'child'"));
    // Deleting top also deletes its child, so the child handle has nothing left to find.
    delete top;
    invoke(child, QStringLiteral("QTreeWidgetItem"), QStringLiteral("text"), {primitive(QStringLiteral("int"), 0)});
    EXPECT_TRUE(context.lastError().contains(QLatin1String("the QTreeWidgetItem is gone"))) << qPrintable(context.lastError());
    // Even after its item is gone, the handle still converts to a string that marks it as gone.
    EXPECT_EQ(value(QStringLiteral("objectToString"), {idOf(child)}).toString(), QStringLiteral("QTreeWidgetItem (gone)"));
}

} // namespace
} // namespace Pravik
