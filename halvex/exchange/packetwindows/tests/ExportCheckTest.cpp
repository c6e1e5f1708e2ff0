#include "halvex/exchange/packetwindows/ExportCheckUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/packetwindows/ShowLogFormUnit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using velmor::ExportCheckLine;

namespace {

// Every kind of message: without values, with VAL, with VAL and VAL2 in the
// three shapes; the prefix by ERR; an OPR without a message.
TEST(ExportCheck, LinesOfTheCheckRows)
{
    struct Case
    {
        int err, opr;
        const char* val;
        const char* val2;
        const char* line;
    };
    const Case cases[] = {
        {1, 3, "", "", "Ошибка: Поле «Полное наименование ОУ» должно быть заполнено."},
        {0, 11, "x", "y", "Предупреждение: В ОУ нет выпускных классов"},
        {2, 17, "101", "", "Предупреждение: Не указан этаж аудитории ППЭ 101"},
        {1, 19, "101", "Корпус 2", "Ошибка: Аудитория ППЭ 101 не принадлежит зданию ППЭ: Корпус 2"},
        {0, 21, "Иванова А. П.", "", "Предупреждение: Не указан пол сотрудника - Иванова А. П."},
        {1, 42, "Петров И.", "9Б", "Ошибка: Не указан пол обучающегося - Петров И. из 9Б"},
        {0, 48, "Петров И.", "Петров И.",
         "Предупреждение: В списке учащихся не должно быть повторяющихся записей. Найдено две (или более) записи - "
         "Петров И., Петров И."},
        {1, 52, "", "", "Ошибка: В ОУ присутствует помещение с незаполненным кодом аудитории."},
        {1, 44, "Петров И.", "9Б", "Ошибка: проверка 44 - Петров И., 9Б"},
        {0, 0, "", "", "Предупреждение: проверка 0"},
        {0, 99, "", "9Б", "Предупреждение: проверка 99, 9Б"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportCheckLine(c.err, c.opr, QString::fromUtf8(c.val), QString::fromUtf8(c.val2)),
                  QString::fromUtf8(c.line))
            << c.opr;
}

class ExportCheckOnFixture : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    velmor::TChildDM dm;
    QStringList shown; // the log window's lines, when it showed
    QString caption;

    void SetUp() override
    {
        h.host->Connector().DatabaseLevel = 1;
        h.school.clearCalls();
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [this] { readAndClose(); });
    }

    void addRow(int seq, int err, int opr, const QString& val = {})
    {
        h.school.addRow(QStringLiteral("FX_EXPORT_CHECK"),
                        {{"SEQ", seq}, {"ERR", err}, {"OPR", opr}, {"VAL", val.isEmpty() ? fb::Value() : val}});
    }

    QTimer closer;

    // Runs the check; a log window that shows is read and closed.
    bool check()
    {
        closer.start();
        struct Stop
        {
            QTimer& timer;
            ~Stop() { timer.stop(); }
        } stop{closer};
        return velmor::CheckExportData(dm);
    }

    void readAndClose()
    {
        if (auto* form = qobject_cast<velmor::TShowLogForm*>(QApplication::activeModalWidget())) {
            closer.stop();
            caption = form->windowTitle();
            shown = form->memoLog->toPlainText().split(QLatin1Char('\n'));
            EXPECT_TRUE(form->memoLog->isReadOnly());
            form->btnClose->click();
        }
    }
};

// Warnings only: the window shows them and the export goes on; one error
// among them stops it; no rows: no window; the graduating classes are set
// first and the transaction is not left running.
TEST_F(ExportCheckOnFixture, WarningsGoOnAnErrorStopsNoRowsNoWindow)
{
    EXPECT_TRUE(check());
    EXPECT_TRUE(shown.isEmpty());
    const auto calls = h.school.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].proc, QStringLiteral("GIA_CLASS_GRADUATING_SET"));
    EXPECT_EQ(calls[1].proc, QStringLiteral("GIA_OU_EXPORT_CHECK"));
    EXPECT_FALSE(h.host->Connector().trBase.isActive());

    addRow(1, 0, 11);
    addRow(2, 2, 21, QStringLiteral("Иванова А. П."));
    EXPECT_TRUE(check());
    EXPECT_EQ(caption, QStringLiteral("Экспорт данных"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Предупреждение: В ОУ нет выпускных классов"),
                                  QStringLiteral("Предупреждение: Не указан пол сотрудника - Иванова А. П.")}));

    shown.clear();
    addRow(3, 1, 5);
    EXPECT_FALSE(check());
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.last(), QStringLiteral("Ошибка: Поле «Номер ОУ» должно содержать только цифры."));
    EXPECT_FALSE(h.host->Connector().trBase.isActive());
}

// Above level 1 nothing runs; a failing statement passes on and leaves no
// transaction running.
TEST_F(ExportCheckOnFixture, OtherLevelsRunNothingAndErrorsPassOn)
{
    addRow(1, 1, 5);
    h.host->Connector().DatabaseLevel = 2;
    EXPECT_TRUE(check());
    EXPECT_TRUE(h.school.calls().isEmpty());
    EXPECT_TRUE(shown.isEmpty());

    h.host->Connector().DatabaseLevel = 1;
    h.school.setBehaviour(QStringLiteral("GIA_OU_EXPORT_CHECK"), QStringLiteral("raise"), QStringLiteral("сбой"));
    EXPECT_THROW(check(), os::Exception);
    EXPECT_FALSE(h.host->Connector().trBase.isActive());
}

} // namespace
