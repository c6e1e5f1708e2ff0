/*
 * Writes a chosen list of objects into a new spreadsheet from a worker thread. The constructor
 * gathers the lists, the texts and a connection of its own; Execute then makes the document, has
 * writeHeader fill rows 1 and 2, and calls writeObject once per object from row 3 on. m_row is the
 * cursor between them: each object leaves it on the first row beneath its own block. Values and
 * column captions go through putCell, which also notes the column widths applied at the end.
 */
#include "ObjectListExportUnit.h"

#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QVariant hostUserId()
{
    return VelmorDMConnector ? VelmorDMConnector->GetUserID() : QVariant(0);
}

} // namespace

TTesseranXLSExport::TTesseranXLSExport(const fb::Database& mainDb, bool rowNumbers,
                                       const TAssociativeArrayList& linkedParams, const TAssociativeArrayList& params,
                                       const TAssociativeArrayList& objects, const QVariant& levelId,
                                       const QString& title, TStatusPanel* panel, QProgressBar* bar,
                                       TEndNotification done)
    : TProgressPanelThread(panel, bar, std::move(done))
    , m_office(TOfficeSettings::FromHost())
    , m_orderNumber(GetResourceText(key("RES#ORDERNUMBER")))
    , m_parentObject(GetResourceText(key("RES#PARENT_OBJECT_CAPTION")))
    , m_userId(hostUserId())
    , m_rowNumbers(rowNumbers)
    , m_levelId(levelId)
    , m_title(title)
{
    m_linkedParams.Assign(&linkedParams);
    m_paramList.Assign(&params);
    m_objects.Assign(&objects);
    m_db = CloneDatabase(mainDb);
    m_tr = CreateTransaction(*m_db);
    // The three queries share m_tr, so a commit after one of them ends the transaction for the
    // others too; results are closed before it.
    m_params = CreateDataSet(*m_db, *m_tr);
    m_linked = CreateDataSet(*m_db, *m_tr);
    m_text = CreateDataSet(*m_db, *m_tr);
}

TTesseranXLSExport::~TTesseranXLSExport() = default;

// Released from the dependents inwards: the queries, then the transaction they run in, then the
// connection that carries both.
void TTesseranXLSExport::FreeResources()
{
    FreeDataSet(m_params);
    FreeDataSet(m_linked);
    FreeDataSet(m_text);
    FreeTransaction(m_tr);
    m_db.reset();
}

// Serves two statements with one query: the type caption for the header and the parent caption for
// the objects. The text changes only on success; a query without a row succeeds with an empty one.
bool TTesseranXLSExport::readText(fb::Query& q, const QString& sql, const QString& name, const QVariant& id,
                                  QString& text)
{
    if (q.sql() != sql)
        q.setSql(sql);
    StartTransaction(*m_tr);
    q.setParam(name, fb::Value::fromVariant(id));
    // Only the parent caption's statement names LEVEL_ID; the type caption's has no such parameter
    // to set.
    if (q.paramIndex(key("LEVEL_ID")) >= 0)
        q.setParam(key("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
    if (!OpenQuery(q))
        return false;
    text = NextRecord(q) ? q.field(0).toString() : QString();
    CloseQuery(q);
    CommitTransaction(*m_tr);
    return true;
}

// The parameter's type picks the form: 2 becomes a number where the text can be read as one, 19
// goes through SeniorityToText as a whole number, the rest is plain text. With a decimal comma in
// the formats, "12,5" of type 2 becomes the number 12.5.
QVariant TTesseranXLSExport::cellValue(const QVariant& val, const QVariant& paramType) const
{
    const qint64 type = VarToInt64Def(paramType);
    if (type == 2)
        return FractionValue(val, Host().FormatSettings);
    if (type == 19)
        return SeniorityToText(static_cast<int>(VarToInt64Def(val)));
    return VarKeyText(val);
}

void TTesseranXLSExport::putValue(TCustomExcel& sheet, int col, int row, const QVariant& val,
                                  const QVariant& paramType)
{
    putCell(sheet, col, row, cellValue(val, paramType));
}

void TTesseranXLSExport::putCell(TCustomExcel& sheet, int col, int row, const QVariant& value, bool caption)
{
    sheet.PutCellValue(col, row, value);
    if (caption)
        sheet.SetBold(col, row);
    // The title and the type captions of row 1 are put on the sheet directly and do not count
    // here, so a long one does not stretch its column.
    m_widths.Note(sheet, col, value, caption);
}

// Row 1 takes the title and the captions of the linked types, row 2 the column captions, in the
// order writeObject fills: number if wanted, parent, parameters, linked parameters. Needs at least
// one object for the parent's type, which Execute checks.
bool TTesseranXLSExport::writeHeader(TCustomExcel& sheet)
{
    sheet.PutCellValue(2, 1, m_title);
    sheet.SetBold(2, 1);
    m_row = 2;
    int col = 1;
    if (m_rowNumbers) {
        putCell(sheet, 1, m_row, m_orderNumber, true);
        col = 2;
    }

    // One parent type for all objects gives its caption, else the general one.
    const QVariant firstType = m_objects.GetItem(0)->GetValue(key("PARENT_TYPE_ID"));
    bool common = true;
    for (int i = 1; i < m_objects.GetCount() && common; ++i)
        common = VarKeyText(m_objects.GetItem(i)->GetValue(key("PARENT_TYPE_ID"))) == VarKeyText(firstType);
    QString parentHeader = m_parentObject;
    if (common) {
        if (!readText(*m_text, QStringLiteral("SELECT TYPE_CAPTION FROM TYPE_CAPTION_GET(:TYPE_ID)"), key("TYPE_ID"),
                      firstType, parentHeader))
            return false;
    }
    putCell(sheet, col, m_row, parentHeader, true);

    for (int k = 0; k < m_paramList.GetCount(); ++k) {
        ++col;
        putCell(sheet, col, m_row, VarKeyText(m_paramList.GetItem(k)->GetValue(key("PARAM_CAPTION"))), true);
    }
    // The caption of a linked type stands in row 1 over the first column of its run, so the
    // records of one type have to be adjacent to be captioned once.
    QString group;
    for (int k = 0; k < m_linkedParams.GetCount(); ++k) {
        const TAssociativeArray& record = *m_linkedParams.GetItem(k);
        if (record.HasKey(key("PARAM_CAPTION"))) {
            ++col;
            putCell(sheet, col, m_row, VarKeyText(record.GetValue(key("PARAM_CAPTION"))), true);
        }
        const QString typeCaption = VarKeyText(record.GetValue(key("TYPE_CAPTION")));
        if (typeCaption != group) {
            sheet.PutCellValue(col, 1, typeCaption);
            sheet.SetBold(col, 1);
            group = typeCaption;
        }
    }
    return true;
}

// Fills the object's block of rows from m_row on and then moves m_row beneath it. False means a
// query failed, and m_row stays where it was.
bool TTesseranXLSExport::writeObject(TCustomExcel& sheet, int index)
{
    const int n = m_objects.GetCount();
    // Each object owns an equal slice of the bar: with 3 objects the second runs from 33 to 67.
    SetProgressRange(std::nearbyint(100.0 * index / n), std::nearbyint(100.0 / n + 100.0 * index / n));
    TAssociativeArray& object = *m_objects.GetItem(index);
    const QVariant objId = object.GetValue(key("OBJ_ID"));
    // A parent caption the list lacks is looked up with PARENT_ID passed as the object's id, and
    // kept in the thread's own record.
    if (!object.HasKey(key("PARENT_CAPTION"))) {
        QString caption;
        if (!readText(*m_text, QStringLiteral("SELECT CAPTION FROM OBJECT_CAPTION_GET(:OBJ_ID,:LEVEL_ID)"),
                      key("OBJ_ID"), object.GetValue(key("PARENT_ID")), caption))
            return false;
        object.SetValue(key("PARENT_CAPTION"), caption);
    }

    // The object's row: its number and parent always, then one cell per
    // parameter (empty when the parameter has no row, several when it has
    // several), so that every value stays under its header.
    const int r = m_row;
    int col = 1;
    if (m_rowNumbers)
        putCell(sheet, col++, r, index + 1);
    putCell(sheet, col++, r, VarKeyText(object.GetValue(key("PARENT_CAPTION"))));
    if (m_paramList.GetCount() > 0) {
        StartTransaction(*m_tr);
        if (!m_params->isPrepared()
            && !PrepareQuery(*m_params, QStringLiteral("SELECT VAL,PARAM_TYPE\rFROM OBJECT_PARAMS_LIST(:USER_ID,"
                                                       ":OBJ_ID,:LEVEL_ID)\rWHERE PARAM_ID = :PARAM_ID")))
            return false;
        m_params->setParam(key("USER_ID"), fb::Value::fromVariant(m_userId));
        m_params->setParam(key("OBJ_ID"), fb::Value::fromVariant(objId));
        m_params->setParam(key("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
        for (int k = 0; k < m_paramList.GetCount(); ++k) {
            m_params->setParam(key("PARAM_ID"),
                               fb::Value::fromVariant(m_paramList.GetItem(k)->GetValue(key("PARAM_ID"))));
            if (!OpenQuery(*m_params))
                return false;
            // Several values of one parameter are joined in its one cell.
            QVariantList cells;
            while (NextRecord(*m_params))
                cells.append(cellValue(m_params->field(0).toVariant(), m_params->field(1).toVariant()));
            CloseQuery(*m_params);
            // A single value keeps its type, so a number stays a number in the sheet; only several
            // are turned into text. With a decimal comma, 1.5 and 2 become "1,5; 2".
            if (cells.size() == 1) {
                putCell(sheet, col, r, cells.front());
            } else if (cells.size() > 1) {
                QStringList texts;
                for (const QVariant& cell : cells)
                    texts << (cell.typeId() == QMetaType::Double ? FloatToText(cell.toDouble(), Host().FormatSettings)
                                                                 : cell.toString());
                putCell(sheet, col, r, texts.join(QStringLiteral("; ")));
            }
            ++col;
            if (k == 0 && !cells.isEmpty())
                SetProgress(100 / int(cells.size()));
        }
        CommitTransaction(*m_tr);
    }

    // Linked values: one column per record, one row per linked object.
    const int firstLinked = m_paramList.GetCount() + (m_rowNumbers ? 3 : 2);
    // Starts at the object's own row, so an object without linked values still takes one row.
    int deepest = r;
    for (int k = 0; k < m_linkedParams.GetCount(); ++k) {
        const TAssociativeArray& record = *m_linkedParams.GetItem(k);
        CommitTransaction(*m_tr);
        if (!m_linked->isPrepared()
            && !PrepareQuery(*m_linked, QStringLiteral("SELECT PARAM_ID,VAL,PARAM_TYPE FROM OBJECT_GRID_VALS(:OBJ_ID,"
                                                       ":TYPE_ID,:LEVEL_ID) WHERE PARAM_ID = :PARAM_ID")))
            return false;
        StartTransaction(*m_tr);
        m_linked->setParam(key("OBJ_ID"), fb::Value::fromVariant(objId));
        m_linked->setParam(key("TYPE_ID"), fb::Value::fromVariant(record.GetValue(key("TYPE_ID"))));
        m_linked->setParam(key("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
        m_linked->setParam(key("PARAM_ID"), fb::Value::fromVariant(record.GetValue(key("PARAM_ID"))));
        if (!OpenQuery(*m_linked))
            return false;
        int row = r;
        while (NextRecord(*m_linked)) {
            putValue(sheet, firstLinked + k, row, m_linked->field(1).toVariant(), m_linked->field(2).toVariant());
            deepest = std::max(deepest, row);
            ++row;
        }
        CloseQuery(*m_linked);
    }
    CommitTransaction(*m_tr);
    SetProgress(100);
    // The longest column decides where the next object starts: from row 3 with columns of 2 and 4
    // values, deepest is 6 and m_row becomes 7.
    m_row = deepest + 1;
    return true;
}

void TTesseranXLSExport::Execute()
{
    std::unique_ptr<TCustomOfficeDocument> document = CreateOfficeDocument(ocSpreadsheet, m_office);
    auto* sheet = dynamic_cast<TCustomExcel*>(document.get());
    if (!sheet)
        throw os::Exception(QStringLiteral("Пожалуйста установите MS Excel или OpenOffice calc."));
    sheet->NewFromTemplate(QString());
    sheet->SetTitle(m_title);
    m_row = 1;
    // What was written is shown, also after a failure.
    const auto show = [this, sheet] {
        // The widths are complete only once the last cell has been noted, hence here and not while
        // writing.
        m_widths.Apply(*sheet);
        sheet->SelectRange(1, 1, 1);
        sheet->Show();
    };
    // A failed query ends the loop by a false return, while an exception is passed on out of
    // Execute once the sheet has been shown. An empty list shows a sheet with neither header nor
    // rows.
    try {
        if (m_objects.GetCount() > 0 && writeHeader(*sheet)) {
            m_row = 3;
            for (int i = 0; i < m_objects.GetCount(); ++i)
                if (!writeObject(*sheet, i))
                    break;
        }
    } catch (...) {
        show();
        throw;
    }
    show();
}

void StartObjectSpreadsheetExport(const fb::Database& mainDb, bool rowNumbers,
                                  const TAssociativeArrayList& linkedParams, const TAssociativeArrayList& params,
                                  const TAssociativeArrayList& objects, const QVariant& levelId,
                                  const QString& title)
{
    // Launch supplies the panel, the bar and the end notification; the arguments here have to
    // match the constructor's leading ones in order.
    TProgressPanelThread::Launch<TTesseranXLSExport>(mainDb, rowNumbers, linkedParams, params, objects, levelId,
                                                     title);
}

} // namespace velmor
