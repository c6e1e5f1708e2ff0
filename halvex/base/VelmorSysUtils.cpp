/*
 * Converts text to numbers, dates and digests, copies files, asks for paths through os::prompts(),
 * reads a version row and tells picture kinds apart. The routines are free functions that mostly
 * stand alone; their one shared state is the replaceable source of today's date, which
 * GetAgeInYears reaches through Today. The two file dialogs pass their filter through QtFileFilter
 * before the prompt is shown. Failed conversions throw, a dismissed dialog returns false, and a
 * failed version read keeps zeros for what was not read.
 */
#include "VelmorSysUtils.h"

#include "platform/os/Cp1251.h"
#include "platform/os/Prompts.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace velmor {

namespace {

std::function<QDate()>& todayProvider()
{
    static std::function<QDate()> provider;
    return provider;
}

} // namespace

QString ClearFileName(const QString& name)
{
    // Each listed character is replaced one for one, so the length stays the same: "a/b?" becomes
    // "a b ".
    QString result = name;
    for (QChar& c : result)
        if (QStringLiteral("?\"'\\/|%$").contains(c))
            c = u' ';
    return result;
}

double ISOStrToFloat(const QString& text)
{
    bool ok = false;
    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return d;
}

QString ISODateTimeToStr(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

QDateTime ISOStrToDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // The formats run from the fullest to the date alone, and the first that fits the whole text
    // wins. "H" admits an hour of one digit, as in "2024-03-01 9:05"; a date alone gives midnight.
    for (const char* format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd H:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    throw EConvertError(QStringLiteral("«%1» не является правильной датой и временем.").arg(text));
}

qint64 VarToInt64Def(const QVariant& value)
{
    if (!value.isValid() || value.userType() == QMetaType::Nullptr)
        return 0;
    // The value is read through its text, so a number held as 12.7 gives 12: the scan stops at the
    // point.
    const QString s = value.toString();
    int i = 0;
    const int n = static_cast<int>(s.size());
    while (i < n && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    // The sign comes before the base prefix: "-$1F" sets negative, then base 16, then reads 1 and
    // 1 * 16 + 15 = 31, giving -31. A leading zero alone does not change the base, so "010" is 10.
    int base = 10;
    if (i < n && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (s[i] == u'x' || s[i] == u'X')) {
        base = 16;
        ++i;
    }
    // Digits gather in an unsigned value, where overflow wraps instead of being undefined; sixteen
    // hex digits "F" therefore give -1.
    quint64 result = 0;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        result = result * quint64(base) + quint64(digit);
    }
    return negative ? -qint64(result) : qint64(result);
}

void SetTodayProvider(std::function<QDate()> today)
{
    todayProvider() = std::move(today);
}

QDate Today()
{
    return todayProvider() ? todayProvider()() : QDate::currentDate();
}

// Born on 2000-02-29, a person is 20 on 2021-02-28 and 21 on 2021-03-01. A birth date later than
// today gives a negative age.
int GetAgeInYears(const QDate& birth)
{
    const QDate today = Today();
    const int years = today.year() - birth.year();
    // the birthday itself completes the year
    if (today.month() > birth.month() || (today.month() == birth.month() && today.day() >= birth.day()))
        return years;
    return years - 1;
}

void CopyFileTo(const QString& source, const QString& target)
{
    QString to = QFileInfo(target).absoluteFilePath();
    // For a folder target "D:/out" and the source "in/a.xls" the copy goes to "D:/out/a.xls". A
    // drive root already ends in "/", hence the test before adding one.
    if (QFileInfo(to).isDir()) {
        if (!to.endsWith(u'/'))
            to += u'/';
        to += QFileInfo(source).fileName();
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не могу открыть файл ") + source);
    // The target is opened, and so emptied, only after the source has opened; a missing source
    // leaves an existing target as it was.
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Не могу создать файл ") + to);
    constexpr qint64 kBlock = 8192;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kBlock);
        if (n > 0 && out.write(buffer.constData(), n) != n)
            throw EFCreateError(QStringLiteral("Не могу создать файл ") + to);
        // A block that is not full marks the end. A source of 16384 bytes takes two full reads and
        // a third that returns 0, which writes nothing and leaves the loop.
        if (n < kBlock)
            break;
    }
}

QString QtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    // Descriptions and masks alternate, so the step is two; a last description without a mask is
    // dropped. "Книги|*.xls;*.xlsx|Все|*.*" becomes "Книги (*.xls *.xlsx);;Все (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        result << parts[i] + QStringLiteral(" (") + masks + u')';
    }
    return result.join(QStringLiteral(";;"));
}

bool SelectDirectory(const QString& caption, const QString& root, QString& folder)
{
    // A folder that no longer exists is cleared before the dialog opens, so it stays empty even
    // when the user cancels; root is the start only in that case.
    if (!QFileInfo(folder).isDir())
        folder.clear();
    const QString start = folder.isEmpty() ? root : folder;
    const QString chosen = os::prompts().chooseFolder(caption, start);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

bool OpenFileDialog(QWidget* owner, const QString& filter, const QString& folder, QString& path)
{
    // Cleared up front, so a cancelled dialog leaves the path empty, whatever the caller passed
    // in.
    path.clear();
    os::FileRequest request;
    request.folder = folder;
    request.filter = QtFileFilter(filter);
    request.owner = owner;
    path = os::prompts().openFile(request);
    return !path.isEmpty();
}

bool SaveFileDialog(QWidget* owner, const QString& filter, const QString& folder, QString& path,
                    const QString& defaultExt)
{
    os::FileRequest request;
    request.folder = folder;
    request.filter = QtFileFilter(filter);
    request.fileName = path;
    // A proposed path in a folder: the dialog starts there on its name.
    if (const QFileInfo proposed(path); !path.isEmpty() && proposed.fileName() != path) {
        // The path's own folder overrides the folder argument: "D:/rep/a.xls" starts in "D:/rep"
        // with the name "a.xls".
        request.folder = proposed.absolutePath();
        request.fileName = proposed.fileName();
    }
    request.defaultSuffix = defaultExt;
    request.owner = owner;
    const QString chosen = os::prompts().saveFile(request);
    // On cancel the proposed path is kept, unlike in OpenFileDialog.
    if (chosen.isEmpty())
        return false;
    path = chosen;
    return true;
}

QString DateToGenitiveText(const QDate& date, bool withYear)
{
    // standaloneMonthName is the nominative; monthName is already genitive in Russian
    QString month = QLocale().standaloneMonthName(date.month(), QLocale::LongFormat);
    // A month number outside the calendar, as from an invalid date, has no name and gives an empty
    // text.
    if (month.isEmpty())
        return {};
    if (month.endsWith(u'ь') || month.endsWith(u'й'))
        month[month.size() - 1] = u'я';
    else
        month += u'а';
    QString result = QString::number(date.day()) + u' ' + month;
    if (withYear)
        result += u' ' + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    return result;
}

QString GetLongDayName(int day)
{
    // 1 = Sunday; Qt counts from Monday = 1 to Sunday = 7
    const int qtDay = day == 1 ? 7 : day - 1;
    return QLocale().dayName(qtDay, QLocale::LongFormat);
}

// The encoding is part of the result: hashing UTF-8 bytes would keep the digests of ASCII texts
// but change those of Cyrillic ones.
QString GetMD5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(os::toCp1251(text), QCryptographicHash::Md5).toHex());
}

void ReadDatabaseVersion(fb::Query& query, int& major, int& minor, int& release, int& build)
{
    major = minor = release = build = 0;
    try {
        // An active transaction is committed, not rolled back, so changes the caller left pending
        // in it become permanent.
        fb::Transaction& tr = query.transaction();
        if (tr.isActive())
            tr.commit();
        tr.start();
        fb::TransactionGuard guard(tr);
        query.setSql(QStringLiteral("select * from VER"));
        query.execute();
        if (query.next()) {
            // The fields are stored one by one, so a failure at the third keeps the first two
            // numbers.
            major = query.field(QStringLiteral("VER_MAJOR")).toInt();
            minor = query.field(QStringLiteral("VER_MINOR")).toInt();
            release = query.field(QStringLiteral("VER_RELEASE")).toInt();
            build = query.field(QStringLiteral("VER_BUILD")).toInt();
        }
        query.close();
        guard.commit();
    } catch (const std::exception&) {
        // a database without the version table reads as 0.0.0.0
    }
}

TGraphicKind GetGraphicClassByStream(const QByteArray& data)
{
    if (data.size() < 2)
        return TGraphicKind::None;
    // Plain char may be signed, and 0x89 or 0xFF would then compare as negative; the casts make
    // the tests below hold on every platform.
    const auto b0 = static_cast<unsigned char>(data[0]);
    const auto b1 = static_cast<unsigned char>(data[1]);
    if (b0 == 'B' && b1 == 'M')
        return TGraphicKind::Bitmap;
    if (b0 == 0x89 && b1 == 0x50)
        return TGraphicKind::Png;
    if (b0 == 0xFF && b1 == 0xD8)
        return TGraphicKind::Jpeg;
    return TGraphicKind::None;
}

// Judges by the name alone, without opening the file; suffix() takes what follows the last dot, so
// "a.bmp.PNG" is Png.
TGraphicKind GetGraphicClassByFileName(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("wmf") || ext == QLatin1String("emf"))
        return TGraphicKind::Metafile;
    if (ext == QLatin1String("ico"))
        return TGraphicKind::Icon;
    if (ext == QLatin1String("bmp"))
        return TGraphicKind::Bitmap;
    if (ext == QLatin1String("png"))
        return TGraphicKind::Png;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return TGraphicKind::Jpeg;
    return TGraphicKind::None;
}

} // namespace velmor
