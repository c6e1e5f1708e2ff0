#include "OfficeEnvironment.h"

#include "OfficeUtilsUnit.h"
#include "platform/office/OfficeRunner.h"
#include "platform/office/SpreadsheetFiles.h"
#include "platform/office/TextDocument.h"
#include "platform/office/Workbook.h"
#include "platform/os/ChosenFiles.h"
#include "platform/os/DataFiles.h"
#include "platform/os/Exceptions.h"
#include "platform/os/Paths.h"
#include "platform/os/Shell.h"
#include "platform/zip/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <filesystem>

namespace velmor {

namespace {

// The format a file's content shows, whatever its extension: the extension
// of a zip-packed document by its main part, or "doc, .dot, .xls или .xlt"
// for a compound file; empty for none of them.
QString formatOfContent(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(8);
    file.close();
    if (head == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        return QStringLiteral("doc, .dot, .xls или .xlt");
    if (!head.startsWith("PK\x03\x04"))
        return {};
    try {
        zipfile::Bounds bounds;
        bounds.kind = QStringLiteral("документ");
        const zipfile::Reader archive(fileName, bounds);
        for (int i = 0; i < archive.count(); ++i) {
            const QString name = archive.name(i);
            if (name == u"word/document.xml")
                return QStringLiteral("docx");
            if (name == u"xl/workbook.xml")
                return QStringLiteral("xlsx");
            if (name == u"mimetype") {
                const QByteArray type = archive.read(i).trimmed();
                for (const auto& [media, suffix] :
                     {std::pair{"opendocument.text-template", "ott"}, std::pair{"opendocument.text", "odt"},
                      std::pair{"opendocument.spreadsheet-template", "ots"},
                      std::pair{"opendocument.spreadsheet", "ods"}})
                    if (type.endsWith(media))
                        return QString::fromLatin1(suffix);
            }
        }
    } catch (const std::exception&) {
    }
    return {};
}

// A file the reader refuses: a document of another format under this
// extension is said to be one, any other is damaged.
QString damagedText(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QString content = formatOfContent(fileName);
    static const QRegularExpression word(QStringLiteral("\\w+"));
    QStringList contentSuffixes;
    for (const QRegularExpressionMatch& m : word.globalMatch(content))
        contentSuffixes << m.captured();
    if (!content.isEmpty() && !contentSuffixes.contains(suffix))
        return QStringLiteral("это не документ формата .%1, а документ формата .%2 с другим расширением. Дайте "
                              "файлу его расширение или сохраните его в формате .%1.")
            .arg(suffix, content);
    return QStringLiteral("файл повреждён: это не документ формата .%1.").arg(suffix);
}

quint32 littleEndian(const QByteArray& bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

// A binary template of the old office formats (.xlt, .dot) is a compound
// file: its signature, a header a reader can follow, and the sectors the
// header names (the allocation table's and the directory's first) within the
// file. One that is not, or is cut short, is damaged: it is refused before
// the office program is started, whose first start alone may take tens of
// seconds.
void requireCompoundFile(const QString& fileName)
{
    static const QByteArray signature = QByteArray::fromHex("d0cf11e0a1b11ae1");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return; // the office program names what keeps it from the file
    const QByteArray header = file.read(512);
    if (!header.startsWith(signature) || header.size() < 512)
        throw os::Exception(damagedText(fileName));
    const quint32 major = littleEndian(header, 0x1A, 2);
    const quint32 shift = littleEndian(header, 0x1E, 2);
    const bool readable = littleEndian(header, 0x1C, 2) == 0xFFFE
                          && ((major == 3 && shift == 9) || (major == 4 && shift == 12));
    const quint32 fatSectors = littleEndian(header, 0x2C, 4);
    const auto within = [&](quint32 sector) {
        return sector < 0xFFFFFFFAu && (qint64(sector) + 2) << shift <= file.size();
    };
    bool whole = readable && fatSectors > 0 && within(littleEndian(header, 0x30, 4));
    for (quint32 i = 0; whole && i < std::min<quint32>(fatSectors, 109); ++i)
        whole = within(littleEndian(header, 0x4C + 4 * int(i), 4));
    if (!whole)
        throw os::Exception(damagedText(fileName));
}

// A document of the zip-packed formats is an archive holding its main part;
// one that is not is damaged, and is refused before the office program is
// started, as above.
void requirePackage(const QString& fileName, const QString& shownName, const QString& mainPart)
{
    try {
        zipfile::Bounds bounds;
        bounds.kind = QStringLiteral("документ");
        const zipfile::Reader archive(fileName, shownName, bounds);
        for (int i = 0; i < archive.count(); ++i)
            if (archive.name(i) == mainPart)
                return;
    } catch (const zipfile::OutOfBounds& e) {
        throw os::Exception(e.message());
    } catch (const zipfile::Error&) {
    }
    throw os::Exception(damagedText(fileName));
}

// A template or a document from outside, before the office program is
// given it: taken through the door of chosen files and copied into the
// conversion's own folder under its own name, so that the program reads
// what was looked at. A report's template is some hundred kilobytes.
QString privateCopy(const QString& fileName, const QString& folder)
{
    os::ChosenFile chosen(fileName, {QStringLiteral("документ"), qint64(64) * 1024 * 1024});
    QFile copy(QDir(folder).filePath(QFileInfo(fileName).fileName()));
    if (!os::openDataFile(copy, QIODevice::WriteOnly | QIODevice::NewOnly))
        throw os::Exception(QStringLiteral("не удалось создать временный файл: %1").arg(copy.errorString()));
    chosen.copyTo(copy);
    return copy.fileName();
}

std::atomic<IOfficeEnvironment*> g_environment{nullptr};

QString argText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return u'"' + v.toString() + u'"';
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& e : v.toList())
            parts << argText(e);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    if (!v.isValid())
        return QStringLiteral("null");
    return v.toString();
}

QString quoted(const QString& fileName)
{
    return u'«' + QDir::toNativeSeparators(fileName) + u'»';
}

// The spreadsheet format a file name's extension names for reading.
office::FileFormat readFormatOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"xlsx" || suffix == u"xltx")
        return office::FileFormat::Xlsx;
    if (suffix == u"ods" || suffix == u"ots")
        return office::FileFormat::Ods;
    throw os::Exception(
        QStringLiteral("Файл %1 не может быть прочитан: формат .%2 не поддерживается.")
            .arg(quoted(fileName), suffix));
}

// A file name made of a title, as the user reads it: a slash or a bar
// becomes a dash, the other characters no file name may hold go (quotes,
// a colon), the blanks left are one blank, and no name begins or ends with
// a dot or a blank.
QString fileNameOfTitle(const QString& title)
{
    QString name;
    for (const QChar c : title) {
        if (c.unicode() < 32)
            name += u' ';
        else if (c == u'/' || c == u'\\' || c == u'|')
            name += u'-';
        else if (!QStringLiteral(":*?\"<>").contains(c))
            name += c;
    }
    name = name.simplified();
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    name = name.left(120);
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Документ") : name;
}

// Asks the desktop to open the saved file, in the GUI thread (where the
// box comes that names the file when nothing opens it): a worker waits.
void openInGuiThread(const QString& path)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        os::openSavedDocument(path);
        return;
    }
    QMetaObject::invokeMethod(
        app, [&] { os::openSavedDocument(path); }, Qt::BlockingQueuedConnection);
}

} // namespace

QStringList TOfficeDocumentTrace::CallTexts() const
{
    QStringList out;
    for (const TOfficeCall& call : Calls) {
        QStringList args;
        for (const QVariant& a : call.Args)
            args << argText(a);
        out << call.Operation + u'(' + args.join(QStringLiteral(", ")) + u')';
    }
    return out;
}

IOfficeEnvironment::~IOfficeEnvironment() = default;

IOfficeEnvironment& OfficeEnvironment()
{
    static TOfficeEnvironment production;
    IOfficeEnvironment* env = g_environment.load();
    return env ? *env : production;
}

void SetOfficeEnvironment(IOfficeEnvironment* environment)
{
    g_environment.store(environment);
}

bool TOfficeEnvironment::IsInstalled(int kind)
{
    return kind >= 0 && kind <= 3;
}

bool TOfficeEnvironment::CanCreate(int kind)
{
    return IsInstalled(kind);
}

QDate TOfficeEnvironment::Today()
{
    return QDate::currentDate();
}

std::shared_ptr<TOfficeDocumentTrace> TOfficeEnvironment::Attach(int)
{
    return nullptr;
}

std::shared_ptr<office::Workbook> TOfficeEnvironment::ReadWorkbook(const QString& fileName)
{
    if (QFileInfo(fileName).suffix().compare(u"xls", Qt::CaseInsensitive) == 0)
        return office::readXls(fileName);
    return office::readWorkbook(fileName, readFormatOf(fileName));
}

void TOfficeEnvironment::WriteWorkbook(const office::Workbook& workbook, const QString& fileName)
{
    office::FileFormat format;
    if (!office::formatOfFileName(fileName, &format))
        throw os::Exception(
            QStringLiteral("Файл %1 не может быть записан: электронные таблицы сохраняются только "
                           "в форматах .xlsx и .ods.")
                .arg(quoted(fileName)));
    office::writeWorkbook(workbook, fileName, format);
}

std::shared_ptr<office::Workbook>
TOfficeEnvironment::ReadTemplate(const QString& fileName, const TCustomOfficeDocument& document)
{
    if (QFileInfo(fileName).suffix().compare(u"xlt", Qt::CaseInsensitive) != 0)
        return ReadWorkbook(fileName);
    const QString format =
        document.Kind() == okOOCalc ? QStringLiteral("ods") : QStringLiteral("xlsx");
    try {
        // The converted file lives in a folder of its own, gone when read.
        QTemporaryDir folder;
        if (!folder.isValid())
            throw os::Exception(
                QStringLiteral("не удалось создать временную папку: %1").arg(folder.errorString()));
        const QString copy = privateCopy(fileName, folder.path());
        requireCompoundFile(copy);
        const QString out = QDir(folder.path()).filePath(QStringLiteral("out"));
        if (!QDir().mkpath(out))
            throw os::Exception(QStringLiteral("не удалось создать временную папку."));
        const office::OfficeRunner runner(document.Settings().OfficeProgram,
                                          document.Settings().OfficeTimeoutMs);
        return ReadWorkbook(runner.convert(copy, format, out));
    } catch (const os::Exception& e) {
        throw os::Exception(QStringLiteral("Не удалось преобразовать шаблон %1: %2")
                                .arg(quoted(fileName), e.message()));
    }
}

std::shared_ptr<office::TextDocument>
TOfficeEnvironment::ReadTextDocument(const QString& fileName, const TCustomOfficeDocument& document,
                                     bool asTemplate)
{
    const office::TextFormat own =
        document.Kind() == okMSWord ? office::TextFormat::Docx : office::TextFormat::Odt;
    office::TextFormat format = office::TextFormat::Docx;
    if (office::textFormatOfFileName(fileName, &format) && format == own)
        return office::TextDocument::read(fileName, own);
    try {
        // The converted file lives in a folder of its own, gone when read.
        QTemporaryDir folder;
        if (!folder.isValid())
            throw os::Exception(
                QStringLiteral("не удалось создать временную папку: %1").arg(folder.errorString()));
        const QString copy = privateCopy(fileName, folder.path());
        const QString out = QDir(folder.path()).filePath(QStringLiteral("out"));
        if (!QDir().mkpath(out))
            throw os::Exception(QStringLiteral("не удалось создать временную папку."));
        const office::OfficeRunner runner(document.Settings().OfficeProgram,
                                          document.Settings().OfficeTimeoutMs);
        // The filter of the file's own format: a damaged file is refused,
        // never read as plain text.
        const QString suffix = QFileInfo(fileName).suffix().toLower();
        if (asTemplate && suffix == u"dot")
            requireCompoundFile(copy);
        else if (asTemplate && (suffix == u"docx" || suffix == u"dotx"))
            requirePackage(copy, fileName, QStringLiteral("[Content_Types].xml"));
        else if (asTemplate && (suffix == u"odt" || suffix == u"ott"))
            requirePackage(copy, fileName, QStringLiteral("content.xml"));
        QString filter;
        if (suffix == u"dot")
            filter = QStringLiteral("MS Word 97 Vorlage");
        else if (suffix == u"doc")
            filter = QStringLiteral("MS Word 97");
        else if (suffix == u"docx" || suffix == u"dotx")
            filter = QStringLiteral("MS Word 2007 XML");
        else if (suffix == u"odt" || suffix == u"ott")
            filter = QStringLiteral("writer8");
        const QString converted = runner.convert(
            copy,
            own == office::TextFormat::Docx ? QStringLiteral("docx") : QStringLiteral("odt"),
            out, filter);
        return office::TextDocument::read(converted, own);
    } catch (const os::Exception& e) {
        throw os::Exception((asTemplate ? QStringLiteral("Не удалось преобразовать шаблон %1: %2")
                                        : QStringLiteral("Не удалось преобразовать документ %1: %2"))
                                .arg(quoted(fileName), e.message()));
    }
}

void TOfficeEnvironment::WriteTextDocument(const office::TextDocument& text,
                                           const QString& fileName, office::TextFormat format,
                                           const TCustomOfficeDocument& document)
{
    if (format == text.format()) {
        text.write(fileName);
        return;
    }
    const QString ownSuffix =
        text.format() == office::TextFormat::Docx ? QStringLiteral("docx") : QStringLiteral("odt");
    const QString suffix =
        format == office::TextFormat::Docx ? QStringLiteral("docx") : QStringLiteral("odt");
    try {
        // Written and converted in a folder of its own beside the target,
        // then renamed onto it: a failure leaves the target as it was.
        const QFileInfo target(fileName);
        QTemporaryDir folder(target.absolutePath() + QStringLiteral("/.convert-XXXXXX"));
        if (!folder.isValid())
            throw os::Exception(
                QStringLiteral("не удалось создать временную папку: %1").arg(folder.errorString()));
        const QString source = QDir(folder.path()).filePath(QStringLiteral("document.") + ownSuffix);
        text.write(source);
        const QString out = QDir(folder.path()).filePath(QStringLiteral("out"));
        if (!QDir().mkpath(out))
            throw os::Exception(QStringLiteral("не удалось создать временную папку."));
        const office::OfficeRunner runner(document.Settings().OfficeProgram,
                                          document.Settings().OfficeTimeoutMs);
        const QString converted = runner.convert(source, suffix, out);
        // The office program wrote it under the umask, in a folder no other
        // account may enter: it leaves that folder with the data's rights.
        os::giveDataRights(converted);
        std::error_code error;
        std::filesystem::rename(converted.toStdString(), target.absoluteFilePath().toStdString(),
                                error);
        if (error)
            throw os::Exception(QString::fromStdString(error.message()));
    } catch (const office::FileError&) {
        throw;
    } catch (const os::Exception& e) {
        throw os::Exception(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(quoted(fileName), e.message()));
    }
}

void TOfficeEnvironment::ShowDocument(TCustomOfficeDocument& document)
{
    QString suffix;
    std::function<void(const QString&)> write;
    if (auto* excel = dynamic_cast<TCustomExcel*>(&document); excel && excel->Workbook()) {
        suffix = document.Kind() == okOOCalc ? QStringLiteral(".ods") : QStringLiteral(".xlsx");
        write = [this, excel](const QString& path) { WriteWorkbook(*excel->Workbook(), path); };
    } else if (auto* text = dynamic_cast<TCustomTextDocument*>(&document);
               text && text->TextDocument()) {
        suffix = text->Format() == office::TextFormat::Docx ? QStringLiteral(".docx")
                                                            : QStringLiteral(".odt");
        write = [text](const QString& path) { text->TextDocument()->write(path); };
    } else {
        throw os::Exception(QStringLiteral("Показ документов этого вида не поддерживается."));
    }
    QString folder = document.Settings().OutputFolder;
    if (folder.isEmpty()) {
        // The user's own: a shared folder of the temporary folder could be
        // another account's, which would read the reports or set links there.
        const QString own = os::Paths::privateTempDir();
        if (own.isEmpty())
            throw os::Exception(QStringLiteral("Не удалось создать личную папку для документов во временной папке "
                                               "%1.").arg(quoted(os::Paths::tempDir())));
        folder = QDir(own).filePath(QStringLiteral("reports"));
    }
    if (!os::makeDataFolder(folder))
        throw os::Exception(QStringLiteral("Не удалось создать папку %1.").arg(quoted(folder)));
    // The name is taken by an empty file first, so that two documents shown
    // at once never share it; the written file then replaces it.
    const QString base = QDir(folder).filePath(fileNameOfTitle(document.GetTitle()));
    QString path;
    for (int n = 1;; ++n) {
        path = base + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + suffix;
        QFile placeholder(path);
        if (os::openDataFile(placeholder, QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!placeholder.exists() || n >= 10000)
            throw os::Exception(QStringLiteral("Не удалось создать файл %1: %2")
                                    .arg(quoted(path), placeholder.errorString()));
    }
    try {
        write(path);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    openInGuiThread(path);
}

void TOfficeEnvironment::PrintDocument(TCustomOfficeDocument& document)
{
    auto* excel = dynamic_cast<TCustomExcel*>(&document);
    if (!excel || !excel->Workbook())
        throw os::Exception(QStringLiteral("Печать документов этого вида не поддерживается."));
    try {
        // The office program prints a file: the document is written into a
        // folder of its own, gone after printing.
        QTemporaryDir folder;
        if (!folder.isValid())
            throw os::Exception(
                QStringLiteral("не удалось создать временную папку: %1").arg(folder.errorString()));
        const QString path = QDir(folder.path())
                                 .filePath(fileNameOfTitle(document.GetTitle()) +
                                           (document.Kind() == okOOCalc ? QStringLiteral(".ods")
                                                                        : QStringLiteral(".xlsx")));
        WriteWorkbook(*excel->Workbook(), path);
        office::OfficeRunner(document.Settings().OfficeProgram, document.Settings().OfficeTimeoutMs)
            .print(path);
    } catch (const os::Exception& e) {
        throw os::Exception(QStringLiteral("Не удалось напечатать документ «%1»: %2")
                                .arg(document.GetTitle(), e.message()));
    }
}

} // namespace velmor
