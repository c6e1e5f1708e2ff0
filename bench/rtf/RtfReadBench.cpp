// Reading a question base of 5,000 texts (about 4 KB of rich text each, one
// in ten with a picture of tens to hundreds of KB: a 320x240 24-bit bitmap or
// a JPEG photo) held in one document. Three figures, processor time as the
// verdict and wall time printed beside:
//  1. whole processes: this program reading the document into a
//     QTextDocument against Debian's unrtf converting it to HTML;
//  2. the same with each side's start-up (measured on an empty document)
//     taken off;
//  3. in one process: the reader against Qt's own QTextDocument::setHtml of
//     the same texts as HTML (made once by unrtf before timing). Target: the
//     reader takes at most as long; the program exits with 1 otherwise.
// The reader's peak memory is printed too.
//
// Usage: bench_rtf [--count N] [--keep DIR]
//        bench_rtf --read FILE   (one whole-process read; prints the peak memory)
#include "bench/common/BenchOptions.h"
#include "bench/common/CpuTime.h"
#include "bench/common/ProcStatus.h"
#include "bench/common/Rounds.h"
#include "bench/common/RtfEscape.h"
#include "platform/os/Cp1251.h"
#include "platform/richtext/RtfReader.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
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

// A 320x240 24-bit bitmap as RTF embeds it (header and pixels, no file
// header), and a JPEG photo-like picture of the same size.
QByteArray bitmap320(QRandomGenerator &rnd)
{
    const int w = 320, h = 240, stride = w * 3;
    QByteArray dib(40 + stride * h, Qt::Uninitialized);
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    std::fill(dib.begin(), dib.begin() + 40, '\0');
    put32(0, 40);
    put32(4, w);
    put32(8, h);
    dib[12] = 1;
    dib[14] = 24;
    put32(20, quint32(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char *px = dib.data() + 40 + y * stride + x * 3;
            px[0] = char(x * 255 / w);
            px[1] = char(y * 255 / h);
            px[2] = char(rnd.bounded(256));
        }
    return dib;
}

QByteArray photo320(QRandomGenerator &rnd)
{
    QImage img(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x + y) % 256, (x * 3 + int(rnd.bounded(40))) % 256, (y * 2) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 85);
    return bytes;
}

const char kHeader[] = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}"
                       "{\\f1\\froman\\fcharset2 Symbol;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                       "\\viewkind4\\uc1\\pard\\qj\\f0\\fs28 ";

// The body of a question text as the course editors write it: Cyrillic in
// escapes, some emphasis, indices, Symbol signs; every tenth has a picture,
// a bitmap and a photo in turn.
QByteArray questionBody(int n, QRandomGenerator &rnd, const QByteArray &bitmap, const QByteArray &photo)
{
    QByteArray rtf = "\\pard\\qj\\f0\\fs28 " + rtfEscaped(QStringLiteral("Задание %1.").arg(n)) + "\\par\r\n";
    if (n % 10 == 0) {
        if (n % 20 == 0)
            rtf += "\\pard\\qc{\\pict\\dibitmap0\\picw320\\pich240\\picwgoal4800\\pichgoal3600" + hexLines(bitmap)
                   + "}\\par\r\n";
        else
            rtf += "\\pard\\qc{\\pict\\jpegblip\\picw320\\pich240\\picwgoal4800\\pichgoal3600" + hexLines(photo)
                   + "}\\par\r\n";
    }
    const qsizetype start = rtf.size();
    while (rtf.size() - start < 3800) {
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
    return rtf;
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A whole process: its processor time (from the kernel's account of ended
// children) and wall time; the best of the rounds is kept.
bool runProcess(Times &best, const QString &program, const QStringList &args, const QString &dir,
                QByteArray *out = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dir); // unrtf writes pictures there
    if (!out)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    const double cpu = childrenCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed\n", qPrintable(program), qPrintable(args.join(' ')));
        return false;
    }
    best.keep(childrenCpuSeconds() - cpu, wall.nsecsElapsed() / 1e9);
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

int readOnce(const QString &file)
{
    QTextDocument doc;
    richtext::appendRtf(&doc, readFile(file));
    std::printf("%lld %d\n", static_cast<long long>(statusKb("VmHWM")), doc.blockCount());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    preferOffscreenPlatform();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--read"))
        return readOnce(args[2]);
    int count = 5000;
    QString keep;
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
    const QString pictures = dir + QStringLiteral("/html");
    QDir().mkpath(pictures);
    QRandomGenerator rnd(20240601);
    const QByteArray bitmap = bitmap320(rnd);
    const QByteArray photo = photo320(rnd);
    QByteArray all = kHeader;
    for (int n = 1; n <= count; ++n)
        all += questionBody(n, rnd, bitmap, photo);
    all += "}\r\n";
    const QString file = dir + QStringLiteral("/base.rtf");
    const QString empty = dir + QStringLiteral("/empty.rtf");
    if (!writeFile(file, all) || !writeFile(empty, QByteArray(kHeader) + "}\r\n")) {
        std::fprintf(stderr, "cannot write into %s\n", qPrintable(dir));
        return 2;
    }

    // The peer's input for the in-process figure, made before any timing.
    Times ignored;
    QByteArray html;
    if (!runProcess(ignored, unrtf, {QStringLiteral("--html"), file}, pictures, &html))
        return 2;
    const QString htmlText = QString::fromUtf8(html);

    const QString self = app.applicationFilePath();
    Times ours, theirs, oursEmpty, theirsEmpty;
    QByteArray readerOut;
    for (int round = 0; round < 3; ++round) {
        // The side that runs first changes every round.
        const bool oursFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            const bool ourTurn = (side == 0) == oursFirst;
            const bool ok = ourTurn ? runProcess(ours, self, {QStringLiteral("--read"), file}, dir, &readerOut)
                                          && runProcess(oursEmpty, self, {QStringLiteral("--read"), empty}, dir)
                                    : runProcess(theirs, unrtf, {QStringLiteral("--html"), file}, pictures)
                                          && runProcess(theirsEmpty, unrtf, {QStringLiteral("--html"), empty}, pictures);
            if (!ok)
                return 2;
        }
    }
    const QList<QByteArray> readerFields = readerOut.trimmed().split(' ');
    const double peakMb = readerFields.value(0).toDouble() / 1024;

    // In one process: the reader against Qt's own HTML reading.
    Times reader, qtHtml;
    for (int round = 0; round < 3; ++round) {
        measure(reader, [&] {
            QTextDocument doc;
            richtext::appendRtf(&doc, all);
        });
        measure(qtHtml, [&] {
            QTextDocument doc;
            doc.setHtml(htmlText);
        });
    }

    const double whole = ours.cpu / theirs.cpu;
    const double work = (ours.cpu - oursEmpty.cpu) / (theirs.cpu - theirsEmpty.cpu);
    const double inProcess = reader.cpu / qtHtml.cpu;
    std::printf("question base: %d texts in one document, %.1f MB (one in ten with a picture: 320x240 "
                "bitmap %.0f KB, JPEG %.0f KB)\n",
                count, all.size() / 1e6, bitmap.size() / 1024.0, photo.size() / 1024.0);
    std::printf("times: processor s (wall s), best of 3 rounds\n");
    std::printf("1. whole processes:   reader %.3f (%.3f), unrtf --html %.3f (%.3f); ratio %.3f\n", ours.cpu,
                ours.wall, theirs.cpu, theirs.wall, whole);
    std::printf("2. start-up taken off: reader %.3f (empty %.3f), unrtf %.3f (empty %.3f); ratio %.3f\n",
                ours.cpu - oursEmpty.cpu, oursEmpty.cpu, theirs.cpu - theirsEmpty.cpu, theirsEmpty.cpu, work);
    std::printf("3. in one process:    reader %.3f (%.3f), QTextDocument::setHtml %.3f (%.3f); ratio %.3f "
                "(target: at most 1.0)\n",
                reader.cpu, reader.wall, qtHtml.cpu, qtHtml.wall, inProcess);
    std::printf("reader's peak memory: %.1f MB for %.1f MB of rich text\n", peakMb, all.size() / 1e6);
    std::printf("%s\n", inProcess <= 1.0 ? "PASS" : "FAIL");
    return inProcess <= 1.0 ? 0 : 1;
}
