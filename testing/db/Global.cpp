/*
 * Formats dates, times and numbers, keeps integer settings in the registry, opens help topics and
 * looks up attempt records. DateToStr, TimeToStr and FloatToStr follow the shared FormatSettings,
 * so a change there shows in the next call. Registry paths are built from ProgCode and ProgID at
 * each call, so both must be set before a setting is read or written. The handler given to
 * SetFreeDataHandler waits in g_freeData until FreeDataAndHalt takes it, runs it and ends the
 * process.
 */
#include "Global.h"

#include "platform/os/Paths.h"
#include "platform/os/Registry.h"
#include "platform/os/Shell.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QDir>

#include <cmath>
#include <cstdlib>
#include <limits>

QString ProgCode;
QString ProgID;
const QString HelpFileName = QStringLiteral("Lumbrel.chm");
TFormatSettings FormatSettings;

namespace {
std::function<void()> g_freeData;
}

QString DateToStr(const QDate& date)
{
    return date.toString(FormatSettings.ShortDateFormat);
}

QString TimeToStr(const QTime& time)
{
    return time.toString(FormatSettings.LongTimeFormat);
}

QString FloatToStr(double value)
{
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3", not
    // "0.30000000000000004".
    QString text = QString::number(value, 'g', 15);
    if (FormatSettings.DecimalSeparator != u'.')
        text.replace(u'.', FormatSettings.DecimalSeparator);
    return text;
}

QString FormatFloat2(double value)
{
    // Halves of the last place go up, as the format always did; printf would
    // take them to the even neighbour.
    QString text = QString::number(std::round(value * 100) / 100, 'f', 2);
    // "1.50" becomes "1.5" and "100.00" becomes "100."; the point stops the loop, so zeros of the
    // whole part stay.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    // A small negative value such as -0.001 rounds to negative zero, which prints as "-0.00" and
    // is trimmed to "-0".
    return text == u"-0" ? QStringLiteral("0") : text;
}

QString FormatScore(double value)
{
    return FormatFloat2(value).replace(u'.', u',');
}

void GetRegistryRoot(QString& Root)
{
    // Ends with a backslash because callers append the subkey to it directly.
    Root = QStringLiteral("Software\\Kestrova\\Orrery\\") + ProgCode + u'\\' + ProgID + u'\\';
}

int ReadRegInt(const QString& SubKey, const QString& Name, int Default)
{
    try {
        QString root;
        GetRegistryRoot(root);
        os::Registry registry;
        if (!registry.openKeyReadOnly(root + SubKey) || !registry.valueExists(Name))
            return Default;
        return registry.readInteger(Name);
    } catch (const std::exception&) {
        return Default;
    }
}

void WriteRegInt(const QString& SubKey, const QString& Name, int Value)
{
    try {
        QString root;
        GetRegistryRoot(root);
        os::Registry registry;
        if (registry.openKey(root + SubKey, true))
            registry.writeInteger(Name, Value);
    } catch (const std::exception&) {
        // A registry that cannot be written only loses a remembered setting.
    }
}

void ShowHelp(QWidget* Owner, const QString& Topic)
{
    RunHelpFile(Owner, os::Paths::programDir(), HelpFileName, Topic);
}

void RunHelpFile(QWidget* Owner, const QString& Folder, const QString& FileName, const QString& Topic)
{
    Q_UNUSED(Owner);
    // The file goes to the viewer as one argument, never through a command
    // line, so blanks or quotes in the folder do no harm.
    os::shell().showHelp(QDir(Folder).filePath(FileName), Topic);
}

void SetFreeDataHandler(std::function<void()> handler)
{
    g_freeData = std::move(handler);
}

void FreeDataAndHalt(int ExitCode)
{
    if (g_freeData) {
        // The handler is moved out before it runs, so a nested call from inside it finds none and
        // goes straight to the exit instead of freeing twice.
        auto handler = std::move(g_freeData);
        g_freeData = nullptr;
        handler();
    }
    std::exit(ExitCode);
}

void CommitIfActive(fb::Transaction& Transaction)
{
    if (Transaction.isActive())
        Transaction.commit();
}

void CommitDataSet(fb::DataSet& DataSet)
{
    CommitIfActive(DataSet.transaction());
}

int LeadingNumber(const QString& Text)
{
    qsizetype i = 0;
    while (i < Text.size() && Text[i] == u' ')
        ++i;
    qint64 number = 0;
    for (; i < Text.size() && Text[i] >= u'0' && Text[i] <= u'9'; ++i) {
        number = number * 10 + (Text[i].unicode() - u'0');
        // Tested after each digit, so the 64-bit number cannot overflow however long the run of
        // digits is.
        if (number > std::numeric_limits<int>::max())
            return 0; // not a number a class can have
    }
    return static_cast<int>(number);
}

int GetTestInfoID(fb::Database& Database, int TestsID, int UserID)
{
    // This lookup has a read-only transaction of its own, so rows the caller has not committed yet
    // stay invisible to it.
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.readOnly = true;
    fb::Transaction transaction(Database, options);
    fb::TransactionGuard guard(transaction);
    const int id = GetTestInfoID(transaction, TestsID, UserID);
    guard.commit();
    return id;
}

int GetTestInfoID(fb::Transaction& Transaction, int TestsID, int UserID)
{
    const auto value = Transaction.queryOptionalValue(
        QStringLiteral("SELECT TIID FROM TestInfo WHERE (TIUserID = :USERID) AND (TITestID = :TESTID)"),
        {{QStringLiteral("USERID"), UserID}, {QStringLiteral("TESTID"), TestsID}});
    // A missing row, a NULL and a value that is no int all come back as 0.
    if (!value || value->isNull())
        return 0;
    bool ok = false;
    const int id = value->toString().toInt(&ok);
    return ok ? id : 0;
}
