/*
 * Lists the courses with negative ids in a one-column grid and deletes the chosen one after a
 * question. reload() fills gBase and m_ids from the same query in the same order, so a grid row is
 * also the index of its course id, and aDelExecute relies on that. A deletion counts the results
 * at stake, asks, deletes and then reloads. The queries and the deletion share the transaction
 * dmStat->tDefault, which the destructor commits if it is still active.
 */
#include "BaseList.h"

#include "common/mDialogs.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"

#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const QString CoursesSql = QStringLiteral("SELECT BID, BName FROM BaseDict WHERE BID < 0 ORDER BY BName");
const QString DeleteSql = QStringLiteral("DELETE FROM BASEDICT WHERE BID = ?BID");

// What a course's deletion takes with it: its tests go with the course, the
// attempts at them with the tests (their answers and unit results with
// them), and the pupils' running results with its learning units.
const QString AttemptsSql = QStringLiteral(
    "SELECT COUNT(*) FROM TESTINFO I JOIN TESTS T ON T.TID = I.TITESTID "
    "WHERE T.TBASEID = ?BID AND EXISTS (SELECT 1 FROM TARNEL X WHERE X.BASEID = T.TBASEID AND X.TNAME = T.TNAME)");
// UNION ALL may repeat a pupil, and the outer DISTINCT removes the repeats: a pupil with two
// attempts and three unit results counts once.
const QString PupilsSql = QStringLiteral(
    "SELECT COUNT(DISTINCT U) FROM ("
    "SELECT I.TIUSERID AS U FROM TESTINFO I JOIN TESTS T ON T.TID = I.TITESTID "
    "WHERE T.TBASEID = ?BID AND EXISTS (SELECT 1 FROM TARNEL X WHERE X.BASEID = T.TBASEID AND X.TNAME = T.TNAME) "
    "UNION ALL SELECT R.ZRUSERID FROM ZUNRESULT R JOIN ZUNDICT Z ON Z.ZID = R.ZRZUNID "
    "JOIN TOPICDICT P ON P.TID = Z.ZTOPICID WHERE P.TBASEID = ?BID)");

// The Russian form of a word after a count: one, few (2-4) or many.
QString counted(qint64 n, const char* one, const char* few, const char* many)
{
    // The last two digits are tested first because 11 to 14 break the rule of the last digit: 12
    // takes many, but 22 takes few. 1 and 21 take one; 0, 5 and 111 take many.
    const qint64 tens = n % 100, units = n % 10;
    const char* word = (tens >= 11 && tens <= 14) ? many : units == 1 ? one : (units >= 2 && units <= 4) ? few : many;
    return QString::number(n) + u' ' + QString::fromUtf8(word);
}
} // namespace

QString TBaseListForm::DeleteQuestion(const QString& courseName, qint64 attempts, qint64 pupils)
{
    if (attempts == 0 && pupils == 0)
        return AreYouSure;
    QString text = QStringLiteral("Вместе с курсом «%1» будут удалены и результаты: ").arg(courseName);
    // Attempts can be zero while pupils is not, since unit results count pupils too; the sentence
    // then names the pupils alone. The pupils' words are in the genitive to follow the attempts,
    // as in "3 попытки 1 учащегося".
    if (attempts > 0)
        text += counted(attempts, "попытка", "попытки", "попыток") + u' ';
    text += counted(pupils, "учащегося", "учащихся", "учащихся") + QStringLiteral(".\n") + AreYouSure;
    return text;
}

TBaseListForm::TBaseListForm(QWidget* parent)
    : QDialog(parent)
    , gBase(new QTableWidget(this))
    , bClose(new QPushButton(QStringLiteral("Закрыть"), this))
    , bDelete(new QPushButton(QStringLiteral("Удалить"), this))
{
    setWindowTitle(QStringLiteral("Учебные курсы"));
    resize(493, 381);
    setWindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    gBase->setColumnCount(1);
    gBase->setHorizontalHeaderLabels({QStringLiteral("Название")});
    gBase->horizontalHeader()->setStretchLastSection(true);
    gBase->verticalHeader()->hide();
    gBase->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list of rows: Tab goes on to the next part of the window.
    gBase->setTabKeyNavigation(false);
    gBase->setSelectionBehavior(QAbstractItemView::SelectRows);
    gBase->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(bClose);
    buttons->addWidget(bDelete);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(gBase, 1);
    layout->addLayout(buttons);

    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(bDelete, &QPushButton::clicked, this, &TBaseListForm::aDelExecute);
    reload();
}

TBaseListForm::~TBaseListForm()
{
    // An exception must not leave a destructor, so a failed commit is swallowed here.
    try {
        CommitIfActive(dmStat->tDefault);
    } catch (const std::exception&) {
    }
}

void TBaseListForm::reload()
{
    fb::Transaction& tr = dmStat->tDefault;
    tr.start();
    const QList<fb::Row> rows = tr.queryRows(CoursesSql);
    // Read before setRowCount, which can move the current row when the grid shrinks. An unset row
    // of -1 becomes 0.
    const int current = qMax(0, gBase->currentRow());
    m_ids.clear();
    gBase->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        m_ids << rows[i][0].toInt();
        // The table owns the new item and deletes the one that was in the cell.
        gBase->setItem(i, 0, new QTableWidgetItem(rows[i][1].toString()));
    }
    // Keeps the selection near its old place: after the last of five rows is deleted, min(4, 3)
    // selects row 3, the new last one.
    if (!rows.isEmpty())
        gBase->setCurrentCell(qMin(current, int(rows.size()) - 1), 0);
    updateActions();
}

void TBaseListForm::updateActions()
{
    bDelete->setEnabled(!m_ids.isEmpty());
}

void TBaseListForm::aDelExecute()
{
    const int row = gBase->currentRow();
    // currentRow() is -1 when nothing is selected, for instance in an empty grid.
    if (row < 0 || row >= m_ids.size())
        return;
    const fb::Params course{{QStringLiteral("BID"), m_ids[row]}};
    fb::Transaction& tr = dmStat->tDefault;
    QString question;
    // Counting comes before the question and changes nothing, so a failure here simply ends the
    // action.
    try {
        tr.start();
        question = DeleteQuestion(gBase->item(row, 0)->text(), tr.queryValue(AttemptsSql, course).toInt64(),
                                  tr.queryValue(PupilsSql, course).toInt64());
    } catch (const std::exception& e) {
        Err(os::exceptionMessage(e));
        return;
    }
    if (!SureMsg(question, false))
        return;
    try {
        // Begins after the question is answered; the normal path and both outer handlers each end
        // the wait cursor themselves.
        TdmStat::BeginWaitCursor();
        tr.start();
        try {
            dmStat->ExecWorkSQL(DeleteSql, tr, false, course);
        } catch (...) {
            // Undoes the failed deletion but keeps the transaction usable, then passes the
            // exception on to the outer handlers, which decide whether to show a message.
            tr.rollbackRetaining();
            throw;
        }
        // Makes the deletion permanent without closing the transaction context.
        tr.commitRetaining();
        TdmStat::EndWaitCursor();
    } catch (const os::EAbort&) {
        TdmStat::EndWaitCursor();
    } catch (const std::exception& e) {
        TdmStat::EndWaitCursor();
        // The list stays open with the course still in it.
        Err(os::exceptionMessage(e));
    }
    // Runs after a failure too, so the grid shows what the database holds.
    reload();
}
