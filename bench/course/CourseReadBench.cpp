// Reading a course data file against a plain read of the same file: makes a
// version 23 course with 4 KB of rich text per question, then measures, in a
// fresh process, the peak memory of one load and the processor times of both
// reads side by side (wall times printed beside). The default runs a
// realistic course of 1,500 questions and, as a scale run, one of 20,000;
// the time per MB of each shows whether loading grows linearly. Fails when
// loading takes more than 5 times the plain read or its peak memory reaches
// 3 times the file size, in either run.
//
//     bench_course [--questions N]   generate and measure one course of N
//     bench_course --generate FILE   only write a course of 1,500 questions
//     bench_course --measure FILE    only measure an existing file
#include "bench/common/CpuTime.h"
#include "bench/common/ProcStatus.h"
#include "import/ExtBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double MaxTimeRatio = 5.0;
constexpr double MaxMemoryRatio = 3.0;
constexpr int Rounds = 7;

// 4 KB of rich text: the RTF document, with its escaped Cyrillic, is what the
// file carries.
QByteArray richText4k(int n)
{
    const QString sentence = QStringLiteral("Задание %1: найдите значение выражения и запишите "
                                            "ответ в виде целого числа. ")
                                 .arg(n);
    QString text;
    QByteArray rtf;
    while (rtf.size() < 4096) {
        text += sentence;
        rtf = ExtBuilder::richText(text);
    }
    return rtf;
}

void generate(const QString& path, int questionCount)
{
    ExtBuilder b(23);
    const QString course = QStringLiteral("Математика");
    const int zunCount = 200;
    for (int z = 1; z <= zunCount; ++z)
        b.addZun(z, course, QStringLiteral("Тема %1").arg((z - 1) / 10 + 1),
                 QStringLiteral("Элемент %1").arg(z), QString::number((z - 1) / 10 + 1),
                 QString::number(z));
    static const char* kinds[] = {"A", "B", "C", "F", "M", "S"};
    QList<qint32> ids;
    for (int i = 0; i < questionCount; ++i) {
        const char* kind = kinds[i % 6];
        TExtQuestion& q = b.addQuestion(1000 + i, kind, 1 + i % zunCount,
                                        QStringLiteral("Задание %1").arg(i), {});
        q.content = richText4k(i);
        q.answer = "42";
        if (TExtQuestion::isVariantKind(q.kind))
            for (int a = 0; a < 4; ++a)
                ExtBuilder::addVariant(q, a == 0, QString::number(40 + a));
        if (q.kind == "B")
            q.synonyms = {"42", "сорок два"};
        ids.append(1000 + i);
    }
    ExtBuilder::setQuestions(b.addTest(1, course, QStringLiteral("Итоговый тест")), ids);
    b.writeFile(path);
}

constexpr int RealisticQuestions = 1500;
constexpr int ScaleQuestions = 20000;

struct Times
{
    std::vector<double> plain, load, plainWall, loadWall;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray plainRead(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the course file");
    QByteArray buffer(f.size(), Qt::Uninitialized);
    qint64 done = 0;
    while (done < buffer.size()) {
        const qint64 n = f.read(buffer.data() + done, qMin<qint64>(1 << 20, buffer.size() - done));
        if (n <= 0)
            throw std::runtime_error("short read");
        done += n;
    }
    return buffer;
}

int measure(const QString& path)
{
    const qint64 fileSize = QFile(path).size();

    // Memory first, while the heap is fresh.
    const qint64 baseKb = statusKb("VmRSS");
    qint64 questions = 0;
    {
        const ExtCourseFile f = ExtCourseFile::loadFile(path);
        questions = f.questions.Count();
    }
    const qint64 peakKb = statusKb("VmHWM") - baseKb;

    Times t;
    for (int r = 0; r < Rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        double cpu = processCpuSeconds();
        const QByteArray bytes = plainRead(path);
        t.plain.push_back((processCpuSeconds() - cpu) * 1e3);
        t.plainWall.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (bytes.size() != fileSize)
            return 1;

        timer.restart();
        cpu = processCpuSeconds();
        const ExtCourseFile f = ExtCourseFile::loadFile(path);
        t.load.push_back((processCpuSeconds() - cpu) * 1e3);
        t.loadWall.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (f.questions.Count() != questions)
            return 1;
    }
    const double plainMs = median(t.plain);
    const double loadMs = median(t.load);
    const double ratio = loadMs / plainMs;
    const double memoryRatio = double(peakKb) * 1024 / double(fileSize);
    const double mb = double(fileSize) / 1e6;
    std::printf("course file: %lld questions, %.1f MB\n", questions, mb);
    std::printf("plain read: %.1f ms cpu (%.1f ms wall), load: %.1f ms cpu (%.1f ms wall); medians of %d rounds\n",
                plainMs, median(t.plainWall), loadMs, median(t.loadWall), Rounds);
    std::printf("per MB: plain read %.2f ms, load %.2f ms (processor time)\n", plainMs / mb, loadMs / mb);
    std::printf("time ratio: %.2f (limit %.0f)\n", ratio, MaxTimeRatio);
    std::printf("peak memory of a load: %.1f MB = %.2f x the file size (limit %.0f)\n",
                double(peakKb) / 1024, memoryRatio, MaxMemoryRatio);
    const bool ok = ratio <= MaxTimeRatio && memoryRatio < MaxMemoryRatio;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == "--measure")
            return measure(args[2]);
        if (args.size() == 3 && args[1] == "--generate") {
            generate(args[2], RealisticQuestions);
            return 0;
        }

        QList<int> sizes{RealisticQuestions, ScaleQuestions};
        if (args.size() == 3 && args[1] == "--questions")
            sizes = {args[2].toInt()};
        int failed = 0;
        for (int questionCount : sizes) {
            if (questionCount == ScaleQuestions && sizes.size() > 1)
                std::printf("\nscale run:\n");
            std::fflush(stdout);
            QTemporaryDir dir;
            const QString path = dir.filePath("course.ext");
            generate(path, questionCount);

            // A fresh process, so that the generator's memory does not hide
            // the reader's peak.
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(), {"--measure", path});
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
                return 1;
            failed |= child.exitCode();
        }
        return failed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
