/*
 * Lets the user pick a test through a modal window: the chosen course fills the test set box, and
 * the chosen set fills the grid of tests. Prepare opens the three datasets from the top down, and
 * after that SetBase and SetTestSet repeat the part below the box that changed, both ending in
 * RebuildTests. The grid looks at the tests through a sorting proxy, so a row of the grid must be
 * mapped back before it is used as a row of the dataset. UpdateOK runs after each rebuild and row
 * change, and OKClick stores the choice that SelectTest hands to its caller.
 */
#include "SelTest.h"

#include "TarnelGlobals.h"
#include "common/mDialogs.h"
#include "testing/db/ClassRes.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"
#include "testing/db/TestSqlHelpers.h"

#include "platform/fb/DataSetModel.h"
#include "platform/os/Application.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace {

// The join leaves out courses without a test, and DISTINCT folds the repeats of a course that has
// several.
const QString BasesSql = QStringLiteral(
    "SELECT DISTINCT B.BID, B.BName FROM BaseDict B JOIN Tarnel T ON T.BaseID = B.BID ORDER BY B.BName");
const QString TestSetsSql = QStringLiteral(
    "SELECT TestSetID, TestSetName FROM jx_TestSet WHERE BaseID = ?BASEID ORDER BY TestSetName");
// QCount: the questions of one run; the sum over no groups stays null.
const QString TestsSql = QStringLiteral(
    "SELECT T.TID, T.TType, T.TName, T.Enabled, T.Training, "
    "CASE WHEN T.TType = 0 THEN (SELECT COUNT(*) FROM jx_TestQuestion Q WHERE Q.TestID = T.TID) "
    "ELSE (SELECT SUM(G.QuestionCount) FROM jx_Group G WHERE G.TestID = T.TID) END AS QCOUNT "
    "FROM Tarnel T WHERE T.TestSetID = ?TESTSETID");
// Goes between TestsSql and TestsOrder: the first ends inside its WHERE clause, so the condition
// can be added there but not after the ORDER BY.
const QString YearCondition = QStringLiteral(" AND T.TYear = ?TYEAR");
const QString TestsOrder = QStringLiteral(" ORDER BY T.TName");
const QString PupilYearSql = QStringLiteral(
    "SELECT F.FormNum FROM ScBoyDic S JOIN FormDict F ON F.FormCode = S.Form WHERE S.ScBoyCode = :PUPIL");
const QString TestBaseSql = QStringLiteral("SELECT BaseID FROM Tarnel WHERE TID = :TID");
const QString TestSetOfTestSql = QStringLiteral("SELECT TestSetID FROM Tarnel WHERE TID = :TID");

// Without waiting, a lock conflict is reported at once instead of holding up the window.
fb::TransactionOptions readNoWait()
{
    fb::TransactionOptions o = fb::TransactionOptions::readCommitted();
    o.wait = false;
    o.readOnly = true;
    return o;
}

// The grid's sort over the loaded rows: numbers as numbers, texts as a
// Russian reader sorts them, empty cells first.
class TestsSort : public QSortFilterProxyModel
{
public:
    TestsSort(fb::DataSet& Tests, fb::DataSetModel& Model, QObject* parent)
        : QSortFilterProxyModel(parent), m_tests(Tests), m_model(Model)
    {
        setSourceModel(&Model);
        m_collator.setNumericMode(true);
    }

protected:
    // Both indexes belong to the source model, so their rows are dataset rows as they stand; only
    // the column has to be turned into a field number. Two empty cells compare as equal, which
    // keeps the order consistent for the sort.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const int field = m_model.fieldOfColumn(left.column());
        const fb::Value a = m_tests.value(left.row(), field);
        const fb::Value b = m_tests.value(right.row(), field);
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        if (a.isInteger() && b.isInteger())
            return a.toInt64() < b.toInt64();
        // Numeric mode compares runs of digits by value, so a name ending in 2 comes before the
        // same name ending in 10.
        return m_collator.compare(m_tests.text(left.row(), field, true), m_tests.text(right.row(), field, true)) < 0;
    }

private:
    fb::DataSet& m_tests;
    fb::DataSetModel& m_model;
    QCollator m_collator{QLocale(QLocale::Russian, QLocale::Russia)};
};

// Fills a lookup box with a dataset's rows: the text of one field, the key
// of another as item data.
void FillBox(QComboBox& Box, const fb::DataSet& Data, const QString& KeyField, const QString& TextField)
{
    // Filling must not fire currentIndexChanged, or SetBase and SetTestSet would requery for a
    // half-filled box. The caller sets the current item afterwards and starts the rebuild itself.
    const QSignalBlocker quiet(&Box);
    Box.clear();
    if (!Data.isOpen())
        return;
    const int key = Data.fieldIndex(KeyField);
    const int text = Data.fieldIndex(TextField);
    // Items are added in dataset order, so an item's index is also its row number. SetBase and
    // SetTestSet count on this when they move the dataset to the index they get.
    for (int row = 0; row < Data.recordCount(); ++row)
        Box.addItem(Data.value(row, text).toString(), Data.value(row, key).toInt());
}

} // namespace

TSelTestForm::TSelTestForm(QWidget* parent)
    : TPlacedForm(QStringLiteral("SelTestForm"), parent), tRead(dmStat->dbStat, readNoWait())
{
    setObjectName(QStringLiteral("SelTestForm"));
    setWindowTitle(seltest::Caption);
    resize(480, 360);

    cbBase = new QComboBox(this);
    cbBase->setObjectName(QStringLiteral("cbBase"));
    cbBase->setMaxVisibleItems(15);
    cbTestSet = new QComboBox(this);
    cbTestSet->setObjectName(QStringLiteral("cbTestSet"));
    auto* lBase = new QLabel(QStringLiteral("Курс:"), this);
    lBase->setBuddy(cbBase);
    auto* lTestSet = new QLabel(QStringLiteral("Комплект:"), this);
    lTestSet->setBuddy(cbTestSet);

    gTests = new QTableView(this);
    gTests->setObjectName(QStringLiteral("gTests"));
    gTests->setSelectionBehavior(QAbstractItemView::SelectRows);
    gTests->setSelectionMode(QAbstractItemView::SingleSelection);
    gTests->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list of rows: Tab goes on to the next part of the window.
    gTests->setTabKeyNavigation(false);
    gTests->verticalHeader()->hide();
    gTests->setSortingEnabled(false);

    cbYear = new QCheckBox(seltest::YearCaption.arg(ctClassOrYearCap.toLower()), this);
    cbYear->setObjectName(QStringLiteral("cbYear"));
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);

    auto* boxes = new QGridLayout();
    boxes->addWidget(lBase, 0, 0);
    boxes->addWidget(cbBase, 0, 1);
    boxes->addWidget(lTestSet, 1, 0);
    boxes->addWidget(cbTestSet, 1, 1);
    boxes->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(cbYear);
    bottom->addStretch();
    bottom->addWidget(bOK);
    bottom->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(gTests, 1);
    layout->addLayout(bottom);

    qBases.setSelectSql(BasesSql);
    qTestSets.setSelectSql(TestSetsSql);
    qTests.setSelectSql(TestsSql + TestsOrder);
    qTests.addCalcField(QStringLiteral("TMODE"), {QStringLiteral("Режим"), 0, false, true, true, {}});
    // Only a TRAINING of 1 gives the training text; other numbers show as control.
    qTests.onCalcFields = [](fb::DataSet& ds) {
        ds.setValue(QStringLiteral("TMODE"), ds.value(QStringLiteral("TRAINING")).toInt() == 1 ? seltest::TrainingMode
                                                                                            : seltest::ControlMode);
    };
    // Hidden from the grid only: CurrentTestID still reads TID, OKClick reads ENABLED, and the
    // calculated mode needs TRAINING.
    for (const char* hidden : {"TID", "TTYPE", "ENABLED", "TRAINING"})
        qTests.fieldInfo(QString::fromLatin1(hidden)).visible = false;
    qTests.fieldInfo(QStringLiteral("TNAME")).label = QStringLiteral("Название теста");
    qTests.fieldInfo(QStringLiteral("QCOUNT")).label = QStringLiteral("Заданий");

    m_tests = new fb::DataSetModel(&qTests, this);
    m_tests->setReadOnly(true);
    m_sorted = new TestsSort(qTests, *m_tests, this);
    gTests->setModel(m_sorted);
    // Switching sorting on sorts at once by the header's current section, so the indicator and the
    // proxy are both reset to -1 after this, not before.
    gTests->setSortingEnabled(true);
    // Rows come in the query's order until a column title is clicked.
    gTests->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_sorted->sort(-1);

    connect(cbBase, &QComboBox::currentIndexChanged, this, &TSelTestForm::SetBase);
    connect(cbTestSet, &QComboBox::currentIndexChanged, this, &TSelTestForm::SetTestSet);
    // The clicked signal comes from the user only, so the setChecked call in Prepare does not
    // start a rebuild of its own.
    connect(cbYear, &QCheckBox::clicked, this, &TSelTestForm::RebuildTests);
    // Setting a model gives the view a new selection model, so this connection has to come after
    // setModel.
    connect(gTests->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TSelTestForm::UpdateOK);
    connect(gTests, &QTableView::doubleClicked, this, [this] {
        if (bOK->isEnabled())
            OKClick();
    });
    connect(bOK, &QPushButton::clicked, this, &TSelTestForm::OKClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateOK();
}

TSelTestForm::~TSelTestForm()
{
    // The datasets are members and go before the child widgets and models, which the base class
    // deletes later. The grid is detached first so that it no longer looks at rows through them.
    gTests->setModel(nullptr);
    CommitIfActive(tRead);
}

// Selects from the top down: the course, its test set, then the test. Signals of both boxes are
// blocked on the way, so the tests are read once, at the end, and the remembered set is not
// replaced by the first one, as SetBase would do.
void TSelTestForm::Prepare()
{
    // 0 stands for no remembered test and skips the lookups.
    const int lastTest = ReadRegInt({}, seltest::LastTestName, 0);
    int lastBase = 0;
    int lastTestSet = 0;
    if (lastTest != 0) {
        const fb::Params tid{{QStringLiteral("TID"), lastTest}};
        lastBase = GetIntBySQL(TestBaseSql, tid);
        lastTestSet = GetIntBySQL(TestSetOfTestSql, tid);
    }
    // Cleared before the tests are read, so that the year condition cannot hide the remembered
    // test.
    cbYear->setChecked(false);

    qBases.close();
    qBases.open();
    if (lastBase != 0)
        qBases.locate(QStringLiteral("BID"), lastBase);
    FillBox(*cbBase, qBases, QStringLiteral("BID"), QStringLiteral("BNAME"));
    {
        const QSignalBlocker quiet(cbBase);
        cbBase->setCurrentIndex(qBases.isEmpty() ? -1 : qBases.recNo());
    }
    // The test sets of the course; the first one, or the remembered one.
    qTestSets.close();
    if (!qBases.isEmpty()) {
        qTestSets.setParam(QStringLiteral("BASEID"), qBases.value(QStringLiteral("BID")));
        qTestSets.open();
        if (lastTestSet != 0)
            qTestSets.locate(QStringLiteral("TESTSETID"), lastTestSet);
    }
    FillBox(*cbTestSet, qTestSets, QStringLiteral("TESTSETID"), QStringLiteral("TESTSETNAME"));
    {
        const QSignalBlocker quiet(cbTestSet);
        cbTestSet->setCurrentIndex(qTestSets.isOpen() && !qTestSets.isEmpty() ? qTestSets.recNo() : -1);
    }
    RebuildTests();

    // RebuildTests has already selected the first row, and that selection stays when the
    // remembered test is not in the list.
    if (lastTest != 0 && qTests.isOpen()) {
        const int field = qTests.fieldIndex(QStringLiteral("TID"));
        for (int row = 0; row < qTests.recordCount(); ++row) {
            if (qTests.value(row, field).toInt() == lastTest) {
                // The loop counts dataset rows, while the grid wants proxy rows. If a sort shows
                // dataset row 4 at the top, mapFromSource gives 0 and row 0 is selected.
                gTests->selectRow(m_sorted->mapFromSource(m_tests->index(row, 0)).row());
                break;
            }
        }
    }
    gTests->setFocus();
    UpdateOK();
}

void TSelTestForm::SetBase(int Row)
{
    // An emptied box reports -1, for which there is no course to move to.
    if (Row < 0 || Row >= qBases.recordCount())
        return;
    qBases.moveTo(Row);
    qTestSets.close();
    qTestSets.setParam(QStringLiteral("BASEID"), qBases.value(QStringLiteral("BID")));
    qTestSets.open();
    FillBox(*cbTestSet, qTestSets, QStringLiteral("TESTSETID"), QStringLiteral("TESTSETNAME"));
    {
        // The first set is chosen silently; otherwise SetTestSet would read the tests once and the
        // call below would read them again.
        const QSignalBlocker quiet(cbTestSet);
        cbTestSet->setCurrentIndex(qTestSets.isEmpty() ? -1 : 0);
    }
    if (!qTestSets.isEmpty())
        qTestSets.first();
    RebuildTests();
}

void TSelTestForm::SetTestSet(int Row)
{
    if (Row >= 0 && Row < qTestSets.recordCount())
        qTestSets.moveTo(Row);
    // The rebuild takes the set's key from the box's item data, not from the dataset's current
    // row, so it also runs when no set is chosen.
    RebuildTests();
}

// Reads the tests anew for the current set, with or without the year condition, and selects the
// first one. Without a course the dataset stays closed and OK ends up disabled. Updates and
// controls are switched off in pairs, and each way out has to switch both on again.
void TSelTestForm::RebuildTests()
{
    // The grid is frozen meanwhile and takes the new rows in one reset.
    gTests->setUpdatesEnabled(false);
    qTests.disableControls();
    try {
        qTests.close();
        if (!qBases.isEmpty()) {
            QString sql = TestsSql;
            if (cbYear->isChecked()) {
                // The year is looked up at each rebuild, so it follows CurrentPupil. The finished
                // statement then ends in WHERE T.TestSetID = ?TESTSETID AND T.TYear = ?TYEAR ORDER
                // BY T.TName.
                const int year = GetIntBySQL(PupilYearSql, {{QStringLiteral("PUPIL"), CurrentPupil}});
                sql += YearCondition;
                qTests.setParam(QStringLiteral("TYEAR"), year);
            }
            qTests.setSelectSql(sql + TestsOrder);
            // Without a chosen set, 0 is passed as the key.
            const int testSet = cbTestSet->currentIndex() >= 0 ? cbTestSet->currentData().toInt() : 0;
            qTests.setParam(QStringLiteral("TESTSETID"), testSet);
            qTests.open();
        }
    } catch (...) {
        // Undoes the freeze before the error goes on to the caller; otherwise the grid would stay
        // blank and cut off from its dataset.
        qTests.enableControls();
        gTests->setUpdatesEnabled(true);
        UpdateOK();
        throw;
    }
    // The controls come back before columns are arranged and a row is selected, because both steps
    // go through the model, which must have the new rows by then.
    qTests.enableControls();
    ArrangeColumns();
    if (qTests.isOpen() && !qTests.isEmpty())
        gTests->selectRow(0);
    gTests->setUpdatesEnabled(true);
    UpdateOK();
}

void TSelTestForm::ArrangeColumns()
{
    QHeaderView* header = gTests->horizontalHeader();
    const int name = m_tests->columnOfField(QStringLiteral("TNAME"));
    const int mode = m_tests->columnOfField(QStringLiteral("TMODE"));
    if (name < 0 || mode < 0)
        return;
    // The mode stands between the name and the count; the name takes the
    // width the window gains.
    header->moveSection(header->visualIndex(mode), header->visualIndex(name) + 1);
    header->setSectionResizeMode(name, QHeaderView::Stretch);
}

// Gives the row in qTests, not in the grid, or -1 when there is none. The other methods read
// fields by this number, so they stay right under any sort order.
int TSelTestForm::CurrentTestRow() const
{
    if (!qTests.isOpen())
        return -1;
    const QModelIndex current = gTests->currentIndex();
    if (!current.isValid())
        return -1;
    const int row = m_sorted->mapToSource(current).row();
    // Guards against an index that points past the rows now loaded.
    return row < qTests.recordCount() ? row : -1;
}

int TSelTestForm::CurrentTestID() const
{
    const int row = CurrentTestRow();
    return row < 0 ? 0 : qTests.value(row, qTests.fieldIndex(QStringLiteral("TID"))).toInt();
}

// A test without questions cannot be chosen. Whether the test is enabled is left to OKClick, so
// that the user gets a message and not just a grey button.
bool TSelTestForm::CanChoose() const
{
    const int row = CurrentTestRow();
    return row >= 0 && qTests.value(row, qTests.fieldIndex(QStringLiteral("QCOUNT"))).toInt() > 0;
}

void TSelTestForm::UpdateOK()
{
    bOK->setEnabled(CanChoose());
}

void TSelTestForm::OKClick()
{
    // The method is public and can be called without the button, so the button's state is not
    // relied on.
    if (!CanChoose())
        return;
    const int row = CurrentTestRow();
    if (qTests.value(row, qTests.fieldIndex(QStringLiteral("ENABLED"))).toInt() != 1) {
        // The window stays open with TestID unset, and another test can be picked.
        Warning(seltest::NotAllowedText);
        return;
    }
    TestID = CurrentTestID();
    // Written only for an accepted choice, so a cancelled window leaves the remembered test as it
    // was.
    WriteRegInt({}, seltest::LastTestName, TestID);
    accept();
}

// On cancel the caller's TestID is left untouched. The result is copied out while the form still
// exists, since the form is deleted on return.
bool SelectTest(int& TestID)
{
    const auto form = std::make_unique<TSelTestForm>(Backdrop());
    form->Prepare();
    if (os::execModal(*form) != QDialog::Accepted)
        return false;
    TestID = form->TestID;
    return true;
}
