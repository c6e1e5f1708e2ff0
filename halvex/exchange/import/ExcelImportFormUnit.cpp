/*
 * Drives a three-page import dialog and writes the chosen data to the database in one transaction.
 * A page change first calls LeaveStep on the page being left, which can hand its details through
 * the host to a later page. The last page's choices are kept in m_importDetails, which Refresh
 * turns into matches just before the run. A details object with read objects goes the object XML
 * way, one without them the spreadsheet way. The details carry plain pointers to the pages' models
 * and views, so the pages must stay alive until the run is over. Progress calls share one bar and
 * one timer, both set up by ShowProgress.
 */
#include "ExcelImportFormUnit.h"

#include "ExcelImportEditDataFormUnit.h"
#include "ExcelImportInitFormUnit.h"
#include "ExcelImportMatchFieldsFormUnit.h"
#include "ImportPreview.h"
#include "ImportRun.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/ProgressFormUnit.h"
#include "halvex/base/VelmorResources.h"
#include "platform/fb/Transaction.h"
#include "platform/os/Application.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace velmor {

// ---- details ----

QVariant TExcelSheetDetails::Cell(int i, int j) const
{
    // A typed Null, not an invalid QVariant, stands for a missing cell, so a caller gets the same
    // kind of answer with no preview and outside the range.
    const QVariant null{QMetaType(QMetaType::Nullptr)};
    if (!View)
        return null;
    // The preview holds the found range, while i and j count from the chosen one. With
    // FoundFirstRow 5 and FirstRow 7, i = 0 is preview row 2.
    const int row = FirstRow + i - FoundFirstRow;
    // One is added because preview column 0 holds no sheet data. With FoundFirstCol 2 and FirstCol
    // 3, j = 0 is preview column 2.
    const int col = j + FirstCol - FoundFirstCol + 1;
    if (row < 0 || row >= View->rowCount() || col < 0 || col >= View->columnCount())
        return null;
    return View->Value(row, col);
}

// View is not owned and is only let go of. Preview rows read the objects, so a caller must empty
// the preview before calling this.
void TXMLSheetDetails::Clear()
{
    Objects.Clear();
    View = nullptr;
}

namespace {

// Goes down the view row by row and into each row's detail views. Column 0 carries the pointer to
// the object and column 2 its load mark. A row without an object is passed over, but its details
// are still visited.
void takeLoadMarks(IImportGridView& view)
{
    for (int r = 0; r < view.RowCount(); ++r) {
        if (auto* node = view.Value(r, 0).value<TXMLImportObjectTree*>())
            node->Load = view.Value(r, 2).toBool();
        for (IImportGridView* detail : view.Details(r))
            takeLoadMarks(*detail);
    }
}

} // namespace

// The marks live in the view until this copies them into the objects. Without a view the objects
// keep the marks they have.
void TXMLSheetDetails::TakeLoadMarks()
{
    if (View)
        takeLoadMarks(*View);
}

TMatchFieldsDetails::TMatchFieldsDetails(const QVariant& typeId, TChildDM* dm, int importMode,
                                         QAbstractItemModel* dataView)
    : DataView(dataView)
    , ImportMode(importMode)
    , DM(dm)
{
    // DM is already set by the initializer list, and SetTypeID needs it to load the type's
    // parameters.
    SetTypeID(typeId);
}

TMatchFieldsDetails::~TMatchFieldsDetails() = default;

void TMatchFieldsDetails::SetTypeID(const QVariant& typeId)
{
    // A new object holds an invalid type, so its first call always goes on. The Null test comes
    // before the texts are compared, because a Null and an empty text could otherwise pass for the
    // same type.
    if (m_typeId.isValid() && m_typeId.isNull() == typeId.isNull() && VarKeyText(m_typeId) == VarKeyText(typeId))
        return;
    m_typeId = typeId;
    // The old type's parameters go even when the new type is Null or there is no DM, so the list
    // never describes a type other than m_typeId.
    TypeParams.Clear();
    if (DM && !VarIsNullOrEmpty(typeId))
        DM->GetLevelParams(typeId, TypeParams);
}

// The parameters are copied together with the type instead of going through SetTypeID, which would
// ask the data module for them again. DataView is copied as a pointer: both objects then show the
// same rows, with later edits included.
void TMatchFieldsDetails::Assign(const TMatchFieldsDetails& other)
{
    if (&other == this)
        return;
    DataView = other.DataView;
    ImportMode = other.ImportMode;
    DM = other.DM;
    m_typeId = other.m_typeId;
    TypeParams.Assign(&other.TypeParams);
    ReadObjects.Assign(other.ReadObjects);
}

int TMatchFieldsDetails::ColumnCount() const
{
    return DataView ? DataView->columnCount() : 0;
}

int TMatchFieldsDetails::RowCount() const
{
    return DataView ? DataView->rowCount() : 0;
}

QVariant TMatchFieldsDetails::Value(int row, int column) const
{
    // EditRole asks for the value itself and not for its display form. Without a view the answer
    // is an invalid QVariant, not Null.
    return DataView ? DataView->index(row, column).data(Qt::EditRole) : QVariant();
}

// Starts with a Null type, so nothing is loaded yet. The type and its parameters arrive later
// through AssignImport.
TImportDetails::TImportDetails(TChildDM* dm)
    : TMatchFieldsDetails(VarNull(), dm, 0, nullptr)
{
}

TImportDetails::~TImportDetails() = default;

// The matching model and the type view are taken as pointers, so a later Refresh reads the ticks
// as they stand at that moment and not as they were at the hand-over.
void TImportDetails::AssignImport(const TImportDetails& other)
{
    if (&other == this)
        return;
    Assign(other);
    MatchModel = other.MatchModel;
    TypeView = other.TypeView;
    Matches.Assign(&other.Matches);
}

void TImportDetails::Refresh()
{
    const QString paramId = QStringLiteral("PARAM_ID"), useAsKey = QStringLiteral("USE_AS_KEY");
    // The list is rebuilt from nothing, so repeated calls, as after a failed run, do not pile up
    // matches.
    Matches.Clear();
    // Read objects exist only for an object XML source, so an empty list means a spreadsheet.
    // Without a matching model the result is an empty list.
    if (ReadObjects.Count() == 0) {
        for (int r = 0; MatchModel && r < MatchModel->rowCount(); ++r) {
            TAssociativeArray& m = *Matches.Add();
            m.SetValue(paramId, MatchModel->index(r, mcParamId).data(Qt::EditRole));
            m.SetValue(QStringLiteral("COLUMN_INDEX"), MatchModel->index(r, mcColumnIndex).data(Qt::EditRole));
            m.SetValue(useAsKey, MatchModel->index(r, mcKey).data(Qt::CheckStateRole).toInt() == Qt::Checked);
        }
        return;
    }
    // Keys are per type: a parameter that two types share is a key of the
    // one whose row ticks it only.
    for (int t = 0; TypeView && t < TypeView->RowCount(); ++t) {
        TAssociativeArrayList typeMatches;
        for (IImportGridView* params : TypeView->Details(t))
            for (int r = 0; r < params->RowCount(); ++r) {
                // Each parameter goes into two lists: the type's own, which marks the keys of that
                // type's objects, and Matches, which gathers the parameters of all types. Column 2
                // of a parameter row is its id and column 0 the key tick.
                TAssociativeArray& m = *typeMatches.Add();
                m.SetValue(paramId, params->Value(r, 2));
                m.SetValue(useAsKey, params->Value(r, 0).toBool());
                Matches.Add()->Assign(&m);
            }
        // Column 1 of the type row is the type's id. The call comes after the inner loops, when
        // the type's list is complete.
        ReadObjects.MarkKeyParams(TypeView->Value(t, 1), typeMatches);
    }
}

namespace {

// The sheet's columns that hold a value in some row and that no match took,
// named: a cell's value reaches the database only through a match, and the
// matching page offers no file, picture, address, object link or parameter
// the user may not change.
QString columnsLeftOutText(const TImportDetails& details, const std::vector<TImportMatch>& matches)
{
    if (!details.DataView)
        return QString();
    QStringList names;
    bool unoffered = false;
    for (int c = 0; c < details.ColumnCount(); ++c) {
        bool taken = false;
        for (const TImportMatch& m : matches)
            taken = taken || m.Column == c;
        // The search stops at the first value that is more than spaces, so only an empty column is
        // read to its end.
        bool filled = false;
        for (int r = 0; r < details.RowCount() && !filled; ++r)
            filled = !details.Value(r, c).toString().trimmed().isEmpty();
        if (taken || !filled)
            continue;
        const QString name = details.DataView->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        names << QStringLiteral("«%1»").arg(name);
        // Names are compared through ImportLowerLatin on both sides. One left-out column named
        // like a parameter of the type is enough to add the explanation once at the end of the
        // text.
        for (int i = 0; i < details.TypeParams.GetCount(); ++i) {
            const TAssociativeArray& p = *details.TypeParams.GetItem(i);
            if (ImportLowerLatin(p.GetValue(QStringLiteral("PARAM_CAPTION")).toString()) == ImportLowerLatin(name))
                unoffered = true;
        }
    }
    if (names.isEmpty())
        return QString();
    QString text = QStringLiteral("не загружены столбцы без сопоставленного параметра: ") + names.join(QStringLiteral(", "));
    if (unoffered)
        text += QStringLiteral(" (файлы, фотографии, адреса, ссылки на объекты и параметры, которые нельзя изменять, из "
                               "электронной таблицы не загружаются)");
    return text + u'.';
}

} // namespace

int WrappedProgressPosition(qint64 count, int minimum, int maximum)
{
    // The difference is taken in 64 bits so that it cannot overflow an int.
    const qint64 span = qint64(maximum) - minimum;
    if (span <= 0)
        return static_cast<int>(count);
    // For a bar from 0 to 2000, a count of 4500 gives 4500 - 2000 * 2 = 500, and a count of 2000
    // starts again at 0.
    return static_cast<int>(count - span * (count / span));
}

// ---- host ----

TExcelImportForm::TExcelImportForm(QWidget* owner, TChildDM& dm, TPageFactory pages)
    : QDialog(owner)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("ExcelImportForm"));
    setWindowTitle(QStringLiteral("Импорт данных"));
    resize(760, 580);

    auto* main = new QVBoxLayout(this);
    PagesStack = new QStackedWidget(this);
    main->addWidget(PagesStack, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    btnPrev = new QPushButton(QStringLiteral("< Назад"), this);
    btnNext = new QPushButton(QStringLiteral("Далее >"), this);
    btnImport = new QPushButton(QStringLiteral("Импорт"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter goes to the next page. Import takes the place of Next only on page 3, so it starts
    // hidden.
    btnNext->setDefault(true);
    btnImport->hide();
    for (QPushButton* b : {btnPrev, btnNext, btnImport, btnCancel})
        bar->addWidget(b);
    main->addLayout(bar);
    connect(btnPrev, &QPushButton::clicked, this, &TExcelImportForm::btnPrevClick);
    connect(btnNext, &QPushButton::clicked, this, &TExcelImportForm::btnNextClick);
    connect(btnImport, &QPushButton::clicked, this, &TExcelImportForm::btnImportClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    ApplySkin(this);
    // The progress window is created before the pages, because a page can call for it through the
    // host as soon as it exists.
    m_progress = new TProgressForm(this);
    m_progress->hide();

    const TPageFactory make = pages ? pages : DefaultPages();
    for (int n = 1; n <= 3; ++n) {
        // The page is first a child of the host and is then moved into the stack by addWidget. It
        // is owned both by m_pages and by its Qt parent.
        m_pages[n - 1] = make(n, *this, dm);
        PagesStack->addWidget(m_pages[n - 1].get());
    }
    m_page = 1;
    PagesStack->setCurrentWidget(m_pages[0].get());
}

// The members go before the QWidget base deletes its children, and a page that is destroyed takes
// itself off its parent, so no page is deleted twice. In reverse order of declaration,
// m_importDetails goes before the pages whose models it points to.
TExcelImportForm::~TExcelImportForm() = default;

TExcelImportForm::TPageFactory TExcelImportForm::DefaultPages()
{
    return [](int page, TExcelImportForm& host, TChildDM& dm) -> std::unique_ptr<TExcelImportChildForm> {
        if (page == 1)
            return std::make_unique<TExcelImportInitForm>(&host, &dm);
        if (page == 2)
            return std::make_unique<TExcelImportEditDataForm>(&host, &dm);
        return std::make_unique<TExcelImportMatchFieldsForm>(&host, &dm);
    };
}

void TExcelImportForm::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
}

int TExcelImportForm::ShowModal()
{
    return os::execModal(*this);
}

TExcelImportChildForm* TExcelImportForm::Page(int number) const
{
    return number >= 1 && number <= 3 ? m_pages[number - 1].get() : nullptr;
}

void TExcelImportForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // UpdateButtons does nothing while the dialog is hidden, so what a page reported before the
    // first showing reaches the buttons here.
    PagesStack->setCurrentWidget(Page(m_page));
    btnNext->setEnabled(Page(m_page) && Page(m_page)->Ready());
    btnPrev->setEnabled(false);
    btnImport->setEnabled(false);
}

void TExcelImportForm::UpdateButtons()
{
    if (!isVisible())
        return;
    btnPrev->setEnabled(m_page >= 2);
    btnNext->setEnabled(false);
    btnImport->setEnabled(false);
    // Next and Import share one place in the bar: exactly one of them is shown, depending on the
    // page.
    btnNext->setVisible(m_page != 3);
    btnImport->setVisible(m_page == 3);
    btnNext->setEnabled(Page(m_page) && Page(m_page)->Ready());
}

void TExcelImportForm::goTo(int page)
{
    // The page being left hands on its data before the switch, so the next page is filled when it
    // appears. If LeaveStep throws, the page number and the shown page stay as they were. It runs
    // on the way back too.
    if (TExcelImportChildForm* leaving = Page(m_page))
        leaving->LeaveStep();
    m_page = page;
    PagesStack->setCurrentWidget(Page(m_page));
    UpdateButtons();
}

void TExcelImportForm::btnNextClick()
{
    if (m_page < 3)
        goTo(m_page + 1);
}

void TExcelImportForm::btnPrevClick()
{
    if (m_page > 1)
        goTo(m_page - 1);
}

// The run is all or nothing: it works in a transaction of its own on the
// base connection, committed after the last row or object. Not trBase: the
// run lets events through, and nothing else may end its work.
void TExcelImportForm::btnImportClick()
{
    TExcelImportChildForm* last = Page(3);
    if (!last)
        return;
    // ApplyStep gives the last page its chance to call TakeImportDetails, which alone creates
    // m_importDetails. With no details there is nothing to run.
    last->ApplyStep();
    if (!m_importDetails)
        return;
    std::exception_ptr failure;
    QString skipped;
    try {
        m_importDetails->Refresh();
        skipped = runImport(*m_importDetails);
    } catch (const EImportRunError& e) {
        // Nothing was written: the wizard stays on its last page, so that
        // the user can mend the file or the choices and run it again.
        HideProgress();
        // The progress window has to go first: ShowProgress disabled the host, which is the parent
        // of this message.
        ShowMessageBox(this,
                       QStringLiteral("Импорт не выполнен, в базе данных ничего не изменилось.\n\n") + e.message(),
                       GetResourceText(QStringLiteral("RES#ERRORCAPTION")), 2, 0);
        return;
    } catch (...) {
        // Any other failure is kept and shown only after the dialog has closed, since the branch
        // refresh and the closing below happen in either case.
        failure = std::current_exception();
    }
    HideProgress();
    try {
        if (m_dm.OwnerForm)
            m_dm.OwnerForm->RefreshBranch(VarNull());
    } catch (...) {
        // The first failure wins: an error of the refresh does not hide the error of the run that
        // came before it.
        if (!failure)
            failure = std::current_exception();
    }
    accept();
    if (failure)
        os::showException(failure);
    else if (!skipped.isEmpty())
        ShowMessageBox(parentWidget(), QStringLiteral("Импорт завершён, ") + skipped,
                       QStringLiteral("Импорт данных"), 3, 0);
}

QString TExcelImportForm::runImport(TImportDetails& details)
{
    TVelmorDMConnector& connector = m_dm.Connector();
    // Takes its options from trBase but is a separate transaction. An exception thrown below
    // leaves the function before guard.commit is reached.
    fb::Transaction tr(connector.dbBase, connector.trBase.options());
    fb::TransactionGuard guard(tr);
    TChildDMImportPort port(m_dm, tr);
    TImportRun run(port, connector.FormatSettings);
    // Both progress callbacks count in this one variable, so OnImportStep gets a rising number
    // whichever of them is called. They hold it by reference, which is enough because run ends
    // with this function.
    qint64 steps = 0;
    run.ShowProgress = [this](const QString& text, int maximum) { ShowProgress(text, maximum); };
    run.StepProgress = [this, &steps](double amount) {
        StepProgress(amount);
        if (OnImportStep)
            OnImportStep(++steps);
    };
    run.SetWrappedProgress = [this, &steps](qint64 count) {
        SetWrappedProgress(count);
        if (OnImportStep)
            OnImportStep(++steps);
    };
    const QVariant parentId = m_dm.FocusedObjID;
    QString leftOut;
    if (details.ReadObjects.Count() == 0) {
        std::vector<TImportMatch> matches;
        for (int i = 0; i < details.MatchCount(); ++i) {
            const TAssociativeArray& m = details.Match(i);
            // The matches are turned into plain structures once, before the rows are walked, and
            // serve again afterwards to find the columns left out.
            matches.push_back({m.GetValue(QStringLiteral("PARAM_ID")), m.GetValue(QStringLiteral("COLUMN_INDEX")).toInt(),
                               m.GetValue(QStringLiteral("USE_AS_KEY")).toBool()});
        }
        // Rows are not copied: each cell is read from the data page's model when the run asks for
        // it, so the user's edits are what is imported.
        run.RunSheet(details.ImportMode, parentId, details.TypeID(), matches, details.RowCount(),
                     [&details](int row, int column) { return details.Value(row, column); });
        leftOut = columnsLeftOutText(details, matches);
    } else {
        run.RunXml(details.ImportMode, parentId, details.ReadObjects);
    }
    // The contents first: a failed commit of the values then leaves only
    // contents nothing points to, never values without their content.
    port.CommitBlobs();
    guard.commit();
    // One sentence of the parts, each of which ends with a full stop.
    QStringList parts;
    // Each part loses its final full stop and the joined text gets one back: "A." and "B." become
    // "A; B.". With no parts the text is empty and no message is shown.
    for (const QString& part : {run.SkippedText(), leftOut, run.EmptyRowsText()})
        if (!part.isEmpty())
            parts << part.chopped(1);
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral("; ")) + u'.';
}

void TExcelImportForm::PassSheetDetails(const TExcelSheetDetails& details)
{
    if (TExcelImportChildForm* p = Page(2))
        p->TakeSheetDetails(details);
}

void TExcelImportForm::PassXMLDetails(TXMLSheetDetails& details)
{
    if (TExcelImportChildForm* p = Page(2))
        p->TakeXMLDetails(details);
}

void TExcelImportForm::PassMatchDetails(const TMatchFieldsDetails& details)
{
    if (TExcelImportChildForm* p = Page(3))
        p->TakeMatchDetails(details);
}

void TExcelImportForm::TakeImportDetails(const TImportDetails& details)
{
    // Created at the first hand-over and reused afterwards, so the details stay at the same
    // address when the user goes back and matches again.
    if (!m_importDetails)
        m_importDetails = std::make_unique<TImportDetails>(&m_dm);
    m_importDetails->AssignImport(details);
}

void TExcelImportForm::ShowProgress(const QString& text, int maximum, int minimum)
{
    // Can be called again without HideProgress in between: the bar then starts over with the new
    // text and range.
    QProgressBar* bar = m_progress->ProgressBar();
    bar->setFormat(text);
    bar->setRange(minimum, maximum);
    bar->setValue(minimum);
    m_position = 0;
    m_barValue = minimum;
    // Events are run while work goes on, and the disabled host keeps the user from pressing its
    // buttons in the middle of it.
    setEnabled(false);
    m_progress->show();
    // Paints the window at once. Otherwise it would stay blank until the first step that finds 20
    // ms gone.
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void TExcelImportForm::HideProgress()
{
    // Calling this twice changes nothing, so a cleanup guard may repeat a call already made before
    // a message box.
    setEnabled(true);
    m_progress->hide();
}

void TExcelImportForm::StepProgress(double amount)
{
    // Fractions are summed before rounding, so small steps are not lost: three steps of 0.4 show
    // 0, 1 and 1.
    m_position += amount;
    m_barValue = static_cast<int>(std::lround(m_position));
    ProcessPending();
}

void TExcelImportForm::SetWrappedProgress(qint64 count)
{
    const QProgressBar* bar = m_progress->ProgressBar();
    m_barValue = WrappedProgressPosition(count, bar->minimum(), bar->maximum());
    ProcessPending();
}

// The bar is repainted and events run only when they are due: a sheet is
// read cell by cell, and a repaint per cell would cost more than the read.
void TExcelImportForm::ProcessPending()
{
    // A step that comes too early only leaves its value in m_barValue, and the next one that is
    // due shows the latest. A timer never started counts as due.
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < 20)
        return;
    m_progress->ProgressBar()->setValue(m_barValue);
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

// ---- pages ----

TExcelImportChildForm::TExcelImportChildForm(QWidget* host, TChildDM* dm)
    : QWidget(host)
    , m_dm(dm)
{
    // Keeps the page a plain child inside the stack, not a window of its own.
    setWindowFlags(Qt::Widget);
}

TExcelImportChildForm::~TExcelImportChildForm() = default;

TExcelImportForm& TExcelImportChildForm::Host() const
{
    // The stack the host keeps its pages in is the page's parent; the host
    // is the window above it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* host = qobject_cast<TExcelImportForm*>(w))
            return *host;
    // Reached when no import dialog is found above the page. Every helper below goes through Host
    // and so throws in that case.
    throw os::Exception(QStringLiteral("Форма создана неправильно."));
}

void TExcelImportChildForm::SetReady(bool ready)
{
    const bool changed = ready != m_ready;
    m_ready = ready;
    // Only the change to ready refreshes the buttons. A page that withdraws its readiness must
    // call UpdateButtons itself, or Next stays enabled.
    if (changed && ready)
        Host().UpdateButtons();
}

void TExcelImportChildForm::ShowProgress(const QString& text, int maximum, int minimum)
{
    Host().ShowProgress(text, maximum, minimum);
}

void TExcelImportChildForm::HideProgress()
{
    Host().HideProgress();
}

void TExcelImportChildForm::StepProgress(double amount)
{
    Host().StepProgress(amount);
}

void TExcelImportChildForm::SetWrappedProgress(qint64 count)
{
    Host().SetWrappedProgress(count);
}

// The steps and hand-overs do nothing by default, so a page overrides only those it takes part in
// and the host can call them on any page.
void TExcelImportChildForm::LeaveStep() {}
void TExcelImportChildForm::ApplyStep() {}
void TExcelImportChildForm::TakeSheetDetails(const TExcelSheetDetails&) {}
void TExcelImportChildForm::TakeXMLDetails(TXMLSheetDetails&) {}
void TExcelImportChildForm::TakeMatchDetails(const TMatchFieldsDetails&) {}

} // namespace velmor
