/*
 * Builds one report in a worker thread: writes the template to disk, creates a document from it,
 * then fills its markers from a list of query rows. The constructor prepares connections,
 * transactions and datasets, Execute drives the work, and FreeResources lets them go. Execute
 * calls fill, which sends each live row to putParameter or putQuery by its type, and both end in
 * put. The report record (m_params) and the dialog's values (m_values) are shared by these steps
 * and looked up by name without regard to letter case.
 */
#include "ReportThread.h"

#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/DataFiles.h"
#include "platform/os/FileErrors.h"
#include "platform/os/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace velmor {

namespace {

// Counted in UTF-16 units before the dot and extension are added. One unit takes at most 3 bytes
// in UTF-8, so the cut name is at most 210 bytes long.
constexpr int kNameLength = 70;

// Null and empty both become an empty string, so callers need no check of their own.
QString textOf(const QVariant& v)
{
    return VarIsNullOrEmpty(v) ? QString() : VarKeyText(v);
}

// The key of the record that names the parameter, letter case ignored;
// -1 when none does.
int keyIndex(const TAssociativeArray& record, const QString& name)
{
    // The first match wins if two keys differ only in letter case.
    for (int i = 0; i < record.Count(); ++i)
        if (record.KeyText(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A key that is missing reads as null, so callers treat an absent column and a null one alike.
QVariant field(const TAssociativeArray& row, const QString& name)
{
    return row.HasKey(name) ? row.GetValue(name) : VarNull();
}

// A value of the report record or of the dialog as the marker shows it.
QString parameterText(const QVariant& v, const TFormatSettings& formats)
{
    if (VarIsNullOrEmpty(v))
        return {};
    // Dates and floating numbers follow the user's formats passed in; the other types take their
    // plain key text.
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(formats.ShortDateFormat);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(formats.ShortDateFormat + u' ' + formats.LongTimeFormat);
    case QMetaType::Double:
    case QMetaType::Float: return FloatToText(v.toDouble(), formats);
    default: return VarKeyText(v);
    }
}

} // namespace

QString ReportTemplateFileName(const QString& templName, const QString& templExt)
{
    QString name = ClearFileName(templName);
    // ClearFileName keeps what Linux names also refuse or treat apart.
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'<' || c == u'>' || c.unicode() < 0x20)
            c = u' ';
    // The cut comes before the leading dots and spaces are removed, so the final name may be
    // shorter than the limit.
    name = name.left(kNameLength);
    // Runs after the replacement above, because a separator turned into a space may now lead the
    // name: "/.x" has become " .x" and ends as "x". Without it a name with a leading dot would
    // make a hidden file on Linux.
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Шаблон");
    // Only letters and digits stay, so ".docx" and "docx" both give "docx" and the single dot is
    // the one added below.
    QString ext;
    for (const QChar c : templExt)
        if (c.isLetterOrNumber())
            ext += c;
    return name + u'.' + ext;
}

QString ReportHint(const QString& caption, const QString& templateFile)
{
    // Both texts go into one arg call, which substitutes in a single pass: a "%2" inside the
    // caption stays as it is instead of taking the file name.
    return QStringLiteral("Генерация отчета: \"%1\"\rИспользуется шаблон: \"%2\"").arg(caption, templateFile);
}

TReportThread::TReportThread(fb::Database& base, fb::Database& bin, std::unique_ptr<TAssociativeArray> params,
                             std::unique_ptr<TAssociativeArray> values, TStatusPanel* panel, QProgressBar* bar,
                             TEndNotification done)
    : TProgressPanelThread(panel, bar, std::move(done)), m_params(std::move(params)), m_values(std::move(values))
{
    // Execute and its helpers dereference both records without a check, so a null one becomes an
    // empty one here.
    if (!m_params)
        m_params = std::make_unique<TAssociativeArray>();
    if (!m_values)
        m_values = std::make_unique<TAssociativeArray>();
    m_office = TOfficeSettings::FromHost();
    // The worker uses its own copies of the connections, not the ones the caller passed. The
    // template is read through the copy of bin, the query list and the queries through the copy of
    // base.
    m_base = CloneDatabase(base);
    m_bin = CloneDatabase(bin);
    m_templateTr = CreateTransaction(*m_bin);
    // The list and the queries have separate transactions on one connection: Execute commits the
    // list's, fill commits the queries'.
    m_listTr = CreateTransaction(*m_base);
    m_queryTr = CreateTransaction(*m_base);
    m_template = CreateDataSet(*m_bin, *m_templateTr);
    m_list = CreateDataSet(*m_base, *m_listTr);
    m_query = CreateDataSet(*m_base, *m_queryTr);
}

TReportThread::~TReportThread() = default;

TReportThread* TReportThread::Start(fb::Database& base, fb::Database& bin, std::unique_ptr<TAssociativeArray>& params,
                                    std::unique_ptr<TAssociativeArray>& values, TStatusPanel* panel,
                                    QProgressBar* bar, TEndNotification done)
{
    // The null records are replaced with empty ones by the constructor, and those give way to the
    // caller's below.
    auto thread = std::make_unique<TReportThread>(base, bin, nullptr, nullptr, panel, bar, std::move(done));
    // Taken only now: a thread that could not be made leaves them here.
    thread->m_params = std::move(params);
    thread->m_values = std::move(values);
    // The moves above overwrite the constructor's empty records, so a null from the caller has to
    // be replaced once more.
    if (!thread->m_params)
        thread->m_params = std::make_unique<TAssociativeArray>();
    if (!thread->m_values)
        thread->m_values = std::make_unique<TAssociativeArray>();
    return StartMade(std::move(thread));
}

// Frees in reverse order of creation: datasets, then the transactions they run in, then the
// connections under both. Changing the order would leave an object outliving what it was created
// on.
void TReportThread::FreeResources()
{
    FreeDataSet(m_query);
    FreeDataSet(m_list);
    FreeDataSet(m_template);
    FreeTransaction(m_queryTr);
    FreeTransaction(m_listTr);
    FreeTransaction(m_templateTr);
    m_base.reset();
    m_bin.reset();
    m_params.reset();
}

void TReportThread::ReportProgress(TCustomOfficeDocument&, int percent)
{
    SetProgress(percent);
}

void TReportThread::ShowReportHint(const QString& caption, const QString& templateFile)
{
    SetHint(ReportHint(caption, templateFile));
}

void TReportThread::writeTemplate(const QString& file, const QByteArray& body)
{
    // Written beside the old file under a name of its own, then renamed
    // over it: the old template is never used in place of the new one.
    QSaveFile out(file);
    // The order of the tests matters: commit is reached only after the whole body was written. On
    // a failure QSaveFile drops its temporary file and the previous template stays in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
        throw os::Exception(
            QStringLiteral("Не удалось записать шаблон отчета в файл «%1»: %2").arg(file, os::fileErrorText(out, true)));
}

void TReportThread::Execute()
{
    SetProgressRange(0, 50);
    SetProgress(0);
    SetStep(QStringLiteral("Чтение шаблона отчёта"));
    const QString caption = textOf(field(*m_params, QStringLiteral("REPORT_CAPTION")));
    const QVariant lang = Host().LangCode();

    // A query that cannot be prepared ends the work here, before any file or document is made.
    if (!PrepareQuery(*m_template, QStringLiteral("SELECT * FROM TEMPLATE_GET(:TEMPL_ID,:LANG_CODE)")))
        return;
    // Parameters are set by position: 0 is TEMPL_ID and 1 is LANG_CODE, in the order they stand in
    // the query text.
    SetParamValue(*m_template, 0, field(*m_params, QStringLiteral("TEMPL_ID")));
    SetParamValue(*m_template, 1, lang);
    const bool opened = OpenQuery(*m_template);
    SetProgress(2);
    // Without a template row no document is made and no error is raised; control goes on to the
    // commits at the end.
    if (opened && NextRecord(*m_template)) {
        // Has to come before the paths are built: an empty QDir path means the current directory,
        // and the folders would be made there.
        if (Host().DataFolder.isEmpty())
            throw os::Exception(QStringLiteral("Не задана папка данных для шаблонов отчетов."));
        const QString templName = m_template->field(QStringLiteral("TEMPL_NAME")).toString();
        const QString templExt = m_template->field(QStringLiteral("TEMPL_EXT")).toString();
        const QByteArray body = m_template->field(QStringLiteral("TEMPL_BODY")).toBytes();
        const QDir data(Host().DataFolder);
        const QString templates = data.filePath(QStringLiteral("templates"));
        const QString reports = data.filePath(QStringLiteral("reports"));
        for (const QString& folder : {templates, reports})
            if (!os::makeDataFolder(folder))
                throw os::Exception(QStringLiteral("Не удалось создать папку «%1».").arg(folder));
        const QString file = QDir(templates).filePath(ReportTemplateFileName(templName, templExt));
        writeTemplate(file, body);
        SetProgress(4);
        ShowReportHint(caption, file);

        // Set before the document is created, because the settings are handed over in that call.
        m_office.OutputFolder = reports;
        std::unique_ptr<TCustomOfficeDocument> document =
            CreateOfficeDocument(TemplateKindOfFile(file), m_office);
        // completeBaseName drops only the last suffix, so "Q1.2.docx" gives the title "Q1.2".
        document->SetTitle(QFileInfo(file).completeBaseName());
        try {
            // The office program may read the template first: the longest
            // wait of a report, which no percentage measures.
            SetStep(QStringLiteral("Запуск офисной программы"));
            document->NewFromTemplate(file);
            SetProgress(6);
            SetStep(QStringLiteral("Составление документа"));
            fill(*document);
        } catch (...) {
            // What was filled is the user's; a stopped thread shows nothing.
            if (!isInterruptionRequested() && document->HasDocument()) {
                // The inner handler keeps a failing Show from replacing the exception already in
                // flight; the rethrow below then passes on the original one.
                try {
                    document->Show();
                } catch (const std::exception&) {
                    // The first failure is the one to tell.
                }
            }
            throw;
        }
        SetStep(QStringLiteral("Открытие документа"));
        // Also reached when fill returned early, so a document without any query results is still
        // shown.
        document->Show();
    }
    CommitTransaction(*m_templateTr);
    CommitTransaction(*m_listTr);
}

// Puts the result of each listed query or parameter at its marker. All rows of the list are read
// into memory first, since their count sets the share of the progress bar each one gets.
void TReportThread::fill(TCustomOfficeDocument& document)
{
    if (!PrepareQuery(*m_list, QStringLiteral("SELECT * FROM QUERYS_LIST(:REPORT_ID,:LANG_CODE)")))
        return;
    SetParamValue(*m_list, 0, field(*m_params, QStringLiteral("REPORT_ID")));
    SetParamValue(*m_list, 1, Host().LangCode());
    if (!OpenQuery(*m_list))
        return;
    TAssociativeArrayList rows;
    while (NextRecord(*m_list)) {
        TAssociativeArray* row = rows.Add();
        const QList<fb::Column>& columns = GetFields(*m_list);
        for (int i = 0; i < columns.size(); ++i) {
            const fb::Value v = m_list->value(i);
            // Keys are stored in upper case to match the names that field() is asked for below.
            row->SetValue(columns.at(i).name.toUpper(), v.isNull() ? VarNull() : v.toVariant());
        }
    }
    if (rows.GetCount() == 0)
        return;
    // The bar's part from 8 to 100 is divided evenly. With 4 rows, none deleted, each gets 23: 8
    // to 31, 31 to 54, 54 to 77 and 77 to 100.
    const double share = 92.0 / rows.GetCount();
    double position = 8;
    for (int i = 0; i < rows.GetCount(); ++i) {
        const TAssociativeArray& row = *rows.GetItem(i);
        const QVariant isDel = field(row, QStringLiteral("IS_DEL"));
        // A null IS_DEL counts as not deleted.
        if (!VarIsNullOrEmpty(isDel) && isDel.toLongLong() != 0)
            continue;
        SetProgressRange(position, position + share);
        position += share;
        const QString marker = QStringLiteral("##_") + textOf(field(row, QStringLiteral("QUERY_NUM")));
        const QVariant type = field(row, QStringLiteral("QUERY_TYPE"));
        if (VarIsNullOrEmpty(type))
            continue;
        // Type 1 is a parameter and type 0 a query; a row of another type puts nothing at its
        // marker.
        if (type.toLongLong() == 1)
            putParameter(document, row, marker);
        else if (type.toLongLong() == 0)
            putQuery(document, row, marker);
    }
    // The queries of a report share one transaction, committed once after the last row.
    CommitTransaction(*m_queryTr);
}

void TReportThread::putParameter(TCustomOfficeDocument& document, const TAssociativeArray& row,
                                 const QString& marker)
{
    // The text of a parameter row is a colon and a name: ":TOTAL" looks up "TOTAL". Text without
    // the colon leaves the marker untouched.
    const QString sql = textOf(field(row, QStringLiteral("SQL_TEXT"))).toUpper();
    if (!sql.startsWith(u':'))
        return;
    const QString name = sql.mid(1);
    TReportValue value;
    // The report record comes first and the dialog's value is used only when the record lacks the
    // name. In putQuery the dialog's value wins instead. A name found in neither leaves the marker
    // as it is.
    if (const int k = keyIndex(*m_params, name); k >= 0) {
        value.Value = parameterText(m_params->GetValueAt(k), Host().FormatSettings);
        // The same limit as kLongText in ReportValues.cpp: 255 characters leave ByCells off, 256
        // turn it on.
        value.ByCells = value.Value.toString().size() > 255;
        // A failure here ends the report.
        put(document, marker, value);
    } else if (const int v = keyIndex(*m_values, name); v >= 0) {
        value.Value = parameterText(m_values->GetValueAt(v), Host().FormatSettings);
        value.ByCells = value.Value.toString().size() > 255;
        // Unlike in the branch above, a failure is only shown to the user and fill goes on with
        // the next row.
        try {
            put(document, marker, value);
        } catch (const std::exception& e) {
            ShowInfo(os::exceptionMessage(e));
        }
    }
}

void TReportThread::putQuery(TCustomOfficeDocument& document, const TAssociativeArray& row, const QString& marker)
{
    // One dataset serves all query rows, so the result of the previous row is closed before new
    // text is prepared.
    if (m_query->isOpen())
        CloseQuery(*m_query);
    // The row's warning text goes to the marker when the query returns nothing, and also when it
    // could not be prepared or opened.
    TReportValue warning;
    warning.Value = textOf(field(row, QStringLiteral("WARNING_CAPTION")));
    TReportQueryResult result;
    bool opened = PrepareQuery(*m_query, field(row, QStringLiteral("SQL_TEXT")).toString());
    if (opened) {
        const QStringList names = GetParams(*m_query);
        // The report record's values first, the dialog's over them; the
        // values are bound, never written into the text.
        for (const TAssociativeArray* record : {m_params.get(), m_values.get()}) {
            // Each record is matched against all parameter names, and the second pass overwrites
            // the first. A parameter named in neither record is not set here.
            for (int p = 0; p < names.size(); ++p)
                if (const int k = keyIndex(*record, names.at(p)); k >= 0)
                    SetParamValue(*m_query, p, record->GetValueAt(k));
        }
        opened = OpenQuery(*m_query);
    }
    if (opened) {
        // Upper case lets BuildReportValue find its special columns, such as COL_NUM, however the
        // query spells them.
        for (const fb::Column& c : GetFields(*m_query))
            result.Fields.append(c.name.toUpper());
        while (NextRecord(*m_query)) {
            QVariantList values;
            values.reserve(result.Fields.size());
            for (int i = 0; i < result.Fields.size(); ++i) {
                const fb::Value v = m_query->value(i);
                values.append(v.isNull() ? VarNull() : v.toVariant());
            }
            result.Rows.append(values);
        }
    }
    // A value that cannot be built ends the report.
    const TReportValue value = result.Rows.isEmpty() ? warning : BuildReportValue(result, Host().FormatSettings);
    // Only the placing is guarded: its failure is shown and the next row follows, while an
    // exception from building the value above leaves this method.
    try {
        put(document, marker, value);
    } catch (const std::exception& e) {
        ShowInfo(os::exceptionMessage(e));
    }
}

// Hands the document the value with its ByCells and InsertMode settings, plus a callback that
// brings the fill's percentage back to ReportProgress.
bool TReportThread::put(TCustomOfficeDocument& document, const QString& marker, const TReportValue& value)
{
    return document.PutAtMarker(
        marker, value.Value, value.ByCells,
        [this](TCustomOfficeDocument& sender, int percent) { ReportProgress(sender, percent); }, value.InsertMode);
}

} // namespace velmor
