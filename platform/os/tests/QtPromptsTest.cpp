#include "platform/os/QtPrompts.h"

#include "testsupport/ModalDriver.h"
#include "testsupport/TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTableView>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The lines a message box's label shows its text on.
int shownLines(const QLabel* label)
{
    const QFontMetrics fm(label->font());
    const QRect br = fm.boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20),
                                     Qt::AlignLeft | Qt::TextWordWrap, label->text());
    return qRound(double(br.height()) / fm.lineSpacing());
}

// The words a wrapped line of the label leaves alone on a line.
QStringList loneWords(const QLabel* label)
{
    QStringList lone;
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
        QTextLayout layout(line, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(label->contentsRect().width());
            const QString part = line.mid(l.textStart(), l.textLength()).trimmed();
            if (!part.contains(QLatin1Char(' ')) && part != line.trimmed())
                lone << part;
        }
        layout.endLayout();
    }
    return lone;
}

struct Shown
{
    QStringList cut;
    QStringList lone;
    int lines = 0;
    int textLines = 0;
};

Shown showMessage(const QString& text, os::MsgType type = os::MsgType::Warning)
{
    Shown shown;
    onNextModal([&shown](QWidget* modal) {
        auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shown.cut = textfit::findCutTexts(modal);
        shown.lines = label ? shownLines(label) : -1;
        shown.lone = label ? loneWords(label) : QStringList{QStringLiteral("no label")};
        shown.textLines = label ? label->text().count(QLatin1Char('\n')) + 1 : -1;
        modal->findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    os::QtPrompts prompts;
    os::MessageRequest request;
    request.text = text;
    request.type = type;
    prompts.message(request);
    return shown;
}

} // namespace

// Texts laid out in lines by hand are shown in those lines, no word wrapped
// onto a line of its own, and the caption fits its title bar beside a window
// manager's buttons even over a one-word text.
TEST(QtPromptsTest, MessageBoxesShowTheirLinesWholeAndTheirCaption)
{
    const QString texts[] = {
        QStringLiteral("База данных не найдена.\r\rДля возможности обновления базы на компьютере должна быть "
                       "установлена\rлибо серверная, либо клиентская часть программы."),
        QStringLiteral("Для работы с комплексом \"Quillon\"\rбазу данных необходимо обновить.\r\rЗакройте все "
                       "программы, работающие с базой данных,\rи выполните обновление с помощью программы\r"
                       "BaseUpdate_JX.exe на установочном компакт-диске."),
        QStringLiteral("Неверный пароль."),
    };
    for (const QString& text : texts) {
        const Shown shown = showMessage(text);
        EXPECT_TRUE(textfit::whole(shown.cut));
        EXPECT_EQ(shown.lines, shown.textLines) << text.toStdString();
    }
}

// A box asked for without an owner while the program's window is not the
// active one (a document it opened took the focus) opens over that window.
TEST(QtPromptsTest, ABoxWithoutAnOwnerOpensOverTheProgramsWindow)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Обновление БД"));
    window.show();
    ASSERT_EQ(QApplication::activeWindow(), nullptr) << "the window's activation waits in the queue";
    const QWidget* parent = nullptr;
    onNextModal([&parent](QWidget* modal) {
        parent = modal->parentWidget();
        modal->findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    os::QtPrompts prompts;
    os::MessageRequest request;
    request.text = QStringLiteral("Обновление не выполнено.");
    request.type = os::MsgType::Error;
    prompts.message(request);
    EXPECT_EQ(parent, &window);
}

// «Справка» shows the help and leaves the question open for its answer;
// a box that has no help to show offers no «Справка».
TEST(QtPromptsTest, HelpShowsTheHelpAndTheQuestionStaysForItsAnswer)
{
    os::QtPrompts prompts;
    os::MessageRequest request;
    request.text = QStringLiteral("Удалить пользователя \"Иванова\"?");
    request.type = os::MsgType::Confirmation;
    request.buttons = os::Button::Yes | os::Button::No | os::Button::Help;
    request.focus = os::Button::No;
    int helped = 0;
    request.showHelp = [&helped] { ++helped; };
    int shown = 0;
    QString defaultButton;
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        ++shown;
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        defaultButton = box->defaultButton() ? box->defaultButton()->objectName() : QString();
        if (shown == 1) {
            onNextModal(answer);
            box->findChild<QPushButton*>(QStringLiteral("Help"))->click();
        } else {
            box->findChild<QPushButton*>(QStringLiteral("No"))->click();
        }
    };
    onNextModal(answer);
    EXPECT_EQ(prompts.message(request), os::ModalResult::No);
    EXPECT_EQ(helped, 1);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(defaultButton, QStringLiteral("No"));

    request.showHelp = nullptr;
    bool offered = true;
    onNextModal([&offered](QWidget* modal) {
        offered = modal->findChild<QPushButton*>(QStringLiteral("Help")) != nullptr;
        modal->findChild<QPushButton*>(QStringLiteral("No"))->click();
    });
    EXPECT_EQ(prompts.message(request), os::ModalResult::No);
    EXPECT_FALSE(offered);
}

// A save dialog for a file that is added to does not ask whether to
// replace an existing one; one that writes a file anew asks.
TEST(QtPromptsTest, AFileAddedToIsChosenWithoutTheQuestionOfReplacingIt)
{
    os::QtPrompts prompts;
    for (const bool adds : {true, false}) {
        SCOPED_TRACE(adds);
        bool asks = true;
        bool shown = false;
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            shown = dialog != nullptr;
            asks = dialog && !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        });
        os::FileRequest request;
        request.filter = QStringLiteral("Ini-файлы (*.ini)");
        request.addsToFile = adds;
        EXPECT_TRUE(prompts.saveFile(request).isEmpty());
        EXPECT_TRUE(shown);
        EXPECT_EQ(asks, !adds);
    }
}

// A line wider than the screen allows wraps, yet leaves no word alone.
TEST(QtPromptsTest, AnOverlongLineWrapsWithoutALoneWord)
{
    QString line;
    for (int i = 0; line.size() < 400; ++i)
        line += QStringLiteral("слово%1 ").arg(i);
    line += QStringLiteral("последнее");
    const Shown shown = showMessage(line);
    EXPECT_GT(shown.lines, 1);
    EXPECT_TRUE(shown.lone.isEmpty()) << shown.lone.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(textfit::whole(shown.cut));
}

// The checker names what is cut and by how much, and keeps quiet about what
// fits or what the table of exceptions excuses.
TEST(TextFitTest, NamesEveryCutTextAndPassesWhatFits)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Очень длинный заголовок окна, которому мало места"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("Пользователь должен изменить пароль"));
    label->setObjectName(QStringLiteral("lCaption"));
    auto* wrapped = new QLabel(QStringLiteral("Короткие слова и одно непомерноудлинённоеслово"));
    wrapped->setObjectName(QStringLiteral("lWrapped"));
    wrapped->setWordWrap(true);
    auto* check = new QCheckBox(QStringLiteral("Заблокирован"));
    check->setObjectName(QStringLiteral("cbLocked"));
    auto* button = new QPushButton(QStringLiteral("Сохранить изменения"));
    button->setObjectName(QStringLiteral("bSave"));
    auto* group = new QGroupBox(QStringLiteral("Учебный коллектив или деление групп"));
    group->setObjectName(QStringLiteral("gbBand"));
    auto* edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("eLogin"));
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("cbRole"));
    combo->addItems({QStringLiteral("Библиотекарь"), QStringLiteral("Заместитель директора")});
    auto* model = new QStandardItemModel(1, 2, &dialog);
    model->setHorizontalHeaderLabels({QStringLiteral("Имя компьютера"), QStringLiteral("ФИО")});
    auto* table = new QTableView;
    table->setObjectName(QStringLiteral("gUsers"));
    table->setModel(model);
    for (QWidget* w : std::initializer_list<QWidget*>{label, wrapped, check, button, group, edit, combo, table})
        layout->addWidget(w);
    for (QWidget* w : std::initializer_list<QWidget*>{label, wrapped, check, button, group, edit, combo})
        w->setFixedWidth(60);
    table->horizontalHeader()->resizeSection(0, 40);
    dialog.setFixedSize(200, 500);
    dialog.show();

    const QStringList cut = textfit::findCutTexts(&dialog);
    const QString all = cut.join(QLatin1Char('\n'));
    for (const char* expected :
         {"window title 'Очень длинный", "QLabel 'lCaption' text 'Пользователь должен изменить пароль' needs",
          "QLabel 'lWrapped' word 'непомерноудлинённоеслово' needs", "QCheckBox 'cbLocked' text",
          "QPushButton 'bSave' text", "QGroupBox 'gbBand' title", "QLineEdit 'eLogin' field for '10 characters'",
          "QComboBox 'cbRole' text 'Библиотекарь'", "QHeaderView (in 'gUsers') column 'Имя компьютера'"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << "\nin:\n" << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("'ФИО'"))) << all.toStdString();

    textfit::Options excused;
    excused.checkTitle = false;
    excused.exceptions = {{QStringLiteral("lCaption"), QStringLiteral("a test")},
                          {QStringLiteral("Имя компьютера"), QStringLiteral("a test")}};
    const QString rest = textfit::findCutTexts(&dialog, excused).join(QLatin1Char('\n'));
    EXPECT_FALSE(rest.contains(QStringLiteral("lCaption")) || rest.contains(QStringLiteral("Имя компьютера"))
                 || rest.contains(QStringLiteral("window title")))
        << rest.toStdString();

    // Given room, the same widgets pass.
    for (QWidget* w : std::initializer_list<QWidget*>{label, wrapped, check, button, group, edit, combo}) {
        w->setMinimumWidth(0);
        w->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    table->horizontalHeader()->resizeSection(0, 200);
    dialog.setFixedSize(700, 500);
    EXPECT_TRUE(textfit::showsWhole(&dialog));
}

// A cell that wraps its words still cuts a word longer than its column: the
// checker names it, at the width the view's delegate lays the text out in,
// and passes the same cell once the column holds its longest word.
TEST(TextFitTest, AWrappedCellWithAWordWiderThanItsColumnIsCut)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* model = new QStandardItemModel(1, 2, &dialog);
    model->setHorizontalHeaderLabels({QStringLiteral("Вид"), QStringLiteral("Номер")});
    model->setItem(0, 0, new QStandardItem(QStringLiteral("Свидетельство о рождении")));
    model->setItem(0, 1, new QStandardItem(QStringLiteral("123456")));
    auto* table = new QTableView;
    table->setObjectName(QStringLiteral("gDocuments"));
    table->setWordWrap(true);
    table->setModel(model);
    layout->addWidget(table);
    dialog.setFixedSize(500, 300);
    dialog.show();
    const QFontMetrics fm(table->font());
    const int word = fm.horizontalAdvance(QStringLiteral("Свидетельство"));
    // Wide enough for «о рождении» on a line, not for the long word.
    table->horizontalHeader()->resizeSection(0, word - 4);
    table->setRowHeight(0, 4 * fm.height());
    QString all = textfit::findCutTexts(&dialog).join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("cell (word) 'Свидетельство о рождении' needs"))) << all.toStdString();

    table->horizontalHeader()->resizeSection(0, word + 20);
    all = textfit::findCutTexts(&dialog).join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("Свидетельство"))) << all.toStdString();
}

// The header draws the caption of a column its view's selection is in bold:
// a caption that fits in the plain font is cut there, and only there.
TEST(TextFitTest, ACaptionIsMeasuredBoldWhereItsColumnHoldsTheSelection)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* model = new QStandardItemModel(1, 2, &dialog);
    model->setHorizontalHeaderLabels({QStringLiteral("Сокращенное"), QStringLiteral("Наименование")});
    auto* table = new QTableView;
    table->setObjectName(QStringLiteral("gValues"));
    table->setModel(model);
    layout->addWidget(table);
    dialog.setFixedSize(500, 300);
    dialog.show();
    QHeaderView& header = *table->horizontalHeader();
    QFont bold = header.font();
    bold.setBold(true);
    ASSERT_GT(QFontMetrics(bold).horizontalAdvance(QStringLiteral("Наименование")),
              QFontMetrics(header.font()).horizontalAdvance(QStringLiteral("Наименование")) + 4);
    QStyleOptionHeader opt;
    opt.initFrom(&header);
    opt.text = QStringLiteral("Наименование");
    for (int c = 0; c < 2; ++c)
        header.resizeSection(c, header.style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), &header).width() + 2);
    table->selectionModel()->clearSelection();
    EXPECT_TRUE(textfit::showsWhole(&dialog));

    table->selectionModel()->select(model->index(0, 1), QItemSelectionModel::Select);
    const QString all = textfit::findCutTexts(&dialog).join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("column 'Наименование'"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("'Сокращенное'"))) << all.toStdString();
}
