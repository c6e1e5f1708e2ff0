/*
 * Shows and maintains one database of the data folder through a modal form that owns its own
 * connection. ShowBaseService builds the form, OpenBase connects, checks that the database has the
 * expected preferences table and fills the widgets, and only then does the form run. Values come
 * from the global rows of Preferences (UserID 0) through pref, while the date of the last change
 * is gathered from the dictionary tables. Catalogue lists and dates are read in trRead; field
 * checks, preferences and index statistics use trDefault. Each piece of work opens and commits its
 * own short transaction, so none stays open while the window waits for the user.
 */
#include "BaseService.h"

#include "common/ProcDialog.h"
#include "common/mDialogs.h"
#include "testing/db/FBConnect.h"
#include "testing/db/Global.h"

#include "platform/fb/Query.h"
#include "platform/os/Application.h"

#include "platform/os/Exceptions.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The versions shown, in this order: caption, key, whether the value is an
// integer.
struct VersionRow
{
    const char* caption;
    const char* key;
    bool integer;
};
// The flag picks the column a version is read from: ValueInt when true, ValueStr when false. The
// keys may be in mixed case because pref upper-cases them.
constexpr VersionRow Versions[] = {
    {"Tesseran", "COMMON.ADM.BASEVERSION", true},
    {"Sorvane", "lib.BaseVersion", false},
    {"Quillon", "jx.BaseVersion", false},
    {"Galdrin 2", "jx_learn.BaseVersion", false},
};

// Firebird folds unquoted names to upper case, so a name taken from the catalogue has to be quoted
// to reach an object stored in another case. Inner quotes are doubled: a"b becomes "a""b".
QString quotedIdentifier(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Read committed lets each new statement see what other connections have committed meanwhile;
// without waiting, a lock conflict fails at once instead of hanging the window.
fb::TransactionOptions readOptions()
{
    fb::TransactionOptions o;
    o.isolation = fb::Isolation::ReadCommitted;
    o.wait = false;
    return o;
}

} // namespace

// The code is compared without regard to case. An unknown one is shown rather than hidden: "kz"
// gives the last label with "KZ" in it, and a blank one counts as not given.
QString CountryLabel(const QString& country)
{
    const QString c = country.toUpper();
    if (c == QLatin1String("BY"))
        return QStringLiteral("Для Республики Беларусь");
    if (c == QLatin1String("RU"))
        return QStringLiteral("Для Российской Федерации");
    if (c == QLatin1String("UK"))
        return QStringLiteral("Для Украины");
    if (c.trimmed().isEmpty())
        return QStringLiteral("Страна не указана");
    return QStringLiteral("Для страны с кодом \"%1\"").arg(c.trimmed());
}

QString LevelLabel(const QString& level)
{
    const QString l = level.toUpper();
    if (l == QLatin1String("SCHOOL"))
        return QStringLiteral("Уровень ОУ");
    if (l == QLatin1String("DISTRICT"))
        return QStringLiteral("Уровень района");
    if (l == QLatin1String("CITY"))
        return QStringLiteral("Уровень города");
    // An unknown level is shown as its upper-cased code.
    return l;
}

QString TypeLabel(const QString& type)
{
    // A database without a stored type is treated as a school, so only a non-empty unknown value
    // falls through to the last return.
    const QString t = type.isEmpty() ? QStringLiteral("SCHOOL") : type.toUpper();
    if (t == QLatin1String("SCHOOL"))
        return QStringLiteral("Для учреждений системы общего среднего образования");
    if (t == QLatin1String("TRADESCHOOL"))
        return QStringLiteral("Для учреждений системы ПТО");
    if (t == QLatin1String("PRESCHOOL"))
        return QStringLiteral("Для дошкольных образовательных учреждений");
    return t;
}

// The transactions are constructed on db, so db has to stay declared ahead of them in the class.
// Nothing is connected here: the labels stay empty until OpenBase fills them.
TBaseServiceForm::TBaseServiceForm(QWidget* parent)
    : QDialog(parent), trRead(db, readOptions()), trDefault(db)
{
    setWindowTitle(QStringLiteral("Сервисные операции"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Название:"), this), 0, 0);
    auto* captionRow = new QHBoxLayout();
    eBase = new QLineEdit(this);
    eBase->setReadOnly(true);
    bChangeCaption = new QPushButton(QStringLiteral("Изменить название"), this);
    captionRow->addWidget(eBase, 1);
    captionRow->addWidget(bChangeCaption);
    grid->addLayout(captionRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Файл:"), this), 1, 0);
    lName = new os::PathLabel(this);
    lName->setObjectName(QStringLiteral("lName"));
    grid->addWidget(lName, 1, 1);
    lCountry = new QLabel(this);
    lLevel = new QLabel(this);
    lType = new QLabel(this);
    lLastChange = new QLabel(this);
    layout->addWidget(lCountry);
    layout->addWidget(lLevel);
    layout->addWidget(lType);
    gVersions = new QTableWidget(0, 2, this);
    gVersions->setHorizontalHeaderLabels({QStringLiteral("Программа"), QStringLiteral("Версия")});
    gVersions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list of rows: Tab goes on to the next part of the window.
    gVersions->setTabKeyNavigation(false);
    gVersions->verticalHeader()->hide();
    gVersions->horizontalHeader()->setStretchLastSection(true);
    // The captions keep the one font they are sized in: the header would
    // draw the current cell's caption bold, wider than its column.
    gVersions->horizontalHeader()->setHighlightSections(false);
    layout->addWidget(gVersions);
    layout->addWidget(lLastChange);
    mInfo = new QPlainTextEdit(this);
    mInfo->setReadOnly(true);
    mInfo->setPlainText(QStringLiteral(
        "Профилактика перестраивает внутренние структуры базы данных, чтобы программы, работающие с ней, "
        "работали быстрее."));
    mInfo->setMaximumHeight(70);
    layout->addWidget(mInfo);
    auto* buttons = new QHBoxLayout();
    bRun = new QPushButton(QStringLiteral("Выполнить"), this);
    bClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(bRun);
    buttons->addStretch();
    buttons->addWidget(bClose);
    layout->addLayout(buttons);
    // Qt does not support exceptions leaving a slot, so the two buttons that work on the database
    // get their handler wrapped, and whatever it throws is shown as an error. The handler is a
    // member pointer, which lets one wrapper serve both.
    const auto guarded = [this](void (TBaseServiceForm::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (...) {
                os::showException(std::current_exception());
            }
        };
    };
    connect(bChangeCaption, &QPushButton::clicked, this, guarded(&TBaseServiceForm::eBaseEditButtons0Click));
    connect(bRun, &QPushButton::clicked, this, guarded(&TBaseServiceForm::bRunClick));
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
}

TBaseServiceForm::~TBaseServiceForm()
{
    // Runs while the transactions still exist, since members are destroyed after this body.
    // OpenBase may already have disconnected after a refusal.
    db.disconnect();
}

// Asks the catalogue, so a missing table simply gives false instead of an SQL error. The table
// must be spelled as stored, while the field is upper-cased: "OldID" looks for OLDID and would not
// find a field created under a quoted mixed-case name.
bool TBaseServiceForm::hasField(const QString& table, const QString& field)
{
    fb::TransactionGuard guard(trDefault);
    const auto found = trDefault.queryOptionalValue(
        QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
        fb::Params::positional({table, field.toUpper()}));
    guard.commit();
    return found.has_value();
}

// The column name is pasted into the statement because SQL takes no parameter for it, so it must
// stay one of the fixed names the two callers give. The key goes in as a parameter, upper-cased:
// "lib.BaseVersion" is looked up as LIB.BASEVERSION.
QString TBaseServiceForm::pref(const QString& column, const QString& key)
{
    fb::TransactionGuard guard(trDefault);
    const auto value = trDefault.queryOptionalValue(
        QStringLiteral("SELECT %1 FROM Preferences WHERE (UserID = 0) and (KeyStr = ?)").arg(column),
        fb::Params::positional({key.toUpper()}));
    guard.commit();
    return value && !value->isNull() ? value->toString() : QString();
}

QString TBaseServiceForm::prefStr(const QString& key)
{
    return pref(QStringLiteral("ValueStr"), key);
}

QString TBaseServiceForm::prefInt(const QString& key)
{
    return pref(QStringLiteral("ValueInt"), key);
}

// The steps depend on their order: connect, prove that the database is of the right kind, then
// read. After the check, errors of the queries are not caught here and reach the caller.
bool TBaseServiceForm::OpenBase(const QString& path)
{
    LoadConnectParams(db);
    // Set after the settings are loaded, so that the given path is the one in force when the
    // connection opens.
    db.setDatabaseName(path);
    if (!OpenDatabase(db, false, false))
        return false;
    bool environment = false;
    try {
        // The test is the KEYSTR field of PREFERENCES. A query that fails here counts as the wrong
        // kind of database, so the user gets the warning and the connection is closed.
        environment = hasField(QStringLiteral("PREFERENCES"), QStringLiteral("KeyStr"));
    } catch (const std::exception&) {
        environment = false;
    }
    if (!environment) {
        Warning(dessary::NotOrreryText);
        db.disconnect();
        return false;
    }
    showCaption(prefStr(dessary::CaptionKey));
    lName->setPath(db.databaseName());

    gVersions->setUpdatesEnabled(false);
    // Emptied first, so another call does not append to the rows of the last one.
    gVersions->setRowCount(0);
    for (const VersionRow& v : Versions) {
        const QString key = QString::fromLatin1(v.key);
        const QString value = v.integer ? prefInt(key) : prefStr(key);
        // A program whose version is missing, NULL or 0 gets no row, which is why the row number
        // comes from the table and not from the position in Versions.
        if (value.isEmpty() || value == QLatin1String("0"))
            continue;
        const int row = gVersions->rowCount();
        gVersions->insertRow(row);
        gVersions->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(v.caption)));
        gVersions->setItem(row, 1, new QTableWidgetItem(value));
    }
    gVersions->setUpdatesEnabled(true);
    if (gVersions->rowCount() > 0)
        gVersions->setCurrentCell(0, 0);

    lCountry->setText(CountryLabel(prefStr(QStringLiteral("COMMON.BASECOUNTRY"))));
    QString level = prefStr(QStringLiteral("COMMON.BASELEVEL")).toUpper();
    // Without a stored level it is inferred from the structure: a PERSDICT table with an OLDID
    // field means a district database, anything else a school.
    if (level.isEmpty())
        level = hasField(QStringLiteral("PERSDICT"), QStringLiteral("OldID")) ? QStringLiteral("DISTRICT")
                                                                               : QStringLiteral("SCHOOL");
    lLevel->setText(LevelLabel(level));
    lType->setText(TypeLabel(prefStr(QStringLiteral("COMMON.BASETYPE"))));

    const QDateTime latest = LastDictChange();
    lLastChange->setText(dessary::LastChangeText
                         + (latest.isValid() ? latest.toString(FormatSettings.ShortDateFormat + QLatin1Char(' ')
                                                               + FormatSettings.ShortTimeFormat)
                                             : dessary::NoDataText));
    return true;
}

// Works in two phases: it first collects the table names from SysTables and the relations from the
// catalogue, then asks each matching relation for its newest UpdateTime and keeps the maximum. A
// relation matched by two prefixes is asked twice, which costs a query but cannot change the
// maximum.
QDateTime TBaseServiceForm::LastDictChange()
{
    QStringList tables, relations;
    fb::TransactionGuard lists(trRead);
    // Names are trimmed because CHAR columns come padded with blanks. These are upper-cased for
    // the prefix comparison, while the relations below keep their stored case for the query.
    for (const fb::Row& row : trRead.queryRows(QStringLiteral("select SysTableID, TableName from SysTables")))
        tables << row[1].toString().trimmed().toUpper();
    for (const fb::Row& row : trRead.queryRows(QStringLiteral(
             "select 1, rdb$relation_name from rdb$relations where rdb$relation_name not starting with 'RDB$'")))
        relations << row[1].toString().trimmed();
    // Committed before the loop, as consider starts trRead again for each relation.
    lists.commit();

    QDateTime latest;
    const auto consider = [&](const QString& relation) {
        // Checked first, since selecting UpdateTime from a relation without that field would raise
        // an error and end the whole search.
        if (!hasField(relation, QStringLiteral("UpdateTime")))
            return;
        fb::TransactionGuard guard(trRead);
        const fb::Value value = trRead.queryValue(
            QStringLiteral("select max(UpdateTime) from %1").arg(quotedIdentifier(relation)));
        guard.commit();
        // max over an empty table, or over NULLs alone, is NULL and says nothing about the date.
        if (value.isNull())
            return;
        const QDateTime time = value.toDateTime();
        // The first valid time is taken as it is, because latest starts out invalid; later ones
        // must be newer.
        if (time.isValid() && (!latest.isValid() || time > latest))
            latest = time;
    };
    for (const QString& table : tables) {
        // Every string starts with the empty one, so a blank name would match all relations.
        if (table.isEmpty())
            continue;
        for (const QString& relation : relations) {
            // Matched upper-cased, queried under its own name.
            if (relation.toUpper().startsWith(table))
                consider(relation);
        }
    }
    // Asked for whether or not SysTables lists it; hasField skips it where it does not exist.
    consider(QStringLiteral("DELETEDRECS"));
    return latest;
}

void TBaseServiceForm::eBaseEditButtons0Click()
{
    QString caption = eBase->text();
    if (!os::prompts().input(QStringLiteral("База данных"), QStringLiteral("Название:"), caption))
        return;
    try {
        fb::Transaction tr(db);
        fb::TransactionGuard guard(tr);
        // One parameter list serves both statements, so both must name ValueStr before KeyStr.
        // CaptionKey is used as written and has to be upper case, because pref upper-cases the key
        // when reading it back.
        const fb::Params params = fb::Params::positional({caption, dessary::CaptionKey});
        // No row updated means that the caption was never stored, so it is inserted. Both run in
        // one transaction and are committed together.
        if (tr.execute(QStringLiteral("UPDATE Preferences SET ValueStr = ? WHERE UserID = 0 AND KeyStr = ?"), params)
            == 0)
            tr.execute(QStringLiteral("INSERT INTO Preferences (UserID, ValueStr, KeyStr) VALUES (0, ?, ?)"), params);
        guard.commit();
    } catch (const std::exception& e) {
        Err(e);
        return;
    }
    // Reached only after the commit; a failed or cancelled change leaves the old caption in the
    // field.
    showCaption(caption);
}

void TBaseServiceForm::showCaption(const QString& caption)
{
    // The field grows with the school's name, up to about sixty letters;
    // a longer one shows its beginning.
    const QFontMetrics fm(eBase->font());
    // With an average letter of 8 pixels the text counts for at most 480, and the field is at
    // least 160 wide, plus 12 in both cases: an empty caption gives 172, a very long one 492.
    const int text = qMin(fm.horizontalAdvance(caption), fm.averageCharWidth() * 60);
    eBase->setMinimumWidth(qMax(fm.averageCharWidth() * 20, text) + 12);
    eBase->setText(caption);
    // setText leaves the cursor at the end, which would scroll a long caption to its tail.
    eBase->setCursorPosition(0);
}

// Reads all index names first and closes that transaction, then recomputes the statistics index by
// index. The query has no filter, so system indexes are included.
void TBaseServiceForm::bRunClick()
{
    QStringList indexes;
    {
        fb::TransactionGuard read(trRead);
        for (const fb::Row& row : trRead.queryRows(QStringLiteral("select RDB$INDEX_NAME from RDB$INDICES")))
            indexes << row[0].toString().trimmed();
        read.commit();
    }

    {
        ProcessDialogScope progress(dessary::MaintenanceCaption);
        // One step stands for 20 indexes: 45 indexes give a maximum of 2, reached at the 20th and
        // 40th. Fewer than 20 give 0 and no steps, and MaxPosition completes the bar at the end.
        progress.form().SetMax(int(indexes.size() / 20));
        int done = 0;
        for (const QString& index : indexes) {
            // Each index has its own transaction, so an error midway keeps the statistics already
            // committed.
            fb::TransactionGuard guard(trDefault);
            trDefault.execute(QStringLiteral("set statistics index %1").arg(quotedIdentifier(index)));
            guard.commit();
            if (++done % 20 == 0)
                progress.form().IncPosition();
            // The loop runs on the window's thread; without this the progress form would not
            // repaint until the end.
            QCoreApplication::processEvents();
        }
        progress.form().MaxPosition();
    }
    Info(dessary::MaintenanceDoneText);
}

void ShowBaseService(const QString& path, QWidget* parent)
{
    // The form lives on the stack, so its connection is held while the window is open and released
    // on return.
    TBaseServiceForm form(parent);
    if (!form.OpenBase(path))
        return;
    form.runModal();
}
