/*
 * Reads the kinds of institution and the institutions' fields from the database, builds one XML
 * text from them and saves it where the user chooses. BuildInstitutionXml touches no database: it
 * walks both lists once, and a row belongs to whatever group or institution came before it, so the
 * order of the rows decides the structure. The lines are joined with a bare CR that becomes CR LF
 * at the very end, and EscapeInstitutionText keeps CRs out of the values until then.
 * ExportInstitutionXML finishes its queries before it opens the file dialog.
 */
#include "InstitutionXmlUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/RecordRows.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/os/DataFiles.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStringList>

namespace velmor {

namespace {

// A missing key and a null or empty value all give an empty string, so callers need not tell them
// apart.
QString textOf(const TAssociativeArray& row, const char* key)
{
    const QString k = QString::fromLatin1(key);
    const QVariant v = row.HasKey(k) ? row.GetValue(k) : QVariant();
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

// A row without a number under the key gives 0, which the builder also uses for "no group yet".
qint64 idOf(const TAssociativeArray& row, const char* key)
{
    return KeyInt(row, QString::fromLatin1(key)).value_or(0);
}

bool sameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// One field's value; `at` moves past the rows it takes.
QString fieldValue(const TAssociativeArrayList& rows, int& at)
{
    const TAssociativeArray& first = *rows.GetItem(at);
    const QString type = textOf(first, "FIELD_TYPE");
    const bool list = sameText(type, "list");
    // Only a list or an address spans several rows. Any other type takes one row, and the type
    // itself becomes the tag around the value.
    if (!list && !sameText(type, "address")) {
        ++at;
        return QStringLiteral("<%1>%2</%1>\r").arg(type, EscapeInstitutionText(textOf(first, "FIELD_VAL")));
    }
    const QString name = textOf(first, "FIELD_NAME");
    QString items;
    // Rows belong together as long as FIELD_NAME stays the same. The first pass compares the row
    // with itself, so at least one row is taken and the caller's loop moves on.
    for (; at < rows.GetCount() && textOf(*rows.GetItem(at), "FIELD_NAME") == name; ++at) {
        const TAssociativeArray& row = *rows.GetItem(at);
        const QString val = EscapeInstitutionText(textOf(row, "FIELD_VAL"));
        if (list)
            items += QStringLiteral("<item name=\"%1\">\r<string>\r%2</string>\r</item>\r")
                         .arg(EscapeInstitutionText(textOf(row, "FIELD_ITEM")), val);
        else
            items += QStringLiteral("<%1>%2</%1>\r").arg(InstitutionTagName(textOf(row, "FIELD_ITEM")), val);
    }
    if (items.isEmpty())
        return {};
    return list ? QStringLiteral("<list>\r") + items + QStringLiteral("</list>\r")
                : QStringLiteral("<address>\r") + items + QStringLiteral("</address>\r");
}

} // namespace

// Tabs and line breaks become a backslash and a letter, so a value stays on one line. The five XML
// special characters become entities, which lets the result stand in an attribute as well as in an
// element.
QString EscapeInstitutionText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'\'': out += QStringLiteral("&apos;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

// Four names are replaced, whatever their case: POST_INDEX gives index. Any other name comes back
// as it was.
QString InstitutionTagName(const QString& name)
{
    if (sameText(name, "post_index"))
        return QStringLiteral("index");
    if (sameText(name, "region"))
        return QStringLiteral("area");
    if (sameText(name, "town"))
        return QStringLiteral("city");
    if (sameText(name, "CORP"))
        return QStringLiteral("corpus");
    return name;
}

// Expects each group of kinds before its items, and a uid row before the other fields of an
// institution. Fields ahead of the first uid row are dropped, since no institution is open to take
// them.
QString BuildInstitutionXml(const QString& version, const QDate& date, const TAssociativeArrayList& kinds,
                            const TAssociativeArrayList& institutions)
{
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                      QStringLiteral("<package version=\"%1\" date=\"%2\">")
                          .arg(EscapeInstitutionText(version), date.toString(QStringLiteral("dd.MM.yyyy")))};

    // Items belong to the latest group in row order; items before the first
    // group have none and are dropped.
    lines.append(QStringLiteral("<classType>"));
    qint64 group = 0;
    QString groupName, groupItems;
    // A group is complete only when the next one starts or the rows end, so this runs at both
    // points. Name and items go in with one arg call; in two, a %3 inside the name would be taken
    // for a place to fill.
    const auto writeGroup = [&] {
        if (group != 0)
            lines.append(QStringLiteral("<listKind parentID=\"%1\" nameType=\"%2\">\r%3</listKind>")
                             .arg(group)
                             .arg(groupName, groupItems));
    };
    for (int i = 0; i < kinds.GetCount(); ++i) {
        const TAssociativeArray& row = *kinds.GetItem(i);
        if (VarIsNullOrEmpty(row.GetValue(QStringLiteral("PARENT_ID")))) {
            writeGroup();
            group = idOf(row, "LISTVAL_ID");
            groupName = EscapeInstitutionText(textOf(row, "VAL"));
            groupItems.clear();
        } else {
            groupItems += QStringLiteral("<itemKind id=\"%1\" nameKind=\"%2\" />\r")
                              .arg(idOf(row, "LISTVAL_ID"))
                              .arg(EscapeInstitutionText(textOf(row, "VAL")));
        }
    }
    writeGroup();
    lines.append(QStringLiteral("</classType>"));

    lines.append(QStringLiteral("<institutions>"));
    qint64 uid = 0;
    QString required, additional;
    // Works like writeGroup, with uid 0 for no institution. An empty block is left out, but an
    // institution without fields still gets its element.
    const auto writeInstitution = [&] {
        if (uid == 0)
            return;
        QString content;
        if (!required.isEmpty())
            content += QStringLiteral("<required>\r") + required + QStringLiteral("</required>\r");
        if (!additional.isEmpty())
            content += QStringLiteral("<additional>\r") + additional + QStringLiteral("</additional>\r");
        lines.append(QStringLiteral("<institution uid=\"%1\">\r%2</institution>").arg(uid).arg(content));
    };
    for (int at = 0; at < institutions.GetCount();) {
        const TAssociativeArray& row = *institutions.GetItem(at);
        const QString name = textOf(row, "FIELD_NAME");
        // A uid row with a new SCHOOL_ID closes the previous institution and opens the next. A uid
        // row of the current one falls through and is handled as a field.
        if (idOf(row, "SCHOOL_ID") != uid && name == QStringLiteral("uid")) {
            writeInstitution();
            // The new uid is the row's value and not its SCHOOL_ID. Text that is not a number
            // gives 0, and writeInstitution then leaves that institution out.
            uid = textOf(row, "FIELD_VAL").trimmed().toLongLong();
            required.clear();
            additional.clear();
            ++at;
            continue;
        }
        const bool isRequired = sameText(textOf(row, "FIELD_BLOCK"), "reduired");
        // Moves `at` past all rows of the field, so the name and the block are taken from the
        // first row before this call.
        const QString value = fieldValue(institutions, at);
        if (isRequired) {
            // The uid is already an attribute of the institution.
            if (name != QStringLiteral("uid")) {
                const QString tag = InstitutionTagName(name);
                required += QStringLiteral("<%1>\r%2</%1>\r").arg(tag, value);
            }
        } else {
            additional += QStringLiteral("<field name=\"%1\">\r%2</field>\r").arg(EscapeInstitutionText(name), value);
        }
    }
    writeInstitution();
    lines.append(QStringLiteral("</institutions>"));
    lines.append(QStringLiteral("</package>"));

    // Every line of the templates ends with CR LF in the file.
    QString text = lines.join(QStringLiteral("\r")) + QStringLiteral("\r");
    text.replace(QStringLiteral("\r"), QStringLiteral("\r\n"));
    return text;
}

namespace {

void readRows(fb::Transaction& tr, const QString& sql, TAssociativeArrayList& rows)
{
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, sql);
    q.execute();
    // The rows are copied into records before the query is closed and the transaction committed,
    // so `rows` stays usable afterwards.
    RowsToRecords(q, rows);
    q.close();
    guard.commit();
}

} // namespace

void ExportInstitutionXML(TChildDM& dm, QWidget* window)
{
    TVelmorDMConnector& connector = dm.Connector();
    fb::Transaction& tr = connector.trBase;
    // The connector's transaction is shared, so one left open is ended first; its uncommitted
    // changes are lost.
    if (tr.isActive())
        tr.rollback();
    const QString version = connector.GetDatabaseVersion();
    // Reading the version may leave the transaction active again, and readRows puts its own guard
    // on it.
    if (tr.isActive())
        tr.rollback();
    TAssociativeArrayList kinds, institutions;
    readRows(tr,
             QStringLiteral("SELECT LISTVAL_ID, PARENT_ID, VAL FROM LISTVALS_LIST(6) WHERE IS_DEL = 0 "
                            "ORDER BY SORT_ORDER"),
             kinds);
    readRows(tr, QStringLiteral("SELECT * FROM PORTAL_OU_DATA_GET"), institutions);
    const QString text = BuildInstitutionXml(version, QDate::currentDate(), kinds, institutions);

    QString path = QDir(QCoreApplication::applicationDirPath())
                       .filePath(QStringLiteral("Выгрузка данных ОУ на региональный портал.xml"));
    // `path` goes in as the suggested name and afterwards holds the chosen one. When the user
    // cancels, no file has been touched.
    if (!SaveFileDialog(window, QStringLiteral("XML файл|*.xml"), QCoreApplication::applicationDirPath(), path,
                        QStringLiteral("xml")))
        return;
    // The old file stays whole until the new one is complete.
    QSaveFile file(path);
    if (!os::openDataFile(file, QIODevice::WriteOnly))
        throw os::Exception(QStringLiteral("Не могу создать файл %1").arg(path));
    // The result is not checked here: QSaveFile remembers a failed write, and commit then returns
    // false and leaves the old file in place. The bytes are UTF-8, as the XML header declares.
    file.write(text.toUtf8());
    if (!file.commit())
        throw os::Exception(QStringLiteral("Не могу создать файл %1").arg(path));
}

} // namespace velmor
