#pragma once

// What every window of the testing programs shares without going through the
// data module: the program's code and identifier, the help file, the formats
// of dates, times and numbers, the per-user registry store and a few helpers
// around the data module.

#include <QChar>
#include <QDate>
#include <QString>
#include <QTime>

#include <functional>

class QWidget;

namespace fb {
class Database;
class DataSet;
class Transaction;
} // namespace fb

// "JX" in the testing programs: prefixes preference keys, names JX.ini and
// the registry subkey. Set by the start-up.
extern QString ProgCode;
// "Tarnel" in the testing client; set by ConnectAndCheck.
extern QString ProgID;
// The help file, in the program's folder.
extern const QString HelpFileName;

// The formats dates, times and numbers are written in, into SQL text and on
// screen. Qt format letters: the date is day.month.year with four digits.
struct TFormatSettings
{
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QChar DateSeparator = u'.';
    // Set to "hh:mm:ss" by the administration programs' settings step.
    QString ShortTimeFormat = QStringLiteral("h:mm");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");
    QChar TimeSeparator = u':';
    QChar DecimalSeparator = u'.';
};
extern TFormatSettings FormatSettings;

QString DateToStr(const QDate& date);
QString TimeToStr(const QTime& time);
// Shortest form with up to 15 significant digits, FormatSettings.DecimalSeparator.
QString FloatToStr(double value);
// The format "0.##": at most two decimals, no trailing zeros, always a full
// stop whatever the process's separator is ("66.67", "1.5", "3").
QString FormatFloat2(double value);
// The same number as a user reads it: a decimal comma ("0,5").
QString FormatScore(double value);

// "Software\Kestrova\Orrery\" + ProgCode + "\" + ProgID + "\".
void GetRegistryRoot(QString& Root);
// The 32-bit value Name under the registry root + SubKey; Default when the key
// or the value is missing or not an integer. Never throws.
int ReadRegInt(const QString& SubKey, const QString& Name, int Default);
// Writes the value, creating the key; skipped silently when that fails.
void WriteRegInt(const QString& SubKey, const QString& Name, int Value);

// Opens a topic of the help file in the program's folder (an empty topic: the
// start page).
void ShowHelp(QWidget* Owner, const QString& Topic);
// The launcher behind ShowHelp; Folder may or may not end with a separator.
// Reports nothing when the viewer cannot be started.
void RunHelpFile(QWidget* Owner, const QString& Folder, const QString& FileName, const QString& Topic);

// How FreeDataAndHalt frees the data module; set by whoever creates it.
void SetFreeDataHandler(std::function<void()> handler);
// Frees the data module and ends the process at once with `ExitCode`: the
// start-up's reaction to a failed connection or update (1 where the program
// could not start, so that whoever started it can tell).
[[noreturn]] void FreeDataAndHalt(int ExitCode = 0);

void CommitIfActive(fb::Transaction& Transaction);
// Commits the dataset's transaction when it is active.
void CommitDataSet(fb::DataSet& DataSet);

// The number the leading digits of Text form (leading blanks skipped); 0 when
// Text begins with no digit.
int LeadingNumber(const QString& Text);

// The TIID of the pupil's attempt record of a test; 0 when there is none.
int GetTestInfoID(fb::Database& Database, int TestsID, int UserID);
// The same inside an active transaction of the caller (it sees that
// transaction's own rows).
int GetTestInfoID(fb::Transaction& Transaction, int TestsID, int UserID);
