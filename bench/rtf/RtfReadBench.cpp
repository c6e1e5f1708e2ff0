// Reading 1,000 question texts of about 4 KB each (one in ten with a picture)
// into documents, against Debian's unrtf converting the same files to HTML,
// measured side by side in one run. Prints both times and their ratio; exits
// with 1 when the reader is slower than unrtf.
//
// Usage: bench_rtf [--count N] [--keep DIR]
#include "Cp1251.h"
#include "RtfEscape.h"
#include "RtfReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>

namespace {

const char *const kSentences[] = {
    "Найдите значение выражения при заданных значениях переменных.",
    "Укажите номер верного ответа и запишите его в бланк.",
    "Треугольник ABC вписан в окружность с центром в точке O.",
    "Скорость поезда на пятнадцать километров в час больше скорости автобуса.",
    "Какое из чисел является корнем уравнения?",
    "Определите массу тела, если известны его объём и плотность вещества.",
    "В ответе укажите наименьшее из найденных значений.",
    "Сколько решений имеет система уравнений на отрезке?",
};


QByteArray hexLines(const QByteArray &data)
{
    const QByteArray h = data.toHex();
    QByteArray out;
    for (qsizetype i = 0; i < h.size(); i += 128)
        out += "\r\n" + h.mid(i, 128);
    return out;
}

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(BENCH_RTF_FIXTURES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A question text as the course editors write it: Cyrillic in escapes, some
// emphasis, indices, Symbol signs; every tenth has a picture.
QByteArray questionText(int n, QRandomGenerator &rnd, const QByteArray &wmf, const QByteArray &jpeg)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}"
                     "{\\f1\\froman\\fcharset2 Symbol;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                     "\\viewkind4\\uc1\\pard\\qj\\f0\\fs28 ";
    rtf += rtfEscaped(QStringLiteral("Задание %1.").arg(n)) + "\\par\r\n";
    if (n % 10 == 0) {
        if (n % 20 == 0)
            rtf += "\\pard\\qc{\\pict\\wmetafile8\\picw2540\\pich1016\\picwgoal1440\\pichgoal576" + hexLines(wmf)
                   + "}\\par\r\n";
        else
            rtf += "\\pard\\qc{\\pict\\jpegblip\\picw24\\pich16\\picwgoal360\\pichgoal240" + hexLines(jpeg) + "}\\par\r\n";
    }
    while (rtf.size() < 3900) {
        rtf += "\\pard\\qj\\fi284 ";
        for (int s = 0; s < 3; ++s) {
            const QString sentence = QString::fromUtf8(kSentences[rnd.bounded(8)]);
            switch (rnd.bounded(5)) {
            case 0: rtf += "{\\b " + rtfEscaped(sentence) + "}"; break;
            case 1: rtf += rtfEscaped(sentence) + " x{\\super 2} {\\f1\\'a3} a{\\sub 1}"; break;
            case 2: rtf += "\\cf1 " + rtfEscaped(sentence) + "\\cf0"; break;
            default: rtf += rtfEscaped(sentence); break;
            }
            rtf += ' ';
        }
        rtf += "\\par\r\n";
    }
    rtf += "}\r\n";
    return rtf;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int count = 1000;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--count"))
            count = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        std::fprintf(stderr, "unrtf is not installed (scripts/install-deps installs it)\n");
        return 2;
    }

    QTemporaryDir tmp;
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(dir + QStringLiteral("/html"));
    const QByteArray wmf = fixture("formula.wmf").mid(22);
    const QByteArray jpeg = fixture("photo.jpg");
    QRandomGenerator rnd(20240601);
    QStringList files;
    qint64 bytes = 0;
    for (int n = 1; n <= count; ++n) {
        const QString name = dir + QStringLiteral("/q%1.rtf").arg(n, 4, 10, QLatin1Char('0'));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 2;
        }
        const QByteArray text = questionText(n, rnd, wmf, jpeg);
        bytes += text.size();
        f.write(text);
        files << name;
    }

    auto readAll = [&](const QStringList &list) {
        qint64 blocks = 0;
        for (const QString &name : list) {
            QFile f(name);
            f.open(QIODevice::ReadOnly);
            QTextDocument doc;
            richtext::appendRtf(&doc, f.readAll());
            blocks += doc.blockCount();
        }
        return blocks;
    };
    auto convertAll = [&](const QStringList &list) {
        for (const QString &name : list) {
            QProcess p;
            p.setWorkingDirectory(dir + QStringLiteral("/html")); // unrtf writes pictures there
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(QProcess::nullDevice());
            p.start(unrtf, {QStringLiteral("--html"), name});
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                std::fprintf(stderr, "unrtf failed on %s\n", qPrintable(name));
                return false;
            }
        }
        return true;
    };

    // A few of each first, so that neither pays for cold caches.
    readAll(files.mid(0, 10));
    if (!convertAll(files.mid(0, 10)))
        return 2;

    QElapsedTimer t;
    t.start();
    const qint64 blocks = readAll(files);
    const double oursMs = t.nsecsElapsed() / 1e6;
    t.restart();
    if (!convertAll(files))
        return 2;
    const double unrtfMs = t.nsecsElapsed() / 1e6;

    const double ratio = oursMs / unrtfMs;
    std::printf("question texts:      %d (%.1f KB on average, one in ten with a picture)\n", count,
                bytes / 1024.0 / count);
    std::printf("reader into QTextDocument: %9.1f ms (%.3f ms a text, %lld paragraphs)\n", oursMs, oursMs / count,
                static_cast<long long>(blocks));
    std::printf("unrtf --html:              %9.1f ms (%.3f ms a text)\n", unrtfMs, unrtfMs / count);
    std::printf("ratio reader / unrtf:      %9.3f  (target: at most 1)\n", ratio);
    std::printf("%s\n", ratio <= 1.0 ? "PASS" : "FAIL");
    return ratio <= 1.0 ? 0 : 1;
}
