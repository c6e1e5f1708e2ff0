/*
 * Lets the user choose a file, reads it into a preview and hands the result to the next wizard
 * page. The file's suffix picks one of two ways: a spreadsheet is read sheet by sheet into preview
 * models with bounds that can be narrowed, while an object XML is read into a tree of objects with
 * load marks. m_xmlSource remembers which way was taken. For spreadsheets m_current points to the
 * shown sheet, whose stored bounds lag behind the edit fields until storeBounds runs. The page
 * becomes ready only after a load has succeeded, and LeaveStep then passes the data on.
 */
#include "ExcelImportInitFormUnit.h"

#include "ImportPreview.h"
#include "cxExcelColumnSpinEdit.h"
#include "halvex/base/ColumnFit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "halvex/exchange/threads/TesseranImportExportUnit.h"
#include "halvex/exchange/threads/XmlDocumentText.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/os/ChosenFiles.h"
#include "platform/os/PathText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace velmor {

namespace {

const QString kTypeId = QStringLiteral("TYPE_ID");

// Values that cannot be compared count as different instead of ending the search through the type
// list with an error.
bool sameId(const QVariant& a, const QVariant& b)
{
    try {
        return VarEquals(a, b);
    } catch (const EVariantTypeCastError&) {
        return false;
    }
}

// Each "%s" of a resource text takes the next argument.
QString formatS(const QString& pattern, const QStringList& args)
{
    // Only the pattern is scanned, never the inserted text, so a "%s" inside a file's own name or
    // value stays as it is. Places without an argument stay too: "a%s b%s" with the one argument X
    // gives "aX b%s".
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's' && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Pairs of a caption and its masks, parted by bars. The first pair joins the masks of all the
// others.
const QString kFileFilter = QStringLiteral(
    "Поддерживаемые форматы электронных таблиц (xls,xlsx,ods,xml)|*.xls;*.xlsx;*.ods;*.xml|"
    "Формат Microsoft Excel (xls)|*.xls|Формат Microsoft Excel 2007 (xlsx)|*.xlsx|"
    "Формат Open Office Calc (ods)|*.ods|XML формат (xml)|*.xml");

// The progress window is hidden on every way out.
class ProgressHider
{
public:
    explicit ProgressHider(TExcelImportChildForm& page)
        : m_page(page)
    {
    }
    // Finding the host can throw, and an exception leaving a destructor while another one is on
    // its way would end the program, so it is swallowed here.
    ~ProgressHider()
    {
        try {
            m_page.HideProgress();
        } catch (...) {
        }
    }
    ProgressHider(const ProgressHider&) = delete;
    ProgressHider& operator=(const ProgressHider&) = delete;

private:
    TExcelImportChildForm& m_page;
};

} // namespace

// ---- page ----

TExcelImportInitForm::TExcelImportInitForm(QWidget* host, TChildDM* dm)
    : TExcelImportChildForm(host, dm)
{
    setObjectName(QStringLiteral("ExcelImportInitForm"));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    bedFileName = new os::PathEdit(this);
    bedFileName->setObjectName(QStringLiteral("bedFileName"));
    bedFileName->setReadOnly(true);
    bedFileNameButton = new QToolButton(this);
    bedFileNameButton->setText(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(bedFileName, 1);
    fileRow->addWidget(bedFileNameButton);
    form->addRow(QStringLiteral("Имя файла:"), fileRow);
    cbExcelSheets = new QComboBox(this);
    cbExcelSheets->setObjectName(QStringLiteral("cbExcelSheets"));
    form->addRow(QStringLiteral("Листы:"), cbExcelSheets);
    cbObjectTypes = new QComboBox(this);
    cbObjectTypes->setObjectName(QStringLiteral("cbObjectTypes"));
    form->addRow(QStringLiteral("Содержит объект:"), cbObjectTypes);
    main->addLayout(form);

    gbBounds = new QGroupBox(QStringLiteral("Границы данных для импорта"), this);
    auto* bounds = new QGridLayout(gbBounds);
    edFirstCol = new TcxExcelColumnSpinEdit(gbBounds);
    edLastCol = new TcxExcelColumnSpinEdit(gbBounds);
    edFirstRow = new QSpinBox(gbBounds);
    edLastRow = new QSpinBox(gbBounds);
    edFirstCol->setObjectName(QStringLiteral("edFirstCol"));
    edLastCol->setObjectName(QStringLiteral("edLastCol"));
    edFirstRow->setObjectName(QStringLiteral("edFirstRow"));
    edLastRow->setObjectName(QStringLiteral("edLastRow"));
    for (TcxExcelColumnSpinEdit* e : {edFirstCol, edLastCol})
        e->SetTypingAllowed(false);
    bounds->addWidget(new QLabel(QStringLiteral("Первый столбец с данными:"), gbBounds), 0, 0);
    bounds->addWidget(edFirstCol, 0, 1);
    bounds->addWidget(new QLabel(QStringLiteral("Первая строка с данными:"), gbBounds), 0, 2);
    bounds->addWidget(edFirstRow, 0, 3);
    bounds->addWidget(new QLabel(QStringLiteral("Последний столбец с данными:"), gbBounds), 1, 0);
    bounds->addWidget(edLastCol, 1, 1);
    bounds->addWidget(new QLabel(QStringLiteral("Последняя строка с данными:"), gbBounds), 1, 2);
    bounds->addWidget(edLastRow, 1, 3);
    btnReset = new QPushButton(QStringLiteral("Отменить изменения"), gbBounds);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    // Turned on by updateReset once a bound differs from the found range.
    btnReset->setEnabled(false);
    // Beside the bounds, or under them on a screen narrower than 1000 pixels.
    if (const QScreen* screen = this->screen(); screen && screen->availableGeometry().width() < 1000)
        bounds->addWidget(btnReset, 2, 0, 1, 4, Qt::AlignLeft);
    else
        bounds->addWidget(btnReset, 0, 4, 2, 1);
    main->addWidget(gbBounds);
    lbSheetNotes = new QLabel(this);
    lbSheetNotes->setObjectName(QStringLiteral("lbSheetNotes"));
    lbSheetNotes->setWordWrap(true);
    lbSheetNotes->hide();
    main->addWidget(lbSheetNotes);
    // There is nothing to bound yet. The fields are enabled when a sheet with rows is shown.
    for (QSpinBox* e : {static_cast<QSpinBox*>(edFirstCol), static_cast<QSpinBox*>(edLastCol), edFirstRow, edLastRow})
        e->setEnabled(false);

    chkFirstRowFieldName = new QCheckBox(QStringLiteral("Первая строка содержит название полей"), this);
    chkFirstRowFieldName->setObjectName(QStringLiteral("chkFirstRowFieldName"));
    main->addWidget(chkFirstRowFieldName);

    main->addWidget(new QLabel(QStringLiteral("Просмотр содержимого файла:"), this));
    PreviewStack = new QStackedWidget(this);
    grImportDataPreview = new QTableView(PreviewStack);
    grImportDataPreview->setObjectName(QStringLiteral("grImportDataPreview"));
    grImportDataPreview->verticalHeader()->hide();
    grImportDataPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grImportDataPreview->horizontalHeader()->setDefaultSectionSize(80);
    trXmlPreview = new TImportPreviewTree(PreviewStack);
    trXmlPreview->setObjectName(QStringLiteral("trXmlPreview"));
    PreviewStack->addWidget(grImportDataPreview);
    PreviewStack->addWidget(trXmlPreview);
    main->addWidget(PreviewStack, 1);

    // The types offered under the current object.
    if (dm)
        for (const int i : OfferedImportTypes(dm->LevelTypes, dm->CurrentTypeID, dm->FocusedTag.toString()))
            m_types.Add()->Assign(dm->LevelTypes.GetItem(i));
    // The combo box keeps each type's id as item data, so the selection is read back by id and
    // does not depend on captions being unique.
    for (int i = 0; i < m_types.GetCount(); ++i)
        cbObjectTypes->addItem(m_types.GetItem(i)->GetValue(QStringLiteral("TYPE_CAPTION")).toString(),
                               m_types.GetItem(i)->GetValue(kTypeId));
    // With no type to import under the current object the file cannot be chosen at all, so the
    // page cannot become ready through its button.
    const bool anyType = m_types.GetCount() > 0;
    bedFileName->setEnabled(anyType);
    bedFileNameButton->setEnabled(anyType);
    if (anyType)
        cbObjectTypes->setCurrentIndex(0);
    // The sheet controls mean nothing before a spreadsheet is loaded, and nothing for an object
    // XML.
    setSpreadsheetControlsVisible(false);

    // Connected after the lists are filled and the first type is chosen, so that the filling above
    // runs no handler.
    connect(bedFileNameButton, &QToolButton::clicked, this, &TExcelImportInitForm::bedFileNamePropertiesButtonClick);
    connect(cbExcelSheets, &QComboBox::currentIndexChanged, this, &TExcelImportInitForm::cbExcelSheetsPropertiesChange);
    connect(cbObjectTypes, &QComboBox::currentIndexChanged, this, &TExcelImportInitForm::cbObjectTypesPropertiesChange);
    connect(chkFirstRowFieldName, &QCheckBox::toggled, this,
            &TExcelImportInitForm::chkFirstRowFieldNamePropertiesChange);
    connect(btnReset, &QPushButton::clicked, this, &TExcelImportInitForm::btnResetClick);
    // The flag tells BoundChanged which pair moved: true for the columns, false for the rows.
    connect(edFirstCol, &QSpinBox::valueChanged, this, [this] { BoundChanged(true); });
    connect(edLastCol, &QSpinBox::valueChanged, this, [this] { BoundChanged(true); });
    connect(edFirstRow, &QSpinBox::valueChanged, this, [this] { BoundChanged(false); });
    connect(edLastRow, &QSpinBox::valueChanged, this, [this] { BoundChanged(false); });
}

TExcelImportInitForm::~TExcelImportInitForm()
{
    // The XML details point into the preview tree and its rows read the
    // objects: the details let go of the tree, the rows go before the
    // objects. A large file's objects and preview are handed back to the
    // system at once.
    m_xml.View = nullptr;
    trXmlPreview->Clear();
    m_xml.Clear();
    TrimFreedMemory();
}

void TExcelImportInitForm::setSpreadsheetControlsVisible(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cbExcelSheets, cbObjectTypes, gbBounds, chkFirstRowFieldName})
        w->setVisible(visible);
    // Hiding the boxes alone would leave their labels standing in the form. Hiding the rows takes
    // the labels along.
    if (auto* form = findChild<QFormLayout*>()) {
        form->setRowVisible(cbExcelSheets, visible);
        form->setRowVisible(cbObjectTypes, visible);
    }
}

// Null when nothing is selected, which happens when no type was offered.
QVariant TExcelImportInitForm::selectedTypeId() const
{
    const int i = cbObjectTypes->currentIndex();
    return i >= 0 ? cbObjectTypes->itemData(i) : VarNull();
}

void TExcelImportInitForm::bedFileNamePropertiesButtonClick()
{
    QString path;
    // A cancelled dialog changes nothing: the file loaded before stays, and so does the page's
    // readiness.
    if (!OpenFileDialog(this, kFileFilter, DM() ? DM()->Connector().ExchangeStartFolder() : QString(), path))
        return;
    LoadFile(path);
}

void TExcelImportInitForm::LoadFile(const QString& fileName)
{
    bedFileName->setText(fileName);
    // The old data is about to be dropped, so Next must be off before the load begins. SetReady
    // refreshes the buttons only when the page becomes ready, hence the call to the host.
    if (Ready()) {
        SetReady(false);
        Host().UpdateButtons();
    }
    // The number of cells is not known in advance. The 2000 is only the length of one lap, and the
    // bar starts over when the count passes it.
    ShowProgress(formatS(GetResourceText(QStringLiteral("RES#EXCELIMPORTINIT")), {QString()}), 2000);
    ProgressHider hider(*this);
    try {
        // Only the suffix decides, whatever its case. What is not .xml goes to the spreadsheet
        // reader, which refuses suffixes it does not know.
        if (QFileInfo(fileName).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
            loadXml(fileName);
        else
            loadSpreadsheet(fileName);
    } catch (const std::exception& e) {
        // The host is disabled while progress is shown, so the window goes before the message. The
        // page is left not ready, and the user can choose another file.
        HideProgress();
        ShowMessageBox(this, os::exceptionMessage(e), GetResourceText(QStringLiteral("RES#ERRORCAPTION")), 2, 0,
                       os::exceptionDetails(e));
    }
}

namespace {

// What the page says of a sheet beside its bounds: rows past those the
// wizard reads, and the cells of the found range whose formula has no
// result in the file.
QString sheetNotes(const QString& sheet, const TSheetScan& scan, int usedRows,
                   const std::vector<office::CellRef>& withoutResult)
{
    QStringList notes;
    // Both conditions are needed: the data must reach the last row the wizard reads, and the sheet
    // must go on past it. All texts are put in by one arg call, so a "%2" in a sheet's name is not
    // taken for a placeholder.
    if (scan.LastRow >= kImportMaxRows && usedRows > kImportMaxRows)
        notes << QStringLiteral("В листе «%1» %2 строк, а загрузить можно не больше %3: строки с %4 по %2 не будут "
                                "загружены. Разделите лист на части не длиннее %3 строк.")
                     .arg(sheet, QLocale().toString(usedRows), QLocale().toString(kImportMaxRows),
                          QLocale().toString(kImportMaxRows + 1));
    QStringList cells;
    int count = 0;
    for (const office::CellRef& ref : withoutResult) {
        // A formula outside the found range is not imported and so is not mentioned. A FirstCol
        // below 0 means that no range was found, and then every cell is passed over.
        if (scan.FirstCol < 0 || ref.row < scan.FirstRow || ref.row > scan.LastRow || ref.col < scan.FirstCol
            || ref.col > scan.LastCol)
            continue;
        // Every cell is counted but only the first ten are named. With 13 such cells the list
        // shows ten and then "и ещё 3".
        if (++count <= 10)
            cells << ColumnNumberToLetters(ref.col) + QString::number(ref.row);
    }
    if (count > 10)
        cells << QStringLiteral("и ещё %1").arg(count - 10);
    if (count > 0)
        notes << QStringLiteral("В листе «%1» формулы, для которых файл не хранит результата (ячейки %2): эти ячейки "
                                "будут загружены пустыми. Откройте файл в редакторе таблиц и сохраните его, чтобы "
                                "результаты были вычислены.")
                     .arg(sheet, cells.join(QStringLiteral(", ")));
    return notes.join(u'\n');
}

} // namespace

void TExcelImportInitForm::loadSpreadsheet(const QString& fileName)
{
    m_xmlSource = false;
    trXmlPreview->Clear(); // its rows read the objects
    m_xml.Clear();
    setSpreadsheetControlsVisible(true);
    PreviewStack->setCurrentWidget(grImportDataPreview);
    // A file of another kind (a text, a .csv) is refused with the formats
    // the wizard reads.
    static const QStringList sheetSuffixes{QStringLiteral("xls"), QStringLiteral("xlt"), QStringLiteral("xlsx"),
                                           QStringLiteral("xltx"), QStringLiteral("ods"), QStringLiteral("ots")};
    // Checked before the old sheets are dropped and before anything is opened, so a refused file
    // costs no reading.
    if (!sheetSuffixes.contains(QFileInfo(fileName).suffix().toLower()))
        throw os::Exception(QStringLiteral("Файл «%1» не является электронной таблицей. Мастер загружает "
                                           "электронные таблицы .xls, .xlsx и .ods и файлы объектов .xml: сохраните "
                                           "данные в одном из этих форматов.")
                                .arg(QDir::toNativeSeparators(fileName)));
    // The document is owned by doc, and excel is only a second view of the same object, valid
    // until doc is reset.
    std::unique_ptr<TCustomOfficeDocument> doc = CreateOfficeDocumentOfKind(DocumentKindOfFile(fileName));
    auto* excel = dynamic_cast<TCustomExcel*>(doc.get());
    if (!excel)
        throw os::Exception(QStringLiteral("Файл «%1» не является электронной таблицей.").arg(fileName));
    // Opened before the old sheets are removed below. If this throws, the sheet list and the sheet
    // details are still those of the file before.
    excel->Open(fileName);

    {
        // Clearing the box changes its current index, which would call the sheet handler in the
        // middle of the change.
        const QSignalBlocker block(cbExcelSheets);
        cbExcelSheets->clear();
    }
    // The grid lets go of the model first, and m_current is set to null before the clearing,
    // because both point into what m_sheets owns.
    grImportDataPreview->setModel(nullptr);
    m_current = nullptr;
    m_sheets.clear();

    // Counts over all sheets and is not set back for the next one, so the bar goes on from where
    // the running count stands.
    qint64 reads = 0;
    const int count = excel->GetSheetCount();
    // The document numbers its sheets from 1, while the list of details and the combo box count
    // from 0.
    for (int s = 1; s <= count; ++s) {
        excel->SelectSheet(s);
        auto details = std::make_unique<TExcelSheetDetails>();
        details->View = std::make_shared<TSheetPreviewModel>();
        if (DM())
            details->View->SetFormats(DM()->Connector().FormatSettings);
        // Every sheet starts with the type now selected. Later changes of the type go to the shown
        // sheet alone.
        details->TYPE_ID = selectedTypeId();
        const QString name = excel->GetSheetNameByNumber(s);
        // Called once per sheet to put its name on the bar. This also sets the bar back to its
        // start.
        ShowProgress(formatS(GetResourceText(QStringLiteral("RES#EXCELIMPORTINIT")), {QStringLiteral(" (") + name + u')'}),
                     2000);
        {
            // The first item added to an empty box becomes current and would signal it, at a time
            // when this sheet's details are not in m_sheets yet.
            const QSignalBlocker block(cbExcelSheets);
            cbExcelSheets->addItem(name);
        }
        // The filled cells go to the preview as the scan meets them; the
        // cells of the range that the scan passed over are read afterwards.
        TSheetCells cells;
        // The bar moves on every few hundred cells: asking the host for
        // each cell would cost more than reading it.
        const auto read = [&](int col, int row) {
            // True on every 256th read. The ninth time, at 2304 reads, a bar of 2000 stands at
            // 304.
            if ((++reads & 0xFF) == 0)
                SetWrappedProgress(reads);
            return excel->CellValue(col, row);
        };
        // The scan gets three functions: one to read a cell, one that takes each value it passes
        // on, and one that gives the used columns of a row. It returns the found range and how far
        // each row was read.
        const TSheetScan scan = DetectDataRange(
            read,
            [&cells](int col, int row, const QVariant& v) { cells.Add(col, row, v); },
            [excel](int row) { return excel->UsedColumns(row); });
        // The chosen bounds start out as the found ones. The found ones are not changed
        // afterwards: they limit the edit fields and are what Reset goes back to.
        details->FoundFirstCol = details->FirstCol = scan.FirstCol;
        details->FoundLastCol = details->LastCol = scan.LastCol;
        details->FoundFirstRow = details->FirstRow = scan.FirstRow;
        details->FoundLastRow = details->LastRow = scan.LastRow;
        TSheetPreviewModel& model = *details->View;
        // The cells are moved into the model, so the local list must not be used after this. Cells
        // found later go in through SetCell.
        model.Reset(scan.FirstCol, scan.LastCol, scan.FirstRow, scan.LastRow, std::move(cells));
        // Fills in what the scan left unread. If it stopped at column 3 in a row and the range is
        // columns 2 to 6, reading goes on at max(2, 3 + 1) = 4. LastColumnRead counts rows from 0
        // and the sheet from 1, hence row - 1. With no range found there is nothing to fill.
        if (scan.FirstCol >= 0)
            for (int row = scan.FirstRow; row <= scan.LastRow; ++row)
                for (int col = std::max(scan.FirstCol, scan.LastColumnRead[size_t(row - 1)] + 1); col <= scan.LastCol;
                     ++col)
                    model.SetCell(col, row, read(col, row));
        model.SetChosen(scan.FirstCol, scan.LastCol, scan.FirstRow, scan.LastRow, false);
        // The used rows and the formulas are asked of the document, so this has to happen before
        // the loop selects another sheet and before doc is reset.
        details->Notes = sheetNotes(name, scan, excel->UsedRows(), excel->FormulasWithoutResult());
        m_sheets.push_back(std::move(details));
    }
    // The cells are now in the preview models, so the document's memory is given back before the
    // first sheet is shown.
    doc.reset();
    if (cbExcelSheets->count() > 0) {
        // The first item became current while signals were blocked, so setting index 0 again
        // changes nothing and signals nothing. The handler is therefore called by hand.
        cbExcelSheets->setCurrentIndex(0);
        cbExcelSheetsPropertiesChange();
    }
    SetReady(true);
}

void TExcelImportInitForm::loadXml(const QString& fileName)
{
    trXmlPreview->Clear(); // its rows read the objects
    m_xml.Clear();
    // Sets aside a spreadsheet loaded before. The pointer goes before the list it points into, so
    // LeaveStep cannot hand on a sheet of the old file.
    m_current = nullptr;
    m_sheets.clear();
    grImportDataPreview->setModel(nullptr);
    setSpreadsheetControlsVisible(false);
    m_xmlSource = true;

    // The file below is a reference into this object, which must therefore live until reading is
    // done.
    os::ChosenFile chosen(fileName, {QStringLiteral("выгрузку объектов"), MaxFileSize});
    QFile& file = chosen.file();
    // The file is read as it streams in: no document of it is built, and
    // only the objects read stay.
    TImportPacket packet;
    try {
        const TAssociativeArrayList& types = DM()->LevelTypes;
        const QString refusalText = GetResourceText(QStringLiteral("RES#OBJECTADDDISABLED"));
        // The reader gets two functions: the first decides from the types of parent and child
        // whether an object may be added, the second makes the text for a refused one from its
        // name.
        packet = ReadImportFile(
            file, fileName, m_xml.Objects, DM()->CurrentTypeID,
            [&types](const QVariant& parent, const QVariant& type) { return MayAddImportedType(types, parent, type); },
            [&refusalText](const QString& name) { return formatS(refusalText, {name}); });
    } catch (...) {
        // A failure halfway leaves some objects already read. They are dropped, and the error goes
        // on to LoadFile, which shows it.
        m_xml.Objects.Clear();
        TrimFreedMemory();
        throw;
    }
    // Message boxes follow, and the host is disabled until progress is hidden.
    HideProgress();
    const QString errorCaption = GetResourceText(QStringLiteral("RES#ERRORCAPTION"));
    if (m_xml.Objects.Count() == 0) {
        ShowMessageBox(this, formatS(GetResourceText(QStringLiteral("RES#OBJECTADDDISABLED")), {QStringLiteral("< неопределен >")}),
                       errorCaption, 2, 0);
        // Leaves without SetReady, so Next stays off after a file that gave no objects.
        return;
    }
    const QString question =
        formatS(GetResourceText(QStringLiteral("RES#IMPORT_QUESTION1")), {packet.Sender})
        + u'\n'
        + formatS(GetResourceText(QStringLiteral("RES#IMPORT_QUESTION5")), {packet.PacketDate})
        + u'\n'
        + formatS(GetResourceText(QStringLiteral("RES#IMPORT_QUESTION6")), {packet.CreatedBy})
        + QStringLiteral("\n\n         ") + GetResourceText(QStringLiteral("RES#IMPORT_QUESTION4"));
    // Any answer but yes, closing the box included, counts as a refusal.
    if (ShowMessageBox(this, question, GetResourceText(QStringLiteral("RES#IMPORT_QUESTION_CAPTION")), 1, 2) != mrYes) {
        // Nothing of the file is kept when it is not imported.
        m_xml.Clear();
        TrimFreedMemory();
        return;
    }

    PreviewStack->setCurrentWidget(trXmlPreview);
    // Points into the preview tree, which keeps ownership. It must be let go of before the tree is
    // cleared or destroyed.
    m_xml.View = &trXmlPreview->TopView();
    // Counts the objects at every depth, not just the top ones, to give the length of the progress
    // bar.
    const int total = m_xml.Objects.GetTotalCount();
    ShowProgress(QStringLiteral("Инициализация структуры данных..."), total);
    // The levels are built from the objects first, and the rows are then filled into that
    // structure.
    m_xml.Objects.BuildGridLevels(trXmlPreview->RootLevel(), 0, m_xml.Objects);
    ShowProgress(QStringLiteral("Генерация данных для импорта..."), total);
    m_xml.Objects.FillObjectsView(*m_xml.View, [this](double amount) { StepProgress(amount); });
    HideProgress();
    SetReady(true);
}

// Copies the edit fields into the shown sheet. It has to run before m_current moves to another
// sheet and before the details are handed on. With no sheet shown it does nothing.
void TExcelImportInitForm::storeBounds()
{
    if (!m_current)
        return;
    m_current->FirstCol = edFirstCol->value();
    m_current->LastCol = edLastCol->value();
    m_current->FirstRow = edFirstRow->value();
    m_current->LastRow = edLastRow->value();
    m_current->FirstRowNames = chkFirstRowFieldName->isChecked();
}

void TExcelImportInitForm::cbExcelSheetsPropertiesChange()
{
    const int index = cbExcelSheets->currentIndex();
    // An empty box has index -1, and an index may also be ahead of the loaded details. In both
    // cases the shown sheet stays.
    if (index < 0 || index >= SheetCount())
        return;
    // The fields still show the sheet being left, so they are saved before m_current changes. A
    // line later they would overwrite the bounds of the new sheet. Right after a load m_current is
    // null and nothing is saved.
    storeBounds();
    m_current = Sheet(index);
    grImportDataPreview->setModel(m_current->View.get());
    // A date or a name wider than the columns' opening width shows whole.
    WidenColumnsToShownTexts(*grImportDataPreview);
    // Setting a range can push a field's value and signal it. The flag keeps BoundChanged from
    // acting on a state that is half the old sheet's and half the new one's.
    m_updating = true;
    const auto setPair = [](QSpinBox* first, QSpinBox* last, int foundFirst, int foundLast, int chosenFirst,
                            int chosenLast) {
        for (QSpinBox* e : {first, last}) {
            // The range is set before the values, because a value outside the current range would
            // be cut to it.
            e->setRange(foundFirst, foundLast);
        }
        first->setValue(chosenFirst);
        last->setValue(chosenLast);
    };
    setPair(edFirstCol, edLastCol, m_current->FoundFirstCol, m_current->FoundLastCol, m_current->FirstCol,
            m_current->LastCol);
    setPair(edFirstRow, edLastRow, m_current->FoundFirstRow, m_current->FoundLastRow, m_current->FirstRow,
            m_current->LastRow);
    {
        // The toggle would recolour the preview while other fields are still being set. One
        // recolour at the end does it.
        const QSignalBlocker block(chkFirstRowFieldName);
        chkFirstRowFieldName->setChecked(m_current->FirstRowNames);
    }
    {
        // The type shown is the sheet's own.
        const QSignalBlocker block(cbObjectTypes);
        for (int i = 0; i < cbObjectTypes->count(); ++i)
            if (sameId(cbObjectTypes->itemData(i), m_current->TYPE_ID))
                cbObjectTypes->setCurrentIndex(i);
    }
    m_updating = false;
    updateReset();
    lbSheetNotes->setVisible(!m_current->Notes.isEmpty());
    lbSheetNotes->setText(m_current->Notes);
    // For an empty sheet the found bounds are -1 and the fields have nothing to offer, so they
    // stay disabled.
    const bool rows = m_current->View->rowCount() > 0;
    for (QSpinBox* e : {static_cast<QSpinBox*>(edFirstCol), static_cast<QSpinBox*>(edLastCol), edFirstRow, edLastRow})
        e->setEnabled(rows);
    recolour();
}

void TExcelImportInitForm::cbObjectTypesPropertiesChange()
{
    // The type belongs to the sheet, so each sheet of a file can be set to its own type.
    if (m_current)
        m_current->TYPE_ID = selectedTypeId();
}

void TExcelImportInitForm::chkFirstRowFieldNamePropertiesChange()
{
    recolour();
}

void TExcelImportInitForm::renewPairLimits()
{
    // Setting a limit can signal a value change, and the flag stops that from coming back into
    // BoundChanged.
    m_updating = true;
    edFirstCol->setMaximum(edLastCol->value());
    edLastCol->setMinimum(edFirstCol->value());
    edFirstRow->setMaximum(edLastRow->value());
    edLastRow->setMinimum(edFirstRow->value());
    m_updating = false;
}

void TExcelImportInitForm::BoundChanged(bool columns)
{
    // Changes made by the page itself are ignored, as are changes while no sheet is shown.
    if (m_updating || !m_current)
        return;
    m_updating = true;
    if (columns) {
        // Each field of a pair limits the other, so the first cannot pass the last. With 4 as the
        // first column and 6 as the last, the first can go up to 6 and the last down to 4. Only
        // the pair that moved needs this.
        edFirstCol->setMaximum(edLastCol->value());
        edLastCol->setMinimum(edFirstCol->value());
    } else {
        edFirstRow->setMaximum(edLastRow->value());
        edLastRow->setMinimum(edFirstRow->value());
    }
    m_updating = false;
    updateReset();
    recolour();
}

void TExcelImportInitForm::btnResetClick()
{
    if (!m_current)
        return;
    m_updating = true;
    // The full ranges come back before the values. With the narrowed limits still in place, a last
    // column limited to 4 and up could be restored, but a first column limited to 6 could not
    // reach a larger found value.
    edFirstCol->setRange(m_current->FoundFirstCol, m_current->FoundLastCol);
    edLastCol->setRange(m_current->FoundFirstCol, m_current->FoundLastCol);
    edFirstRow->setRange(m_current->FoundFirstRow, m_current->FoundLastRow);
    edLastRow->setRange(m_current->FoundFirstRow, m_current->FoundLastRow);
    edLastCol->setValue(edLastCol->maximum());
    edFirstCol->setValue(edFirstCol->minimum());
    edLastRow->setValue(edLastRow->maximum());
    edFirstRow->setValue(edFirstRow->minimum());
    m_updating = false;
    // With the values back at the ends of the found range, the fields of each pair limit one
    // another again. This sets m_updating itself, so it comes after the flag was cleared.
    renewPairLimits();
    btnReset->setEnabled(false);
    recolour();
}

void TExcelImportInitForm::updateReset()
{
    if (!m_current)
        return;
    // Compares with the found bounds, not with the last stored ones. The box for the names row is
    // not a bound and does not count.
    btnReset->setEnabled(edFirstCol->value() != m_current->FoundFirstCol || edLastCol->value() != m_current->FoundLastCol
                         || edFirstRow->value() != m_current->FoundFirstRow
                         || edLastRow->value() != m_current->FoundLastRow);
}

void TExcelImportInitForm::recolour()
{
    if (!m_current || !m_current->View)
        return;
    // Passes the fields as they stand, not the sheet's stored bounds, which are renewed only when
    // the sheet or the page is left.
    m_current->View->SetChosen(edFirstCol->value(), edLastCol->value(), edFirstRow->value(), edLastRow->value(),
                               chkFirstRowFieldName->isChecked());
}

void TExcelImportInitForm::LeaveStep()
{
    if (m_xmlSource) {
        // The user's marks are still in the tree and must reach the objects before these are
        // passed on. The objects go by reference and stay owned by this page.
        m_xml.TakeLoadMarks();
        Host().PassXMLDetails(m_xml);
    } else if (m_current) {
        // Without this the next page would get the bounds as they were when the sheet was shown,
        // without the user's last changes. With neither source loaded nothing is passed.
        storeBounds();
        Host().PassSheetDetails(*m_current);
    }
}

} // namespace velmor
