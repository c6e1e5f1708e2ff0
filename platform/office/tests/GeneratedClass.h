#pragma once

// A class list as a school keeps it, made by LibreOffice for tests: pupils
// whose names have "ё", hyphens and apostrophes, birthdays as date cells and
// as texts, marks, and formula results of every kind (a number, a text, a
// logical value and a date). The rows are written as a flat OpenDocument
// sheet whose formulas LibreOffice computes when it opens it (as when they
// are typed), and LibreOffice saves it in the formats a school's file comes
// in.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <vector>

namespace office::testclass {

// The columns: surname, name, birthday (a date), birthday as a text, three
// marks, their average (a formula), a mark as a text with a comma, the full
// name (a formula), "excellent" (a logical formula), the day after the
// birthday (a date formula).
inline const QStringList kCaptions{
    QStringLiteral("Фамилия"),  QStringLiteral("Имя"),         QStringLiteral("Дата рождения"),
    QStringLiteral("Дата текстом"), QStringLiteral("Отметка 1"), QStringLiteral("Отметка 2"),
    QStringLiteral("Отметка 3"), QStringLiteral("Средний балл"), QStringLiteral("Отметка текстом"),
    QStringLiteral("ФИО"),       QStringLiteral("Отличник"),    QStringLiteral("Следующий день")};

struct Pupil
{
    QString surname;
    QString name;
    QDate birthday;
    double marks[3];
    double average() const { return (marks[0] + marks[1] + marks[2]) / 3; }
    QString markText() const { return QString::number(marks[0], 'f', 2).replace(u'.', u','); }
    QString fullName() const { return surname + u' ' + name; }
    bool excellent() const { return average() >= 4.5; }
    // The values of a row as a reader gives them (a logical value as a
    // number: the .xls reader gives it so).
    QVariantList values() const
    {
        return {surname,  name,          birthday, birthday.toString(QStringLiteral("dd.MM.yyyy")),
                marks[0], marks[1],      marks[2], average(),
                markText(), fullName(),  excellent() ? 1.0 : 0.0, birthday.addDays(1)};
    }
};

inline std::vector<Pupil> pupils(int count)
{
    static const char* const surnames[] = {"Ёлкина", "Салтыков-Щедрин", "Д'Артаньян", "Семёнов", "Иванова-Кёлер",
                                           "О'Нил", "Пётрова", "Ли", "Мамин-Сибиряк", "Щукин"};
    static const char* const names[] = {"Алёна", "Пётр", "Анна-Мария", "Ян", "Фёдор", "Софья", "Илья"};
    std::vector<Pupil> out;
    for (int i = 0; i < count; ++i) {
        Pupil p;
        p.surname = QString::fromUtf8(surnames[i % 10]) + (i >= 10 ? QString::number(i / 10) : QString());
        p.name = QString::fromUtf8(names[i % 7]);
        p.birthday = QDate(2010, 1, 1).addDays(i * 3);
        for (int m = 0; m < 3; ++m)
            p.marks[m] = 2 + (i * (m + 3) + m) % 4;
        out.push_back(p);
    }
    return out;
}

inline QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// The flat OpenDocument sheet of the pupils under a row of captions; the
// formulas without results.
inline QByteArray flatSheet(const std::vector<Pupil>& rows)
{
    QString x = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
        "<office:automatic-styles><number:date-style style:name=\"N1\"><number:day number:style=\"long\"/>"
        "<number:text>.</number:text><number:month number:style=\"long\"/><number:text>.</number:text>"
        "<number:year number:style=\"long\"/></number:date-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
        "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"Класс\">"
        "<table:table-row>");
    for (const QString& caption : kCaptions)
        x += QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
                 .arg(caption);
    x += QStringLiteral("</table:table-row>");
    const auto text = [](const QString& t) {
        return QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p>"
                              "</table:table-cell>")
            .arg(escaped(t));
    };
    const auto number = [](double v) {
        return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"/>").arg(v, 0, 'g', 17);
    };
    const auto date = [](const QDate& d) {
        return QStringLiteral("<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\" "
                              "office:date-value=\"%1\"/>")
            .arg(d.toString(Qt::ISODate));
    };
    const auto formula = [](const QString& f, bool asDate = false) {
        return QStringLiteral("<table:table-cell%1 table:formula=\"%2\"/>")
            .arg(asDate ? QStringLiteral(" table:style-name=\"ce1\"") : QString(), escaped(f));
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Pupil& p = rows[i];
        const int r = int(i) + 2;
        x += QStringLiteral("<table:table-row>") + text(p.surname) + text(p.name) + date(p.birthday) +
             text(p.birthday.toString(QStringLiteral("dd.MM.yyyy"))) + number(p.marks[0]) + number(p.marks[1]) +
             number(p.marks[2]) + formula(QStringLiteral("of:=AVERAGE([.E%1:.G%1])").arg(r)) +
             text(p.markText()) + formula(QStringLiteral("of:=[.A%1]&\" \"&[.B%1]").arg(r)) +
             formula(QStringLiteral("of:=[.H%1]>=4.5").arg(r)) + formula(QStringLiteral("of:=[.C%1]+1").arg(r), true) +
             QStringLiteral("</table:table-row>");
    }
    x += QStringLiteral("</table:table></office:spreadsheet></office:body></office:document>");
    return x.toUtf8();
}

// The flat sheet saved by LibreOffice as `format` ("xls", "xlsx", "ods")
// in the folder; empty when LibreOffice is not installed or failed (its
// error output in `error`).
inline QString savedByLibreOffice(const QByteArray& flat, const QString& folder, const QString& format,
                                  QString* error = nullptr)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    const QString source = QDir(folder).filePath(QStringLiteral("класс.fods"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(flat) != flat.size())
        return {};
    f.close();
    QTemporaryDir profile;
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                      QStringLiteral("--outdir"), folder, source});
    p.waitForFinished(180000);
    const QString out = QDir(folder).filePath(QStringLiteral("класс.") + format);
    if (error)
        *error = QString::fromLocal8Bit(p.readAllStandardError());
    return QFile::exists(out) ? out : QString();
}

} // namespace office::testclass
