/*
 * Writes a filter with its conditions and field sets from the database into a zipped XML file, and
 * reads such a file back into a database. Each direction runs as a progress thread on its own
 * cloned connection. The export reads the header first, because the type and filter ids it returns
 * drive the later queries. The import is unpacked and validated before its thread is launched; the
 * thread then stores each filter in one transaction and finally sends the resulting ids to the
 * window, which is only touched in the GUI thread.
 */
#include "FilterFileUnit.h"

#include "halvex/browser/datamodule/ApplyThreads.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/zip/ZipArchive.h"
#include "platform/os/ChosenFiles.h"
#include "platform/os/DataFiles.h"
#include "platform/os/Exceptions.h"
#include "platform/os/VisibleText.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <array>
#include <cmath>
#include <cstdio>

namespace velmor {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// A value as a filter file writes it: integers in decimal, dates as
// "yyyy-MM-dd" (whatever the machine's settings), Null as an empty text.
QString fieldText(const QVariant& value)
{
    if (VarIsNullOrEmpty(value))
        return {};
    if (value.userType() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.userType() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return VarKeyText(value);
}

// A column the result lacks gives an empty text, just as a Null value does, so the field is still
// written, with an empty value.
QString columnText(fb::Query& q, const char* column)
{
    const int i = q.columnIndex(key(column));
    return i < 0 ? QString() : fieldText(q.field(i).toVariant());
}

QVariant columnValue(fb::Query& q, const char* column)
{
    const int i = q.columnIndex(key(column));
    return i < 0 ? VarNull() : q.field(i).toVariant();
}

// Without a connector a default sender is used, so the export can still fill its header
// attributes.
TPacketSender hostSender()
{
    return VelmorDMConnector ? TPacketSender::FromConnector(*VelmorDMConnector) : TPacketSender();
}

// A pattern's "%s" replaced by the text.
QString formatS(QString pattern, const QString& text)
{
    // The pattern is taken by value, so a member such as m_hint keeps its "%s" for the next use.
    return pattern.replace(QStringLiteral("%s"), text);
}

// Null and empty give 0. Callers treat only ids above 0 as a row that exists, so 0 means "not
// found" or "not added".
qint64 idOf(const QVariant& value)
{
    return VarIsNullOrEmpty(value) ? 0 : VarToInt64Def(value);
}

} // namespace

QString FilterFileDialogFilter()
{
    return QStringLiteral("Сохраненные фильтры списков Tesseran 3|*.flr");
}

// Joins the non-empty parts with " - ". Captions Editor and Type, 5 March 2024 in the format
// dd.MM.yyyy and the organization "Org" in quotes give Editor - Type - 05-03-2024 - Org.flr: the
// quotes are dropped and the dots of the date become dashes. An empty part takes its separator
// with it.
QString FilterExportFileName(const QString& editorCaption, const QString& typeCaption, const QDate& today,
                             const TFormatSettings& formats, const QString& organizationShortName)
{
    QString organization = organizationShortName;
    organization.remove(u'"');
    const QString date = today.toString(formats.ShortDateFormat).replace(u'.', u'-');
    // Read as words: the parts between dashes, what no file name may hold
    // blanked, no doubled blanks, no empty part.
    QStringList parts;
    for (const QString& part : {editorCaption, typeCaption, date, organization})
        if (const QString clean = ClearFileName(part).simplified(); !clean.isEmpty())
            parts << clean;
    return parts.join(QStringLiteral(" - ")) + QStringLiteral(".flr");
}

// ---- export ----

TFilterExport::TFilterExport(const fb::Database& mainDb, const QVariant& levelId, const QVariant& userId,
                             const QVariant& fieldsSetId, const QVariant& filterId, const QString& target,
                             TStatusPanel* panel, QProgressBar* bar, TEndNotification done)
    : TProgressPanelThread(panel, bar, std::move(done)), m_xml(this, TPacketSender()), m_sender(hostSender()),
      m_target(target), m_filterId(filterId), m_fieldsSetId(fieldsSetId), m_userId(userId), m_levelId(levelId),
      m_typeId(VarNull())
{
    // The texts are fetched once here; the later steps only fill in the patterns.
    m_hint = GetResourceText(QStringLiteral("RES#EXPORT_THREAD_HINT"));
    m_saved = GetResourceText(QStringLiteral("RES#FILTERIMPORTED"));
    m_newFilter = GetResourceText(QStringLiteral("RES#NEWFILTER"));
    m_newFields = GetResourceText(QStringLiteral("RES#NEWFILTERFIELDS"));
    m_db = CloneDatabase(mainDb);
    m_tr = CreateTransaction(*m_db);
    // The field query runs inside the loop over the field sets. With a transaction and a data set
    // of its own it leaves m_q alone, and its prepared statement lasts from one set to the next.
    m_fieldsTr = CreateTransaction(*m_db);
    m_q = CreateDataSet(*m_db, *m_tr);
    m_fields = CreateDataSet(*m_db, *m_fieldsTr);
}

TFilterExport::~TFilterExport() = default;

void TFilterExport::FreeResources()
{
    // Data sets go before the transactions they run in, and both go before the connection they
    // were created on.
    FreeDataSet(m_q);
    FreeDataSet(m_fields);
    FreeTransaction(m_tr);
    FreeTransaction(m_fieldsTr);
    m_db.reset();
}

// For user 7 with the formats dd.MM.yyyy and HH:mm:ss this gives "_7_05.03.2024 14:30:00". The
// import looks filters and field sets up by name, so exports made at different seconds arrive as
// separate filters, while importing one file twice finds the filter stored the first time.
QString TFilterExport::nameSuffix() const
{
    const QDateTime now = m_xml.Clock();
    return u'_' + VarKeyText(m_userId) + u'_' + now.date().toString(Host().FormatSettings.ShortDateFormat) + u' ' +
           now.time().toString(Host().FormatSettings.LongTimeFormat);
}

// Adds one `f` element. SetAttribute takes no node and works on the element added last, so the
// attributes must be set before the next AddElement. `nameFirst` changes only the order of the
// attributes in the text; the import reads them by name.
static void addField(TXMLWrapper& xml, TXMLNode parent, const char* type, const char* name, const QString& value,
                     bool nameFirst = false)
{
    xml.AddElement(QStringLiteral("f"), QString(), parent);
    if (nameFirst)
        xml.SetAttribute(QStringLiteral("name"), key(name));
    xml.SetAttribute(QStringLiteral("type"), key(type));
    if (!nameFirst)
        xml.SetAttribute(QStringLiteral("name"), key(name));
    xml.SetAttribute(QStringLiteral("value"), value);
}

// Writes the header fields and replaces m_typeId and m_filterId with the ids of the row found, so
// it has to run before writeConditions and writeFieldsSets, which pass them to their queries.
// Returns false when the query can't be prepared or opened; a filter that isn't found throws
// instead. `filterName` receives the name as written, suffix included.
bool TFilterExport::writeFilter(TXMLNode root, QString& filterName)
{
    // Each step gets its share of the bar, and SetProgress counts from 0 to 100 within that share:
    // 100 here ends the first quarter.
    SetProgressRange(0, 25);
    StartTransaction(*m_tr);
    if (!PrepareQuery(*m_q, QStringLiteral("SELECT * FROM FILTER_GET(:FILTER_ID,:USER_ID,:LEVEL_ID)")))
        return false;
    m_q->setParam(key("FILTER_ID"), fb::Value::fromVariant(m_filterId));
    m_q->setParam(key("USER_ID"), fb::Value::fromVariant(m_userId));
    m_q->setParam(key("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
    if (!OpenQuery(*m_q))
        return false;
    if (!NextRecord(*m_q)) {
        // A file without header fields would only be refused by the import.
        CloseQuery(*m_q);
        throw os::Exception(QStringLiteral("Фильтр для экспорта не найден."));
    }
    m_typeId = columnValue(*m_q, "TYPE_ID");
    m_filterId = columnValue(*m_q, "FILTER_ID");
    QString name = columnText(*m_q, "FILTER_NAME");
    // A filter stored without a name gets the default one, so the name written is never just the
    // suffix of user and time, as long as the resource text isn't empty.
    if (name.isEmpty())
        name = formatS(m_newFilter, QString());
    filterName = name + nameSuffix();
    addField(m_xml, root, "INT", "TYPE_ID", fieldText(m_typeId), true);
    addField(m_xml, root, "STRING", "FILTER_NAME", filterName);
    addField(m_xml, root, "INT", "PARENT_TYPE_ID", columnText(*m_q, "PARENT_TYPE_ID"));
    addField(m_xml, root, "INT", "LOGICAL_OPERATOR", columnText(*m_q, "LOGICAL_OPERATOR"));
    addField(m_xml, root, "DATE", "ACTUAL_DATE", columnText(*m_q, "ACTUAL_DATE"));
    addField(m_xml, root, "INT", "IS_ACTUAL_DATE_USED", columnText(*m_q, "IS_ACTUAL_DATE_USED"));
    CloseQuery(*m_q);
    CommitTransaction(*m_tr);
    SetProgress(100);
    return true;
}

// Writes one `val` element for each condition of the filter. The `filtervals` element is added
// even when there are no conditions.
bool TFilterExport::writeConditions(TXMLNode root)
{
    SetProgressRange(26, 50);
    StartTransaction(*m_tr);
    if (!PrepareQuery(*m_q, QStringLiteral("SELECT * FROM FILTERVALS_LIST(:FILTER_ID)")))
        return false;
    m_q->setParam(key("FILTER_ID"), fb::Value::fromVariant(m_filterId));
    if (!OpenQuery(*m_q))
        return false;
    const TXMLNode vals = m_xml.AddElement(QStringLiteral("filtervals"), QString(), root);
    // The rows are collected first: the transaction can then end before the XML is built, and the
    // number of rows is known for the progress.
    std::vector<std::array<QString, 4>> rows;
    while (NextRecord(*m_q)) {
        const QString valType = columnText(*m_q, "VAL_TYPE");
        // Conditions of these two kinds hold their value in LISTVAL_ID, the others in VAL. Both
        // end up in the one field VAL: a LIST_VALUE row with LISTVAL_ID 15 is written with the
        // value 15.
        const bool listed = valType == QStringLiteral("LIST_VALUE") || valType == QStringLiteral("REFERENCE");
        rows.push_back({columnText(*m_q, "PARAM_ID"), valType, columnText(*m_q, listed ? "LISTVAL_ID" : "VAL"),
                        columnText(*m_q, "OPERATOR")});
    }
    CloseQuery(*m_q);
    CommitTransaction(*m_tr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const TXMLNode val = m_xml.AddElement(QStringLiteral("val"), QString(), vals);
        addField(m_xml, val, "INT", "PARAM_ID", rows[i][0]);
        addField(m_xml, val, "INT", "VAL_TYPE", rows[i][1]);
        addField(m_xml, val, "STRING", "VAL", rows[i][2]);
        addField(m_xml, val, "INT", "OPERATOR", rows[i][3]);
        // Three rows report 33, 67 and 100. With no rows the loop body isn't reached, so there is
        // no division by zero.
        SetProgress(int(std::lround(100.0 * double(i + 1) / double(rows.size()))));
    }
    return true;
}

// Writes the checked fields of one set below its element. The set's id comes from the database row
// and is used only for the query; it isn't written to the file.
bool TFilterExport::writeFields(TXMLNode set, const QVariant& fieldsSetId)
{
    StartTransaction(*m_fieldsTr);
    // Prepared for the first set and reused for the following ones, where only the parameter
    // values change.
    if (!m_fields->isPrepared() &&
        !PrepareQuery(*m_fields, QStringLiteral("SELECT * FROM FILTERFIELDS_LIST(:FILTERFIELDSSET_ID,:USER_ID,"
                                                ":LEVEL_ID,:TYPE_ID) WHERE IS_CHECKED=1")))
        return false;
    m_fields->setParam(key("FILTERFIELDSSET_ID"), fb::Value::fromVariant(fieldsSetId));
    m_fields->setParam(key("USER_ID"), fb::Value::fromVariant(m_userId));
    m_fields->setParam(key("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
    m_fields->setParam(key("TYPE_ID"), fb::Value::fromVariant(m_typeId));
    if (!OpenQuery(*m_fields))
        return false;
    const TXMLNode fields = m_xml.AddElement(QStringLiteral("filterfields"), QString(), set);
    while (NextRecord(*m_fields)) {
        const TXMLNode field = m_xml.AddElement(QStringLiteral("field"), QString(), fields);
        addField(m_xml, field, "INT", "FILTERFIELD_NUM", columnText(*m_fields, "FILTERFIELD_NUM"));
        addField(m_xml, field, "INT", "PARAM_ID", columnText(*m_fields, "PARAM_ID"));
    }
    CloseQuery(*m_fields);
    CommitTransaction(*m_fieldsTr);
    return true;
}

// Writes every set the query returns, each with its fields. A failure in one set ends the whole
// export, since Execute then returns before an archive is made.
bool TFilterExport::writeFieldsSets(TXMLNode root)
{
    SetProgressRange(51, 100);
    StartTransaction(*m_tr);
    if (!PrepareQuery(*m_q, QStringLiteral("SELECT * FROM FILTERFIELDSSET_GET(:FILTERFIELDSSET_ID,:USER_ID,"
                                           ":LEVEL_ID,:TYPE_ID)")))
        return false;
    m_q->setParam(key("FILTERFIELDSSET_ID"), fb::Value::fromVariant(m_fieldsSetId));
    m_q->setParam(key("USER_ID"), fb::Value::fromVariant(m_userId));
    m_q->setParam(key("LEVEL_ID"), fb::Value::fromVariant(m_levelId));
    m_q->setParam(key("TYPE_ID"), fb::Value::fromVariant(m_typeId));
    if (!OpenQuery(*m_q))
        return false;
    // One row of the set query, kept in memory. `id` stays a variant, as it goes back into a query
    // parameter; the other two are already in the form the file takes.
    struct Set
    {
        QVariant id;
        QString typeId, name;
    };
    std::vector<Set> sets;
    while (NextRecord(*m_q))
        sets.push_back({columnValue(*m_q, "FILTERFIELDSSET_ID"), columnText(*m_q, "TYPE_ID"),
                        columnText(*m_q, "FILTERFIELDSSET_NAME")});
    // The set query is closed and its transaction committed before writeFields starts one of its
    // own for each set.
    CloseQuery(*m_q);
    CommitTransaction(*m_tr);
    const TXMLNode list = m_xml.AddElement(QStringLiteral("filterfieldssets"), QString(), root);
    for (size_t i = 0; i < sets.size(); ++i) {
        const TXMLNode set = m_xml.AddElement(QStringLiteral("filterfieldsset"), QString(), list);
        QString name = sets[i].name;
        // A set that is unnamed, or named only by the placeholder, gets the default name before
        // the suffix is added.
        if (name.isEmpty() || name == QStringLiteral("<...>"))
            name = formatS(m_newFields, QString());
        addField(m_xml, set, "INT", "TYPE_ID", sets[i].typeId);
        addField(m_xml, set, "STRING", "FILTERFIELDSSET_NAME", name + nameSuffix());
        if (!writeFields(set, sets[i].id))
            return false;
        SetProgress(int(std::lround(100.0 * double(i + 1) / double(sets.size()))));
    }
    return true;
}

// Builds the whole document in memory, saves it, packs it, and moves the archive over the target
// as the last step. When a query step returns false or something throws earlier, the target stays
// as it was, and the temporary folder is deleted with its contents on leaving.
void TFilterExport::Execute()
{
    const QFileInfo target(m_target);
    // The XML file and the archive are made in a folder of their own beside
    // the target; the target is only ever replaced by a complete archive.
    QTemporaryDir folder(QDir(target.absolutePath()).filePath(QStringLiteral(".filter-XXXXXX")));
    if (!folder.isValid())
        throw os::Exception(QStringLiteral("Не могу создать папку в ") + target.absolutePath());

    // The root's attributes are all set before writeFilter adds the first child, because
    // SetAttribute works on the element added last.
    const TXMLNode root = m_xml.AddElement(QStringLiteral("filterdata"), QString());
    const auto organization = [this](const char* name) { return m_sender.Organization.value(key(name)); };
    // IsValidFilterFile compares this attribute with the version of the importing database and
    // refuses the file when they differ.
    m_xml.SetAttribute(QStringLiteral("version"), m_sender.Version);
    m_xml.SetAttribute(QStringLiteral("created_by"), m_sender.CreatedBy);
    m_xml.SetAttribute(QStringLiteral("packet_date"), ISODateTimeToStr(m_xml.Clock()));
    m_xml.SetAttribute(QStringLiteral("packet_type"), key(kFilterPacketType));
    m_xml.SetAttribute(QStringLiteral("organization_full_name"), organization("ORGANIZATION_FULL_NAME"));
    m_xml.SetAttribute(QStringLiteral("organization_short_name"), organization("ORGANIZATION_SHORT_NAME"));

    QString filterName;
    if (!writeFilter(root, filterName))
        return;
    // The name needs m_filterId as the row gave it, so it is built only after writeFilter. The
    // registration number is cleaned because it becomes part of a file name: number 77 and filter
    // 15 give Filter_77_15.xml.
    const QString xmlName = QStringLiteral("Filter_") + ClearFileName(organization("REG_NUMBER")).trimmed() + u'_' +
                            VarKeyText(m_filterId) + QStringLiteral(".xml");
    const QString xmlFile = folder.filePath(xmlName);
    SetHint(formatS(m_hint, xmlFile));
    if (!writeConditions(root) || !writeFieldsSets(root))
        return;

    m_xml.SaveToFile(xmlFile, false);
    const QString archive = folder.filePath(QStringLiteral("filter.zip"));
    zipfile::Writer writer(archive);
    // The entry is stored under its bare name, without the path of the temporary folder; the
    // import asks for bare names in its bounds.
    writer.addFile(xmlName, xmlFile);
    writer.save();
    // A rename works only within one file system, which is why the folder lies beside the target.
    // POSIX replaces an existing target in one step, so another program sees either the old file
    // or the complete new one.
    if (std::rename(QFile::encodeName(archive).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) !=
        0)
        throw os::Exception(QStringLiteral("Не могу создать файл ") + m_target);
    ShowInfo(formatS(m_saved, filterName));
}

// ---- import ----

QString WrongFilterTypeMessage(const QString& fileType, const QString& focusedType)
{
    QString text = GetResourceText(QStringLiteral("RES#WRONGFILTERTYPE_ID"));
    // An empty type text means that the file's type has no caption here, so there is nothing to
    // say about where such objects could be found.
    if (fileType.isEmpty())
        return text + QStringLiteral("\nТип объектов фильтра из файла в этой базе данных не найден.");
    text += QStringLiteral("\nФильтр из файла составлен для объектов типа \"%1\"").arg(fileType);
    // Each literal is filled before it is joined to the text, so a "%1" inside the first caption
    // can't be replaced by the second. Without a focused type this clause is left out and the
    // sentence still closes correctly.
    if (!focusedType.isEmpty())
        text += QStringLiteral(", а под объектом типа \"%1\", выбранным в окне объектов, такие объекты не стоят")
                    .arg(focusedType);
    return text + QStringLiteral(". Выберите в окне объектов объект, под которым есть объекты этого типа, "
                                 "и повторите импорт.");
}

TFilterImport::TFilterImport(const fb::Database& mainDb, const TAssociativeArrayList& allowedTypes, QObject* window,
                             const QVariant& levelId, const QVariant& userId, const QString& xmlFile,
                             std::shared_ptr<QTemporaryDir> folder, TWrongFilterTypeText wrongTypeText,
                             TStatusPanel* panel, QProgressBar* bar, TEndNotification done)
    : TProgressPanelThread(panel, bar, std::move(done)), m_xml(this, TPacketSender()), m_window(window),
      m_levelId(levelId), m_userId(userId), m_file(xmlFile), m_folder(std::move(folder)),
      m_wrongTypeText(std::move(wrongTypeText))
{
    m_allowedTypes.Assign(&allowedTypes);
    // The plain text, shown when the caller gave no function that builds a more detailed one.
    m_wrongType = GetResourceText(QStringLiteral("RES#WRONGFILTERTYPE_ID"));
    m_db = CloneDatabase(mainDb);
    m_tr = CreateTransaction(*m_db);
    // All statements of the import share this one data set, so each of them has to leave it closed
    // or close it before use.
    m_q = CreateDataSet(*m_db, *m_tr);
}

TFilterImport::~TFilterImport() = default;

void TFilterImport::FreeResources()
{
    FreeDataSet(m_q);
    FreeTransaction(m_tr);
    m_db.reset();
}

// The first `f` named exactly TYPE_ID decides; later ones aren't looked at. Null when there is
// none, when its type isn't INT or when its text is no integer.
QVariant TFilterImport::filterTypeId(const pugi::xml_node& filter)
{
    for (const pugi::xml_node& f : FilterFileChildren(filter, "f")) {
        if (QString::fromUtf8(f.attribute("name").value()) != QStringLiteral("TYPE_ID"))
            continue;
        const QString type = QString::fromUtf8(f.attribute("type").value());
        if (type != QStringLiteral("INT"))
            return VarNull();
        return BindField(type, QString::fromUtf8(f.attribute("value").value()));
    }
    return VarNull();
}

// True when the filter's type is among the types allowed for this import. A filter without a
// readable type is refused before the list is searched.
bool TFilterImport::CheckFilterType(const pugi::xml_node& filter) const
{
    const QVariant typeId = filterTypeId(filter);
    if (VarIsNull(typeId))
        return false;
    for (int i = 0; i < m_allowedTypes.GetCount(); ++i) {
        const QVariant allowed = m_allowedTypes.GetItem(i)->GetValue(key("TYPE_ID"));
        // Both ids are compared as 64-bit integers, whatever integer type the list holds. Null
        // entries are skipped rather than turned into a number that might match.
        if (!VarIsNullOrEmpty(allowed) && VarToInt64Def(allowed) == typeId.toLongLong())
            return true;
    }
    return false;
}

// Runs one statement and returns `column` of its first row, or Null when there is no row or no
// column was asked for. Parameters are filled by name in three passes: the element's fields, then
// the user and level of this import, then `values`. A later pass overwrites an earlier one, so a
// USER_ID among the file's fields doesn't take effect. Errors are thrown to importFilter, which
// rolls back.
QVariant TFilterImport::runStatement(const QString& sql, const pugi::xml_node& element,
                                     std::initializer_list<std::pair<const char*, QVariant>> values, const char* column)
{
    fb::Query& q = *m_q;
    // A statement that threw may have left its cursor open, and the SQL text is about to be
    // replaced.
    if (q.isOpen())
        CloseQuery(q);
    q.setSql(sql);
    // Parameters are looked up by name below, so the statement has to be prepared before any value
    // is set.
    PrepareOnly(q);
    if (element)
        for (const pugi::xml_node& f : FilterFileChildren(element, "f")) {
            const int at = q.paramIndex(QString::fromUtf8(f.attribute("name").value()));
            // Fields for which the statement has no parameter are passed over. This lets one
            // element serve several statements: a `val` carries VAL_TYPE, for instance, but
            // FILTERVAL_ADD doesn't take it.
            if (at >= 0)
                q.setParam(at, fb::Value::fromVariant(BindField(QString::fromUtf8(f.attribute("type").value()),
                                                                QString::fromUtf8(f.attribute("value").value()),
                                                                Host().FormatSettings)));
        }
    // Equally tolerant of absent parameters: FILTERFIELD_ADD, for one, takes neither a user nor a
    // level.
    const auto set = [&q](const QString& name, const QVariant& value) {
        const int at = q.paramIndex(name);
        if (at >= 0)
            q.setParam(at, fb::Value::fromVariant(value));
    };
    set(key("USER_ID"), m_userId);
    set(key("LEVEL_ID"), m_levelId);
    for (const auto& [name, value] : values)
        set(key(name), value);
    q.execute();
    // A selectable procedure does its work as its row is fetched.
    QVariant result = VarNull();
    // The order of the tests matters. NextRecord comes before `column`, so the row is fetched even
    // when no result is wanted, as for FILTERVAL_ADD and FILTERFIELD_ADD.
    if (q.isOpen() && NextRecord(q) && column)
        result = columnValue(q, column);
    CloseQuery(q);
    return result;
}

// Stores one field set and returns its id, or a value of 0 or less when none was obtained. A set
// of the same name, type, user and level keeps its id and has its fields replaced, so a repeated
// import doesn't add a second one. Runs inside importFilter's transaction and doesn't commit.
QVariant TFilterImport::importFieldsSet(const pugi::xml_node& set)
{
    qint64 id = idOf(runStatement(QStringLiteral("SELECT * FROM FILTERFIELDSSET_GET(NULL,:USER_ID,:LEVEL_ID,:TYPE_ID,"
                                                 ":FILTERFIELDSSET_NAME)"),
                                  set, {}, "FILTERFIELDSSET_ID"));
    if (id > 0) {
        runStatement(
            QStringLiteral("EXECUTE PROCEDURE FILTERFIELD_DEL(:FILTERFIELDSSET_ID,:USER_ID,:LEVEL_ID,:TYPE_ID)"), set,
            {{"FILTERFIELDSSET_ID", id}});
    } else {
        // The id is passed as Null and the new one is read back from the returned row.
        id =
            idOf(runStatement(QStringLiteral("SELECT * FROM FILTERFIELDSSET_ADD(:FILTERFIELDSSET_ID,:USER_ID,:LEVEL_ID,"
                                             ":TYPE_ID,:FILTERFIELDSSET_NAME,0)"),
                              set, {{"FILTERFIELDSSET_ID", VarNull()}}, "FILTERFIELDSSET_ID"));
    }
    // Without an id there is no set to which the fields could be added.
    if (id <= 0)
        return id;
    const std::vector<pugi::xml_node> lists = FilterFileChildren(set, "filterfields");
    if (lists.size() == 1)
        for (const pugi::xml_node& field : FilterFileChildren(lists.front(), "field"))
            if (!FilterFileChildren(field, "f").empty())
                runStatement(QStringLiteral("SELECT * FROM FILTERFIELD_ADD(:FILTERFIELDSSET_ID,:PARAM_ID)"), field,
                             {{"FILTERFIELDSSET_ID", id}});
    return id;
}

// Compares the filter with its own type before anything is stored, and returns the message for the
// first mismatch, or an empty text when all fits. The field sets must name the filter's type, and
// each parameter used must be known for that type in this database. It runs in the caller's
// transaction and leaves m_q closed.
QString TFilterImport::foreignContent(const pugi::xml_node& filter)
{
    // The value of the first field of that name, trimmed, or empty when there is none. TYPE_ID
    // values are compared as these texts, not as numbers.
    const auto fieldOf = [](const pugi::xml_node& element, const char* name) {
        for (const pugi::xml_node& f : FilterFileChildren(element, "f"))
            if (std::string_view(f.attribute("name").value()) == name)
                return QString::fromUtf8(f.attribute("value").value()).trimmed();
        return QString();
    };
    const QString typeId = fieldOf(filter, "TYPE_ID");
    const QString name = os::visibleText(fieldOf(filter, "FILTER_NAME"));
    std::vector<pugi::xml_node> sets;
    for (const pugi::xml_node& list : FilterFileChildren(filter, "filterfieldssets"))
        for (const pugi::xml_node& set : FilterFileChildren(list, "filterfieldsset"))
            sets.push_back(set);
    // The texts go into a single arg call, so a "%1" inside a name from the file isn't taken for a
    // placeholder.
    for (const pugi::xml_node& set : sets)
        if (fieldOf(set, "TYPE_ID") != typeId)
            return QStringLiteral("Набор полей «%1» фильтра «%2» составлен для объектов другого типа (%3), а фильтр — "
                                  "для типа %4.")
                .arg(os::visibleText(fieldOf(set, "FILTERFIELDSSET_NAME")), name,
                     os::visibleText(fieldOf(set, "TYPE_ID")), os::visibleText(typeId));

    // The parameters the type has at this level, as the field-set window
    // offers them; groups have keys that are no numbers.
    QSet<QString> known;
    fb::Query& q = *m_q;
    if (q.isOpen())
        CloseQuery(q);
    q.setSql(QStringLiteral("SELECT * FROM TAB_PARAMS_LIST2(:TYPE_ID,:LEVEL_ID,:LANG_CODE)"));
    PrepareOnly(q);
    // BindField turns the text into the integer the parameter takes, or into Null when it is no
    // number.
    q.setParam(q.paramIndex(key("TYPE_ID")), fb::Value::fromVariant(BindField(QStringLiteral("INT"), typeId)));
    q.setParam(q.paramIndex(key("LEVEL_ID")), fb::Value::fromVariant(m_levelId));
    q.execute();
    // The keys are kept as trimmed text because fieldOf returns PARAM_ID in the same form. Group
    // keys get into the set as well and do no harm there.
    while (NextRecord(q))
        known.insert(columnValue(q, "OBJ_ID").toString().trimmed());
    CloseQuery(q);
    // The first parameter below `element` that the type doesn't have. Items without `f` children
    // are passed over here, as the import stores nothing for them.
    const auto unknownIn = [&](const pugi::xml_node& element, const char* list, const char* item) -> QString {
        for (const pugi::xml_node& l : FilterFileChildren(element, list))
            for (const pugi::xml_node& i : FilterFileChildren(l, item)) {
                const QString param = fieldOf(i, "PARAM_ID");
                if (!FilterFileChildren(i, "f").empty() && !known.contains(param))
                    return param;
            }
        return {};
    };
    QString unknown = unknownIn(filter, "filtervals", "val");
    // The conditions are checked first, then the sets one after another, until an unknown
    // parameter turns up; only that one is reported.
    for (size_t i = 0; unknown.isEmpty() && i < sets.size(); ++i)
        unknown = unknownIn(sets[i], "filterfields", "field");
    if (!unknown.isEmpty())
        return QStringLiteral("В фильтре «%1» есть параметр с кодом «%2», а у объектов его типа в этой базе данных "
                              "такого параметра нет.")
            .arg(name, os::visibleText(unknown));
    return {};
}

// Stores one filter with its conditions and field sets, all in one transaction. An error is shown
// and not passed on, so Execute goes on with the next filter while this one leaves no trace in the
// database.
void TFilterImport::importFilter(const pugi::xml_node& filter)
{
    qint64 setId = 0;
    StartTransaction(*m_tr);
    try {
        // What does not belong to the filter's type is refused before
        // anything of it is stored.
        const QString foreign = foreignContent(filter);
        if (!foreign.isEmpty())
            throw os::Exception(foreign + QStringLiteral(" Фильтр не загружен."));
        // The filter is looked up by name for this user and level. An id above 0 means that it
        // exists and is updated in place.
        qint64 filterId = idOf(runStatement(
            QStringLiteral("SELECT * FROM FILTER_GET(NULL,:USER_ID,:LEVEL_ID,:FILTER_NAME)"), filter, {}, "FILTER_ID"));
        if (filterId > 0) {
            // The stored header stays; only the conditions are replaced.
            runStatement(QStringLiteral("EXECUTE PROCEDURE FILTERVAL_DEL(:FILTER_ID,:USER_ID,:LEVEL_ID)"), filter,
                         {{"FILTER_ID", filterId}});
        } else {
            filterId =
                idOf(runStatement(QStringLiteral("SELECT * FROM FILTER_ADD(:FILTER_ID,:USER_ID,:TYPE_ID,:LEVEL_ID,"
                                                 ":FILTER_NAME,0,:LOGICAL_OPERATOR,:PARENT_TYPE_ID,:ACTUAL_DATE,"
                                                 ":IS_ACTUAL_DATE_USED)"),
                                  filter, {{"FILTER_ID", VarNull()}}, "FILTER_ID"));
        }
        // The conditions and the sets refer to the filter by its id, so without one nothing more
        // is stored.
        if (filterId > 0) {
            const std::vector<pugi::xml_node> vals = FilterFileChildren(filter, "filtervals");
            if (vals.size() == 1)
                for (const pugi::xml_node& val : FilterFileChildren(vals.front(), "val"))
                    if (!FilterFileChildren(val, "f").empty())
                        runStatement(QStringLiteral("SELECT * FROM FILTERVAL_ADD(:FILTER_ID,:PARAM_ID,:VAL,:OPERATOR)"),
                                     val, {{"FILTER_ID", filterId}});
            // When there are several sets, `setId` ends up with the id of the last one that has
            // fields; that set is later made current in the window.
            const std::vector<pugi::xml_node> sets = FilterFileChildren(filter, "filterfieldssets");
            if (sets.size() == 1)
                for (const pugi::xml_node& set : FilterFileChildren(sets.front(), "filterfieldsset"))
                    if (!FilterFileChildren(set, "f").empty())
                        setId = idOf(importFieldsSet(set));
        }
        CommitTransaction(*m_tr);
        // The ids are taken over only after the commit, so the window is never asked to open a
        // filter that was rolled back.
        m_filterId = filterId;
        if (filterId > 0)
            m_fieldsSetId = setId;
    } catch (const std::exception& e) {
        // Nothing of this filter is kept: the previously saved one stays.
        if (m_q->isOpen())
            m_q->close();
        // The cursor is closed first because it belongs to the transaction that ends here.
        m_tr->rollbackQuietly();
        ShowError(os::exceptionMessage(e));
    }
}

// Loads the unpacked file, stores each filter whose type is allowed, and then has the window open
// the result. A filter of another type is reported and skipped without ending the thread.
void TFilterImport::Execute()
{
    m_xml.LoadFromFile(m_file);
    const std::vector<pugi::xml_node> filters = FilterFileChildren(m_xml.Document(), "filterdata");
    for (size_t i = 0; i < filters.size(); ++i) {
        // Each filter gets an equal share of the bar: two filters take 0 to 50 and 50 to 100, a
        // single one takes it all.
        SetProgressRange(100.0 * double(i) / double(filters.size()), 100.0 * double(i + 1) / double(filters.size()));
        const pugi::xml_node& filter = filters[i];
        if (FilterFileChildren(filter, "f").empty())
            continue;
        if (!CheckFilterType(filter)) {
            // The caller's function gets the type id from the file, which may be Null, and can
            // name the types involved.
            ShowInfo(m_wrongTypeText ? m_wrongTypeText(filterTypeId(filter)) : m_wrongType);
            continue;
        }
        importFilter(filter);
        SetProgress(100);
    }
    QFile::remove(m_file);
    // Nothing was stored, so the window is left as it is.
    if (m_filterId <= 0)
        return;
    // Local copies are captured by value, so the GUI thread works with the ids as they were at
    // this point.
    const qint64 filterId = m_filterId;
    const qint64 fieldsSetId = m_fieldsSetId;
    // The guarded window is looked at in the GUI thread, where it may die;
    // the field set is current before the filter editor opens.
    InGuiThread([this, filterId, fieldsSetId] {
        if (QObject* window = m_window.data()) {
            // This message is handled before the call returns, and the handler may close the
            // window. The guard is therefore read again before the second message is posted.
            SendWindowMessage(window, TWindowMessage::forId(WM_EDITFILTERFIELDS, fieldsSetId));
            if (QObject* still = m_window.data())
                PostWindowMessage(still, TWindowMessage::forId(WM_EDITFILTER, filterId));
        }
    });
}

// ---- launchers ----

void StartFilterExport(const fb::Database& mainDb, const QVariant& levelId, const QVariant& userId,
                       const QVariant& fieldsSetId, const QVariant& filterId, const QString& target)
{
    TProgressPanelThread::Launch<TFilterExport>(mainDb, levelId, userId, fieldsSetId, filterId, target);
}

// Unpacks and checks the file before any thread exists, so a wrong file is reported in a message
// box over `owner` and gives false. True means that the import was started, not that the filter
// was stored. Failures to create the temporary folder or the unpacked file are thrown as
// os::Exception.
bool StartFilterImport(QWidget* owner, const fb::Database& mainDb, const QString& file, const QString& databaseVersion,
                       const TAssociativeArrayList& allowedTypes, QObject* window, const QVariant& levelId,
                       const QVariant& userId, TWrongFilterTypeText wrongTypeText)
{
    // Shared because the thread takes it over: the unpacked file has to exist until the import has
    // read it. When this function leaves without launching, the last owner goes and the folder is
    // deleted.
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid())
        throw os::Exception(QStringLiteral("Не могу создать временную папку"));
    const QString unpacked = folder->filePath(QStringLiteral("zxi(") +
                                              QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyhhmmss")) +
                                              QStringLiteral(").xml"));
    // Set only by the last statement of the try block, so it stays false when any step before it
    // throws.
    bool valid = false;
    QString reason; // what is wrong with the file, when known
    try {
        // The chosen file is only read: the archive is a private copy of it,
        // no larger than a filter file can be.
        const zipfile::Bounds bounds = FilterFileBounds();
        // The copy may take 17 MiB: the 16 MiB allowed for the contents plus 1 MiB for the
        // archive's own records, which matter when the contents don't compress.
        os::ChosenFile chosen(file, {bounds.kind, bounds.maxTotalSize + qint64(1024) * 1024});
        const std::unique_ptr<QTemporaryFile> copy = chosen.copy();
        zipfile::Reader archive(copy->fileName(), QFileInfo(file).fileName(), bounds);
        if (archive.count() == 0) {
            // Set before the throw, because the handler for zipfile::Error doesn't take over the
            // exception's text.
            reason = QStringLiteral("Архив «%1» не содержит ни одного файла.").arg(QFileInfo(file).fileName());
            throw zipfile::Error(reason);
        }
        // Only the first entry is read; the export writes exactly one.
        const QByteArray bytes = archive.read(0);
        QFile out(unpacked);
        // A write that stores fewer bytes than given counts as a failure too, or the thread would
        // load a truncated document.
        if (!os::openDataFile(out, QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw os::Exception(QStringLiteral("Не могу создать файл ") + unpacked);
        // Closing flushes the buffered bytes, which the thread later reads through the file's
        // name.
        out.close();
        pugi::xml_document document;
        // The check parses the same bytes that were just written, without reading the file again.
        ParseXmlBytes(document, bytes, unpacked);
        valid = IsValidFilterFile(document, databaseVersion);
    } catch (const os::EChosenFile& e) {
        reason = e.message();
    } catch (const zipfile::OutOfBounds& e) {
        reason = e.message();
    } catch (const zipfile::Error&) {
        // A damaged archive has no explanation of its own, so the box shows the general text,
        // followed by `reason` if one was set before the throw.
        valid = false;
    } catch (const EXmlError&) {
        valid = false;
    }
    if (!valid) {
        QString text = GetResourceText(QStringLiteral("RES#WRONGFILTERFILE"));
        if (!reason.isEmpty())
            text += u'\n' + reason;
        ShowMessageBox(owner, text, GetResourceText(QStringLiteral("RES#ERRORCAPTION")), 2, 0);
        return false;
    }
    TProgressPanelThread::Launch<TFilterImport>(mainDb, allowedTypes, window, levelId, userId, unpacked,
                                                std::move(folder), std::move(wrongTypeText));
    return true;
}

} // namespace velmor
