/*
 * Builds the object XML of an export in memory on a worker thread and saves it near the end of
 * Execute, so a run cut short by a failed query never reaches the saving. Execute writes the root
 * and its header attributes, then per object its element, its own parameters merged from the
 * database into the dialog's records, and the linked objects through writeLinked; addParam writes
 * the parameter elements for both. Attributes go to the element added last, which fixes the order
 * of the calls. The functions for SQL, fraction and Base64 text use none of the thread's state.
 */
#include "ObjectListExportUnit.h"

#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <cmath>

namespace velmor {

namespace {

// Counted in characters from the last "\r", the comma before an id included.
const int kLineLimit = 200;

// The address columns of a value row and the attributes they are written as.
const char* const kAddressParts[][2] = {{"REGION", "reg"},     {"DISTRICT", "dst"},   {"TOWN", "town"},
                                        {"SETTLEMENT", "setl"}, {"STREET", "street"},  {"HOUSE", "house"},
                                        {"LITER", "liter"},     {"CORP", "corp"},      {"FLAT", "flat"},
                                        {"POST_INDEX", "idx"}};

// The columns every row of linked values must have.
const char* const kLinkedColumns[] = {"PARAM_ID", "PARAM_TYPE", "VAL",        "BLOB_ID",  "LIST_ID",
                                      "LISTVAL_ID", "REGION",   "DISTRICT",   "TOWN",     "SETTLEMENT",
                                      "STREET",   "HOUSE",      "CORP",       "FLAT",     "POST_INDEX"};

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

bool hasValue(const TAssociativeArray& record, const QString& name)
{
    return record.HasKey(name) && !VarIsNullOrEmpty(record.GetValue(name));
}

TPacketSender hostSender()
{
    return VelmorDMConnector ? TPacketSender::FromConnector(*VelmorDMConnector) : TPacketSender();
}

QVariant hostUserId()
{
    return VelmorDMConnector ? VelmorDMConnector->GetUserID() : QVariant(0);
}

// The VAL a value row is written with: fractional values in the formats.
QString valueText(const TAssociativeArray& row, const TFormatSettings& formats)
{
    const QString text = VarKeyText(row.GetValue(key("VAL")));
    if (KeyInt(row, key("PARAM_TYPE")) == 2)
        return FractionText(text, formats);
    return text;
}

} // namespace

// Grows the list id by id while tracking where the current line began. Records without an integer
// PARAM_ID are passed over; duplicates are kept.
QString ParamIdInSql(const QString& head, const TAssociativeArrayList& params)
{
    QString sql = head;
    qsizetype lineStart = sql.lastIndexOf(u'\r') + 1;
    bool any = false;
    for (int i = 0; i < params.GetCount(); ++i) {
        const std::optional<qint64> id = KeyInt(*params.GetItem(i), key("PARAM_ID"));
        if (!id)
            continue;
        const QString piece = (any ? QStringLiteral(",") : QString()) + QString::number(*id);
        // The comma stays on the old line and the id opens the new one: with 197 characters on the
        // line, ",123" would make 201, so the line ends at 198 and "123" starts the next. The
        // first id is never moved, as there is no comma to break after.
        if (any && sql.size() - lineStart + piece.size() > kLineLimit) {
            sql += QStringLiteral(",\r");
            lineStart = sql.size();
            sql += QString::number(*id);
        } else {
            sql += piece;
        }
        any = true;
    }
    // An empty list in brackets would be no valid SQL, so the callers take the empty text as "no
    // query".
    return any ? sql + QStringLiteral(")") : QString();
}

QString FractionText(const QVariant& value, const TFormatSettings& formats)
{
    const QString text = VarKeyText(value);
    double number = 0;
    if (TextToFloat(text, formats, number))
        return FloatToText(number, formats);
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

QVariant FractionValue(const QVariant& value, const TFormatSettings& formats)
{
    // A stored number goes on as a double without passing through text. A text is trimmed first,
    // and comes back trimmed when it is no number.
    if (VarIsNumber(value))
        return VarToDouble(value);
    const QString text = VarKeyText(value).trimmed();
    double number = 0;
    if (text.isEmpty())
        return QString();
    return TextToFloat(text, formats, number) ? QVariant(number) : QVariant(text);
}

// 100 bytes give 136 Base64 characters: a line of 76, CR LF and a line of 60, 138 in all, which is
// what reserve asks for. No line end follows the last line, and empty data give an empty text.
QByteArray MimeBase64(const QByteArray& data)
{
    const QByteArray plain = data.toBase64();
    QByteArray text;
    text.reserve(plain.size() + plain.size() / 76 * 2);
    for (qsizetype at = 0; at < plain.size(); at += 76) {
        if (at > 0)
            text += "\r\n";
        text += plain.mid(at, 76);
    }
    return text;
}

TTesseranXML2Export::TTesseranXML2Export(const fb::Database& mainDb, const QString& target,
                                         const TAssociativeArrayList& linkedParams,
                                         const TAssociativeArrayList& params, const TAssociativeArrayList& objects,
                                         const QVariant& levelId, const QString& typeCaption,
                                         const fb::Database& blobDb, TStatusPanel* panel, QProgressBar* bar,
                                         TEndNotification done)
    : TProgressPanelThread(panel, bar, std::move(done))
    , m_xml(this, TPacketSender())
    , m_sender(hostSender())
    , m_userId(hostUserId())
    , m_target(target)
    , m_levelId(levelId)
    , m_typeCaption(typeCaption)
{
    m_linkedParams.Assign(&linkedParams);
    m_paramList.Assign(&params);
    m_objects.Assign(&objects);
    m_db = CloneDatabase(mainDb);
    m_tr = CreateTransaction(*m_db);
    // A separate connection and transaction let blobText commit after every blob while writeLinked
    // is still stepping through its rows under m_tr.
    m_blobDb = CloneDatabase(blobDb);
    m_blobTr = CreateTransaction(*m_blobDb);
    m_params = CreateDataSet(*m_db, *m_tr);
    m_linked = CreateDataSet(*m_db, *m_tr);
    m_caption = CreateDataSet(*m_db, *m_tr);
    m_blob = CreateDataSet(*m_blobDb, *m_blobTr);
}

TTesseranXML2Export::~TTesseranXML2Export() = default;

void TTesseranXML2Export::FreeResources()
{
    FreeDataSet(m_params);
    FreeDataSet(m_linked);
    FreeDataSet(m_caption);
    FreeDataSet(m_blob);
    FreeTransaction(m_tr);
    FreeTransaction(m_blobTr);
    m_db.reset();
    m_blobDb.reset();
}

// Answers from the cache where it can; an empty caption is cached too, so a type without one is
// asked for once. The transaction is left open here and committed by Execute.
QString TTesseranXML2Export::typeCaption(const QVariant& typeId)
{
    const QString id = VarKeyText(typeId);
    if (const auto found = m_typeCaptions.constFind(id); found != m_typeCaptions.constEnd())
        return *found;
    StartTransaction(*m_tr);
    if (!m_caption->isPrepared())
        m_caption->setSql(QStringLiteral("SELECT TYPE_CAPTION FROM TYPE_CAPTION_GET(:TYPE_ID)"));
    m_caption->setParam(key("TYPE_ID"), fb::Value::fromVariant(typeId));
    m_caption->execute();
    const QString caption = NextRecord(*m_caption) ? m_caption->field(0).toString() : QString();
    CloseQuery(*m_caption);
    m_typeCaptions.insert(id, caption);
    return caption;
}

QString TTesseranXML2Export::blobText(const QVariant& blobId)
{
    StartTransaction(*m_blobTr);
    if (!m_blob->isPrepared())
        m_blob->setSql(QStringLiteral("SELECT VAL FROM BLOBS WHERE BLOB_ID=:BLOB_ID"));
    m_blob->setParam(key("BLOB_ID"), fb::Value::fromVariant(blobId));
    m_blob->execute();
    QByteArray data;
    // No row, or anything but a single blob column, leaves data empty and gives an empty text.
    if (NextRecord(*m_blob) && m_blob->columns().size() == 1 && m_blob->columns().at(0).isBlob())
        data = m_blob->field(0).toBytes();
    CloseQuery(*m_blob);
    CommitTransaction(*m_blobTr);
    return QString::fromLatin1(MimeBase64(data));
}

// Writes one param element with the blob as its content and the rest as attributes. SetAttribute
// takes no node, so nothing may add another element between AddElement and the last attribute; the
// blob is read beforehand.
void TTesseranXML2Export::addParam(TXMLNode parent, const TAssociativeArray& values, const QString& name, bool linked)
{
    const QVariant blobId = values.GetValue(key("BLOB_ID"));
    const QString text = values.HasKey(key("BLOB_ID")) && !VarIsNull(blobId) ? blobText(blobId) : QString();
    m_xml.AddElement(key("param"), text, parent);
    m_xml.SetAttribute(key("name"), name);
    m_xml.SetAttribute(key("param_id"), VarKeyText(values.GetValue(key("PARAM_ID"))));
    // Execute has already put the object's own values into the formats; linked rows come straight
    // from the query and are formatted here.
    m_xml.SetAttribute(key("val"), linked ? valueText(values, Host().FormatSettings)
                                          : VarKeyText(values.GetValue(key("VAL"))));
    if (hasValue(values, key("LIST_ID")))
        m_xml.SetAttribute(key("list_id"), VarKeyText(values.GetValue(key("LIST_ID"))));
    if (hasValue(values, key("LISTVAL_ID")) && VarToInt64Def(values.GetValue(key("LISTVAL_ID"))) != 0)
        m_xml.SetAttribute(key("listval_id"), VarKeyText(values.GetValue(key("LISTVAL_ID"))));
    // LITER is not among the columns writeLinked insists on, so a part is written only where the
    // row has it and it is not null.
    for (const auto& part : kAddressParts)
        if (values.HasKey(key(part[0])) && !VarIsNull(values.GetValue(key(part[0]))))
            m_xml.SetAttribute(key(part[1]), VarKeyText(values.GetValue(key(part[0]))));
}

// Writes the linked objects of one type under objectNode. False means a query failed; having no
// linked parameter ids counts as success with nothing written.
bool TTesseranXML2Export::writeLinked(TXMLNode objectNode, const QVariant& objId,
                                      const TAssociativeArray& typeRecord)
{
    CommitTransaction(*m_tr);
    if (!m_linked->isPrepared()) {
        // One statement serves the whole run: it lists the ids of the linked parameters, and
        // TYPE_ID narrows the rows at each call.
        const QString sql = ParamIdInSql(
            QStringLiteral("SELECT * FROM OBJECT_GRID_VALS(:OBJ_ID,:TYPE_ID,:LEVEL_ID) WHERE PARAM_ID IN ("),
            m_linkedParams);
        if (sql.isEmpty())
            return true;
        if (!PrepareQuery(*m_linked, sql))
            return false;
    }
    StartTransaction(*m_tr);
    const QVariant typeId = typeRecord.GetValue(key("TYPE_ID"));
    m_linked->setParam(key("OBJ_ID"), fb::Value::fromVariant(objId));
    m_linked->setParam(key("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
    m_linked->setParam(key("TYPE_ID"), fb::Value::fromVariant(typeId));
    if (!OpenQuery(*m_linked))
        return false;
    // Checked before the first row, because addParam skips address columns that are absent: a
    // missing one would otherwise drop out of the file unnoticed.
    for (const char* column : kLinkedColumns) {
        bool found = false;
        for (const fb::Column& c : GetFields(*m_linked))
            found = found || c.name == key(column);
        if (!found)
            throw os::Exception(QStringLiteral("Поле %1 не найдено").arg(key(column)));
    }
    const QString typeName = VarKeyText(typeRecord.GetValue(key("TYPE_CAPTION")));
    std::optional<qint64> first;
    TXMLNode linkedNode;
    TAssociativeArray row;
    while (NextRecord(*m_linked)) {
        RowToRecord(*m_linked, row);
        const std::optional<qint64> paramId = KeyInt(row, key("PARAM_ID"));
        if (!linkedNode)
            first = paramId;
        // A new linked object begins where the first row's PARAM_ID comes back: ids 5, 7, 5, 7
        // give two objects with two parameters each. This needs the rows of one linked object to
        // come together and to open with the same parameter each time.
        if (!linkedNode || paramId == first) {
            linkedNode = m_xml.AddElement(key("object"), QString(), objectNode);
            m_xml.SetAttribute(key("type_id"), VarKeyText(typeId));
            m_xml.SetAttribute(key("name"), typeName);
        }
        addParam(linkedNode, row, paramId ? m_linkedCaptions.value(*paramId) : QString(), true);
    }
    CloseQuery(*m_linked);
    return true;
}

void TTesseranXML2Export::Execute()
{
    // The root is written also for an empty list: a file without one would
    // be no XML document.
    const TXMLNode root = m_xml.AddElement(key("datapacket"), QString());
    const auto organization = [this](const char* name) { return m_sender.Organization.value(key(name)); };
    m_xml.SetAttribute(key("version"), m_sender.Version);
    m_xml.SetAttribute(key("created_by"), m_sender.CreatedBy);
    m_xml.SetAttribute(key("packet_date"), ISODateTimeToStr(m_xml.Clock()));
    m_xml.SetAttribute(key("packet_type"), key("export"));
    m_xml.SetAttribute(key("organization_full_name"), organization("ORGANIZATION_FULL_NAME"));
    m_xml.SetAttribute(key("organization_short_name"), organization("ORGANIZATION_SHORT_NAME"));
    m_xml.SetAttribute(key("customer"), organization("CUSTOMER"));
    m_xml.SetAttribute(key("phone"), organization("PHONE"));
    m_xml.SetAttribute(key("address"), organization("ADDRESS"));
    m_xml.SetAttribute(key("e_mail"), organization("E_MAIL"));
    m_xml.SetAttribute(key("level"), organization("LEVEL"));

    // writeLinked looks the captions up by id for every row; of two records with one id the later
    // caption stays.
    for (int i = 0; i < m_linkedParams.GetCount(); ++i) {
        const TAssociativeArray& r = *m_linkedParams.GetItem(i);
        if (const std::optional<qint64> id = KeyInt(r, key("PARAM_ID")))
            m_linkedCaptions.insert(*id, VarKeyText(r.GetValue(key("PARAM_CAPTION"))));
    }
    const QString paramsSql = ParamIdInSql(QStringLiteral("SELECT *\rFROM OBJECT_PARAMS_LIST(:USER_ID,:OBJ_ID,"
                                                          ":LEVEL_ID)\rWHERE PARAM_ID IN ("),
                                           m_paramList);
    // Having no parameter ids is no failure: the objects are then written without asking for their
    // own values. A statement that cannot be prepared ends the run.
    if (!paramsSql.isEmpty() && !PrepareQuery(*m_params, paramsSql))
        return;

    const int n = m_objects.GetCount();
    TAssociativeArrayList values;
    TAssociativeArray row;
    for (int f = 0; f < n; ++f) {
        SetProgressRange(std::nearbyint(100.0 * f / n), std::nearbyint(100.0 / n + 100.0 * f / n));
        const TAssociativeArray& object = *m_objects.GetItem(f);
        const QVariant objId = object.GetValue(key("OBJ_ID"));
        const TXMLNode objectNode = m_xml.AddElement(key("object"), QString(), root);
        const QVariant typeId = object.GetValue(key("TYPE_ID"));
        m_xml.SetAttribute(key("type_id"), VarKeyText(typeId));
        m_xml.SetAttribute(key("name"), typeCaption(typeId));

        // Every object starts from the dialog's records: nothing of the
        // previous object's rows stays behind.
        CommitTransaction(*m_tr);
        values.Assign(&m_paramList);
        for (int k = 0; k < values.GetCount(); ++k) {
            // Whatever the dialog's record held, a parameter without a row is written with an
            // empty val and no list_id.
            values.GetItem(k)->SetValue(key("VAL"), QString());
            values.GetItem(k)->SetValue(key("LIST_ID"), VarNull());
        }
        if (!paramsSql.isEmpty()) {
            StartTransaction(*m_tr);
            m_params->setParam(key("USER_ID"), fb::Value::fromVariant(m_userId));
            m_params->setParam(key("OBJ_ID"), fb::Value::fromVariant(objId));
            m_params->setParam(key("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
            if (!OpenQuery(*m_params))
                return;
            while (NextRecord(*m_params)) {
                RowToRecord(*m_params, row);
                // Rows are matched to the dialog's records by PARAM_ID; a row without a match is
                // dropped, and of several rows for one parameter the last one's columns stay.
                const int at = values.IndexOfValue(key("PARAM_ID"), row.GetValue(key("PARAM_ID")));
                if (at < 0)
                    continue;
                TAssociativeArray& record = *values.GetItem(at);
                for (int c = 0; c < row.Count(); ++c)
                    record.SetValue(row.GetKey(c), row.GetValueAt(c));
                // The loop above has copied VAL as stored, so this has to follow it to put the
                // formatted text in its place.
                record.SetValue(key("VAL"), valueText(row, Host().FormatSettings));
            }
            CloseQuery(*m_params);
        }
        for (int k = 0; k < values.GetCount(); ++k) {
            const TAssociativeArray& record = *values.GetItem(k);
            addParam(objectNode, record, VarKeyText(record.GetValue(key("PARAM_CAPTION"))), false);
        }

        // The linked objects, one run per change of type in the list.
        QString currentType;
        for (int k = 0; k < m_linkedParams.GetCount(); ++k) {
            const TAssociativeArray& record = *m_linkedParams.GetItem(k);
            if (!hasValue(record, key("TYPE_ID")))
                continue;
            // Records of types 4, 4, 9 make two calls of writeLinked, since one call fetches the
            // parameters of a type together; 4, 9, 4 would write type 4 twice.
            const QString type = VarKeyText(record.GetValue(key("TYPE_ID")));
            if (type == currentType)
                continue;
            currentType = type;
            if (!writeLinked(objectNode, objId, record))
                return;
        }
        SetProgress(100);
    }
    m_xml.SaveToFile(m_target, false);
    CommitTransaction(*m_tr);
}

void StartObjectXmlExport(const fb::Database& mainDb, const QString& target, const TAssociativeArrayList& linkedParams,
                          const TAssociativeArrayList& params, const TAssociativeArrayList& objects,
                          const QVariant& levelId, const QString& typeCaption, const fb::Database& blobDb)
{
    // The order follows the constructor's parameters up to blobDb; the panel, the bar and the end
    // notification behind them come from Launch.
    TProgressPanelThread::Launch<TTesseranXML2Export>(mainDb, target, linkedParams, params, objects, levelId,
                                                      typeCaption, blobDb);
}

} // namespace velmor
