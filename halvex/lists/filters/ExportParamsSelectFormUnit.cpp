/*
 * A modal dialog that turns ticked parameters into the arguments of one of two export starts. The
 * constructor builds the controls, copies the rows and loads the tree, ticking the parameters
 * found in the given field list. Both menu actions gather the ticks through collect, pass them
 * with the rows, level and type caption to m_launch, and close with mrOk only after a start.
 * Without a TChildDM the dialog still opens, but LoadParams leaves its tree empty and no export
 * can start. The memo's height is worked out again on show, on resize and after its text is set.
 */
#include "ExportParamsSelectFormUnit.h"

#include "ExportParamsCollect.h"
#include "TickSelectButton.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/objectexport/ObjectListExportUnit.h"
#include "halvex/lists/MainWindowPlace.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/Application.h"
#include "platform/os/Prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>
#include <set>

namespace velmor {

namespace {

constexpr int kErrorIcon = 2;
constexpr int kOkButton = 0;

const QString kParamId = QStringLiteral("PARAM_ID");
const QString kChecked = QStringLiteral("CHECKED");

// Integer variants pass straight through; other values are read as trimmed text, so "17" gives 17
// and a group key such as "TTT17" gives none. Null and empty values are turned away first.
std::optional<qint64> integerOf(const QVariant& v)
{
    if (VarIsNullOrEmpty(v))
        return std::nullopt;
    if (VarIsInteger(v))
        return v.toLongLong();
    bool ok = false;
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

TObjectExportLaunchers ObjectExportThreads()
{
    return {&StartObjectSpreadsheetExport, &StartObjectXmlExport};
}

TExportParamsSelectForm::TExportParamsSelectForm(QWidget* owner, const QVariant& typeId, const QVariant& levelId,
                                                 const TAssociativeArrayList& fields,
                                                 const TAssociativeArrayList& rows, TChildDM* dm)
    : QDialog(owner), m_dm(dm), m_typeId(typeId), m_levelId(levelId), m_launch(ObjectExportThreads())
{
    // The controls come first because LoadParams and ShowExportType write into them. The caption
    // is read before ShowExportType, which puts it into the memo.
    buildControls();
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    m_rows.Assign(&rows);
    if (m_dm)
        m_typeCaption = m_dm->GetTypeCaption(m_typeId);
    LoadParams(fields);
    ShowExportType();
}

TExportParamsSelectForm::~TExportParamsSelectForm() = default;

std::unique_ptr<TExportParamsSelectForm>
TExportParamsSelectForm::CreateForType(QWidget* owner, const QVariant& typeId, const QVariant& levelId,
                                       const TAssociativeArrayList& fields, const TAssociativeArrayList& rows,
                                       TChildDM* dm)
{
    return std::make_unique<TExportParamsSelectForm>(owner, typeId, levelId, fields, rows, dm);
}

void TExportParamsSelectForm::buildControls()
{
    setObjectName(QStringLiteral("ExportParamsSelectForm"));
    setWindowTitle(QStringLiteral("Экспорт объектов в Excel"));
    resize(440, 540);
    auto* main = new QVBoxLayout(this);

    FiltrFromMemo = new QPlainTextEdit(this);
    FiltrFromMemo->setObjectName(QStringLiteral("FiltrFromMemo"));
    FiltrFromMemo->setReadOnly(true);
    // No scroll bar will appear for longer text, so the height set by fitMemo has to hold all of
    // it.
    FiltrFromMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FiltrFromMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 20 pixels free on either side.
    auto* memoRow = new QHBoxLayout;
    const QMargins margins = main->contentsMargins();
    // Adds only what the outer layout's margin lacks: a margin of 9 gets 11 more, and one above 20
    // gets 0 rather than a negative value.
    memoRow->setContentsMargins(std::max(0, 20 - margins.left()), 0, std::max(0, 20 - margins.right()), 0);
    memoRow->addWidget(FiltrFromMemo);
    main->addLayout(memoRow);

    // These names are the row keys the model works with, so the query in LoadParams has to return
    // columns under the same names.
    m_params = new CheckTreeModel({kParamId, QStringLiteral("PARENT_ID"), QStringLiteral("CAPTION"), kChecked}, this);
    trParams = new QTreeView(this);
    trParams->setObjectName(QStringLiteral("trParams"));
    trParams->setModel(m_params);
    trParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_params->SetHeaderCaption(QStringLiteral("Параметр"));
    main->addWidget(trParams, 1);

    chkRowNumbers = new QCheckBox(QStringLiteral("Номера строк"), this);
    chkRowNumbers->setObjectName(QStringLiteral("chkRowNumbers"));
    main->addWidget(chkRowNumbers);

    auto* bottom = new QHBoxLayout;
    const TTickSelectButton ticks = MakeTickSelectButton(*trParams, *m_params);
    btnSelect = ticks.button;
    actSelectAll = ticks.selectAll;
    actInvertSelection = ticks.invertSelection;
    actClearSelection = ticks.clearSelection;

    btnStartExport = new QPushButton(QStringLiteral("Экспорт"), this);
    btnStartExport->setObjectName(QStringLiteral("btnStartExport"));
    btnStartExport->setDefault(true);
    miToSpreadsheet = new QAction(QStringLiteral("в электронную таблицу"), this);
    miToXml = new QAction(QStringLiteral("в XML файл"), this);
    auto* exportMenu = new QMenu(btnStartExport);
    exportMenu->addAction(miToSpreadsheet);
    exportMenu->addAction(miToXml);
    btnStartExport->setMenu(exportMenu);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(btnSelect);
    bottom->addStretch(1);
    bottom->addWidget(btnStartExport);
    bottom->addWidget(btnCancel);
    main->addLayout(bottom);

    connect(miToSpreadsheet, &QAction::triggered, this, [this] { miToSpreadsheetClick(); });
    connect(miToXml, &QAction::triggered, this, [this] { miToXmlClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

int TExportParamsSelectForm::ShowModal()
{
    return os::execModal(*this) == mrOk ? mrOk : mrCancel;
}

void TExportParamsSelectForm::LoadParams(const TAssociativeArrayList& fields)
{
    if (!m_dm)
        return;
    TAssociativeArrayList rows;
    m_dm->ReadRows(QStringLiteral("SELECT 0 as CHECKED,CAPTION,OBJ_ID AS PARAM_ID,PARENT_ID "
                                  "FROM TAB_PARAMS_LIST2(:TYPE_ID,:LEVEL_ID,:LANG_CODE)"),
                   {{QStringLiteral("TYPE_ID"), m_typeId}}, rows, TDiscipline::ReadAndCommit);
    std::set<qint64> ticked;
    for (int i = 0; i < fields.GetCount(); ++i)
        if (const auto id = integerOf(fields.GetItem(i)->GetValue(kParamId)))
            ticked.insert(*id);
    for (int i = 0; i < rows.GetCount(); ++i) {
        TAssociativeArray& row = *rows.GetItem(i);
        const auto id = integerOf(row.GetValue(kParamId));
        // The query returns 0 for CHECKED, so the tick is set here: with fields 5 and 8, row 8
        // gets 1 and row 9 gets 0. A group key has no integer and starts at 0 too.
        row.SetValue(kChecked, id && ticked.count(*id) ? 1 : 0);
    }
    // Loading ticks every group whose direct children all are.
    m_params->Load(rows);
    trParams->expandAll();
    // A long field name shows whole.
    WidenWindowForColumns(*trParams);
    if (m_params->RowCount() > 0)
        trParams->setCurrentIndex(m_params->IndexOfRow(0));
}

void TExportParamsSelectForm::ShowExportType()
{
    QString text = GetResourceText(QStringLiteral("RES#EXPORT_TYPE"));
    const int at = text.indexOf(QStringLiteral("%s"));
    // Only the first placeholder is replaced, and by position, so a percent sign within the
    // caption is left as it is. A text without one is shown unchanged.
    if (at >= 0)
        text.replace(at, 2, m_typeCaption);
    FiltrFromMemo->setPlainText(text);
    fitMemo();
}

void TExportParamsSelectForm::fitMemo()
{
    // As many lines high as its text needs at its width.
    QTextDocument* doc = FiltrFromMemo->document();
    doc->setTextWidth(FiltrFromMemo->viewport()->width());
    int lines = 0;
    // A block with no layout, or with none done yet, counts as one line; an empty paragraph takes
    // up a line as well.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const QFontMetrics metrics(FiltrFromMemo->font());
    const int frame = FiltrFromMemo->frameWidth() * 2 + int(doc->documentMargin() * 2);
    // Three lines at a spacing of 16, with a frame width of 1 and a document margin of 4, give 3 *
    // 16 + 2 + 8 = 58 pixels.
    FiltrFromMemo->setFixedHeight(std::max(1, lines) * metrics.lineSpacing() + frame);
}

void TExportParamsSelectForm::CollectCheckedParams(TAssociativeArrayList& own,
                                                   TAssociativeArrayList& childTypes) const
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function. The callback is asked once for each ticked parameter in a "TTT" group and gives an
    // empty caption when there is no TChildDM.
    velmor::CollectCheckedParams(
        *m_params, [this](qint64 typeId) { return m_dm ? m_dm->GetTypeCaption(typeId) : QString(); }, own,
        childTypes);
}

bool TExportParamsSelectForm::collect(TAssociativeArrayList& own, TAssociativeArrayList& childTypes)
{
    CollectCheckedParams(own, childTypes);
    if (own.GetCount() > 0)
        return true;
    ShowMessageBox(this, GetResourceText(QStringLiteral("RES#SELECT_PARAM")),
                   GetResourceText(QStringLiteral("RES#ERRORCAPTION")), kErrorIcon, kOkButton);
    return false;
}

void TExportParamsSelectForm::miToSpreadsheetClick()
{
    // An exception from collecting or launching skips done, which keeps the dialog open. The two
    // lists end with this lambda and m_rows with the dialog, so a launcher that works on later
    // needs its own copies.
    RunShowingFailure([this] {
        TAssociativeArrayList own, childTypes;
        // collect is called first, so an empty choice gets its message even without a TChildDM.
        // Either way a false result closes the dialog with mrCancel.
        const bool start = collect(own, childTypes) && m_dm;
        if (start)
            m_launch.Spreadsheet(m_dm->Connector().dbBase, chkRowNumbers->isChecked(), childTypes, own, m_rows,
                                 m_levelId, m_typeCaption);
        done(start ? mrOk : mrCancel);
    });
}

void TExportParamsSelectForm::miToXmlClick()
{
    RunShowingFailure([this] {
        // The dialog opens in the exchange folder of the host's settings.
        os::FileRequest request;
        request.filter = QtFileFilter(QStringLiteral("Файл содержащий импорт данных Tesseran 3 в формате XML|*.xml"));
        request.folder = m_dm ? m_dm->Connector().ExchangeFolder : QString();
        request.defaultSuffix = QStringLiteral("xml");
        request.owner = this;
        QString path = os::prompts().saveFile(request);
        // A cancelled file prompt ends here without done, so the dialog stays open for another
        // try.
        if (path.isEmpty())
            return;
        // A name with a suffix is kept: "list" becomes "list.xml", while "list.v2" stays as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".xml");
        TAssociativeArrayList own, childTypes;
        const bool start = collect(own, childTypes) && m_dm;
        if (start)
            m_launch.Xml(m_dm->Connector().dbBase, path, childTypes, own, m_rows, m_levelId, m_typeCaption,
                         m_dm->Connector().dbBlob);
        done(start ? mrOk : mrCancel);
    });
}

void TExportParamsSelectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The viewport may only now get its real width, so the height worked out in the constructor
    // may no longer fit the text.
    fitMemo();
    if (m_centreOnShow) {
        m_centreOnShow = false;
        CentreOverMainWindow(*this);
    }
}

void TExportParamsSelectForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitMemo();
}

std::unique_ptr<QObject> CreateExportParamsSelectWindow(QWidget* owner, TChildDM& dm,
                                                        const TAssociativeArrayList& objects,
                                                        const TAssociativeArrayList& fields, const QVariant& levelId,
                                                        const QVariant& typeId)
{
    // objects and fields change places here: CreateForType takes the fields to tick before the
    // rows to export, and both have the same type, so a mix-up would compile.
    return TExportParamsSelectForm::CreateForType(owner, typeId, levelId, fields, objects, &dm);
}

} // namespace velmor
