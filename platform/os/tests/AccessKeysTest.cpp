// The menus' access letters and F10, with real key events in a main window
// holding two document windows with bars of their own.

#include "platform/os/AccessKeys.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList given(const QStringList& captions, const QString& taken = {})
{
    QList<QAction*> items;
    QObject owner;
    for (const QString& c : captions) {
        items << new QAction(c, &owner);
        if (c == QLatin1String("-"))
            items.last()->setSeparator(true);
    }
    os::giveAccessKeys(items, taken);
    QStringList out;
    for (const QAction* a : items)
        out << a->text();
    return out;
}

} // namespace

TEST(AccessKeys, EachItemGetsALetterNoOtherHas)
{
    const struct
    {
        QStringList captions;
        QString taken;
        QStringList expected;
    } cases[] = {
        {{"Добавить", "Редактировать", "Отчеты", "Сервис"}, {},
         {"&Добавить", "&Редактировать", "&Отчеты", "&Сервис"}},
        // A word's first letter before any other; a letter taken elsewhere
        // counts; an item with every letter taken goes without.
        {{"Сохранить", "Сохранить как", "Справка", "С"}, {}, {"&Сохранить", "Сохранить &как", "С&правка", "С"}},
        {{"Окно"}, QStringLiteral("о"), {"О&кно"}},
        // A mark already there stays, whatever comes before it.
        {{"Формат", "&Файл"}, {}, {"Ф&ормат", "&Файл"}},
        // An "&" of the text stays one; separators and empty items are left.
        {{"A && B", "-", ""}, {}, {"&A && B", "-", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(given(c.captions, c.taken), c.expected) << c.captions.join(u'|').toStdString();

    EXPECT_EQ(os::plainCaption(QStringLiteral("Со&храненные && прочие")), QStringLiteral("Сохраненные & прочие"));
    EXPECT_EQ(os::accessLetter(QStringLiteral("A && &b")), QChar(u'B'));
    EXPECT_TRUE(os::accessLetter(QStringLiteral("A && B")).isNull());
    EXPECT_EQ(os::literalCaption(QStringLiteral("A & B")), QStringLiteral("A && B"));
}

// The main window's bar has its own letters; each document window's bar
// takes the same letters as the others, none of the main bar's; F10 and
// Alt+letter open the bar of the document window that has the focus, and
// the main bar when none has. Alt alone opens the document window's bar.
TEST(AccessKeys, DocumentWindowsBarsAnswerF10AndAltLetters)
{
    QMainWindow main;
    QMenu* mainMenu = main.menuBar()->addMenu(QStringLiteral("&Окно"));
    mainMenu->addAction(QStringLiteral("Каскад"));
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    QMenuBar* bars[2] = {};
    QLineEdit* fields[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        bars[i] = new QMenuBar(form);
        layout->setMenuBar(bars[i]);
        bars[i]->addMenu(QStringLiteral("Отчеты"))->addAction(QStringLiteral("Список класса"));
        bars[i]->addMenu(QStringLiteral("Сервис"))->addAction(QStringLiteral("История"));
        fields[i] = new QLineEdit(form);
        layout->addWidget(fields[i]);
        area->addSubWindow(form)->show();
    }
    main.resize(640, 480);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    for (QMenuBar* bar : bars) {
        QStringList titles;
        for (const QAction* a : bar->actions())
            titles << a->text();
        EXPECT_EQ(titles, (QStringList{"О&тчеты", "&Сервис"}));
    }

    const auto activeTitle = [](QMenuBar* bar) {
        return bar->activeAction() ? os::plainCaption(bar->activeAction()->text()) : QString();
    };
    const auto closeMenus = [&] {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            QCoreApplication::processEvents();
        }
    };

    fields[1]->setFocus();
    area->setActiveSubWindow(area->subWindowList().at(1));
    QTest::keyClick(main.windowHandle(), Qt::Key_F10);
    EXPECT_EQ(activeTitle(bars[1]), QStringLiteral("Отчеты"));
    EXPECT_EQ(activeTitle(bars[0]), QString());
    EXPECT_EQ(activeTitle(main.menuBar()), QString());
    // The open menu took its letters on the way.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(static_cast<QMenu*>(QApplication::activePopupWidget())->actions().at(0)->text(),
              QStringLiteral("&Список класса"));
    closeMenus();

    // Alt and a Cyrillic letter, as the keyboard's Russian layout sends it.
    QTest::sendKeyEvent(QTest::Click, main.windowHandle(), Qt::Key(u'С'), QStringLiteral("с"), Qt::AltModifier);
    EXPECT_EQ(activeTitle(bars[1]), QStringLiteral("Сервис"));
    closeMenus();

    // Alt pressed and let go alone: the document window's bar, as F10; with
    // a key between, nothing.
    fields[1]->setFocus();
    QTest::keyClick(main.windowHandle(), Qt::Key_Alt);
    EXPECT_EQ(activeTitle(bars[1]), QStringLiteral("Отчеты"));
    EXPECT_EQ(activeTitle(main.menuBar()), QString());
    closeMenus();
    fields[1]->setFocus();
    QTest::keyPress(main.windowHandle(), Qt::Key_Alt);
    QTest::keyClick(main.windowHandle(), Qt::Key_Z, Qt::AltModifier);
    QTest::keyRelease(main.windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QMenuBar* bar : {bars[0], bars[1], main.menuBar()})
        EXPECT_EQ(activeTitle(bar), QString());

    // No document window with the focus: the main bar.
    area->setActiveSubWindow(nullptr);
    main.setFocus();
    QApplication::setActiveWindow(&main);
    fields[0]->clearFocus();
    fields[1]->clearFocus();
    QTest::keyClick(main.windowHandle(), Qt::Key_F10);
    EXPECT_EQ(activeTitle(main.menuBar()), QStringLiteral("Окно"));
    closeMenus();
}

// In a dialog, a tool button reached by Tab is pressed by Enter as by
// Space; from a field Enter still presses the dialog's default button.
TEST(AccessKeys, EnterPressesTheToolButtonThatHasTheFocus)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QLineEdit(&dialog);
    auto* add = new QToolButton(&dialog);
    add->setText(QStringLiteral("+"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(add), static_cast<QWidget*>(buttons)})
        layout->addWidget(w);
    int added = 0;
    QObject::connect(add, &QToolButton::clicked, [&] { ++added; });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), add);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(add, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_EQ(added, 3);
    EXPECT_TRUE(dialog.isVisible());

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

// In a main window, as in a dialog: Enter presses the button that has the
// focus, and from a field the button drawn as the default; a list or a
// text that takes Enter itself keeps it.
TEST(AccessKeys, EnterPressesAMainWindowsFocusedOrDefaultButton)
{
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* field = new QLineEdit(central);
    auto* text = new QPlainTextEdit(central);
    auto* start = new QPushButton(QStringLiteral("Старт"), central);
    auto* other = new QPushButton(QStringLiteral("Готово"), central);
    start->setDefault(true);
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(text), static_cast<QWidget*>(start),
                       static_cast<QWidget*>(other)})
        layout->addWidget(w);
    window.setCentralWidget(central);
    int started = 0, finished = 0;
    QObject::connect(start, &QPushButton::clicked, [&] { ++started; });
    QObject::connect(other, &QPushButton::clicked, [&] { ++finished; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(started, 1);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(started, 1);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("\n"));
    start->setEnabled(false);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(started, 1);
}
