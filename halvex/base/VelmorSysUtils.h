#pragma once

// The framework's small shared routines: the fixed exchange format, file
// names, integer reading, age, file copying, the dialogs (through the
// prompts seam), date texts, MD5, the database version and picture kinds.

#include "platform/os/Exceptions.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace fb {
class Query;
}

namespace velmor {

class EConvertError : public os::Exception
{
public:
    using os::Exception::Exception;
};
class EFOpenError : public os::Exception
{
public:
    using os::Exception::Exception;
};
class EFCreateError : public os::Exception
{
public:
    using os::Exception::Exception;
};

// "?", double quote, "'", "\", "/", "|", "%" and "$" become blanks.
QString ClearFileName(const QString& name);

// The exchange format, whatever the locale: "." decimals, "yyyy-MM-dd hh:mm".
double ISOStrToFloat(const QString& text); // EConvertError for no number
QString ISODateTimeToStr(const QDateTime& value);
// "yyyy-MM-dd", "yyyy-MM-dd hh:mm" or "yyyy-MM-dd hh:mm:ss"; else
// EConvertError "«text» не является правильной датой и временем.".
QDateTime ISOStrToDateTime(const QString& text);

// Leading blanks, a sign, decimal digits or hex digits after "$", "x" or
// "0x"; the value of the digits read up to the first that does not fit ("12abc"
// gives 12, "abc" 0). Null and Unassigned give 0.
qint64 VarToInt64Def(const QVariant& value);

// "Today" of the date routines; tests inject their own.
void SetTodayProvider(std::function<QDate()> today);
QDate Today();
// Full years from the birth date to today; on the birthday itself the year is full.
int GetAgeInYears(const QDate& birth);

// Copies in 8 KB blocks; a target naming an existing folder gets the source's
// file name inside it. EFOpenError "Не могу открыть файл <source>",
// EFCreateError "Не могу создать файл <target>".
void CopyFileTo(const QString& source, const QString& target);

// The dialogs through os::prompts(). Filters are the framework's
// ("Описание|*.xls|Все|*.*"). A file dialog starts in the folder given (the
// working folder when it is empty); a save dialog's path may name a folder
// of its own.
bool SelectDirectory(const QString& caption, const QString& root, QString& folder);
bool OpenFileDialog(QWidget* owner, const QString& filter, const QString& folder, QString& path);
bool SaveFileDialog(QWidget* owner, const QString& filter, const QString& folder, QString& path,
                    const QString& defaultExt);
// "Описание|*.xls;*.xlsx|Все|*.*" as a Qt filter.
QString QtFileFilter(const QString& filter);

// Day and month in the genitive (январь -> января, май -> мая, март -> марта),
// with the four-digit year when asked; the user's locale.
QString DateToGenitiveText(const QDate& date, bool withYear);
// The long weekday name, 1 being Sunday.
QString GetLongDayName(int day);

// MD5 of the text's CP1251 bytes as 32 lower-case hex digits.
QString GetMD5Hex(const QString& text);

// Ends the query's transaction when active, reads "select * from VER" in a new
// one; errors are swallowed, the numbers read so far kept, the rest 0.
void ReadDatabaseVersion(fb::Query& query, int& major, int& minor, int& release, int& build);

enum class TGraphicKind { None, Bitmap, Png, Jpeg, Metafile, Icon };
// By the first two bytes: "BM", 0x89 0x50, 0xFF 0xD8.
TGraphicKind GetGraphicClassByStream(const QByteArray& data);
// By the extension: wmf, emf, ico, bmp, png, jpg, jpeg.
TGraphicKind GetGraphicClassByFileName(const QString& fileName);

} // namespace velmor
