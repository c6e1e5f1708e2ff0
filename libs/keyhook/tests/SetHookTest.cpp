// The exported SetHook in processes of their own, as the testing client loads it.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstring>

namespace {

const QString kBlockFile = QStringLiteral("/dev/shm/KestrovaKBDHook");

class Probe
{
public:
    explicit Probe(int calls)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY")); // never grab keys on a developer's desktop
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(KESHAL_PROBE),
                        {QStringLiteral(KESHAL_LIBRARY), QString::number(calls)});
    }
    ~Probe()
    {
        if (m_process.state() != QProcess::NotRunning)
            end();
    }

    QString results()
    {
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(10000);
        return QString::fromLatin1(m_process.readLine()).trimmed();
    }
    qint64 pid() const { return m_process.processId(); }
    // Ends normally: the library unloads and lets go of the block.
    void end()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
    }
    // SIGKILL: nothing of the library runs any more.
    void crash()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

qint32 blockValue()
{
    QFile block(kBlockFile);
    if (!block.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = block.readAll();
    if (bytes.size() != 4)
        return -1;
    qint32 value = 0;
    std::memcpy(&value, bytes.constData(), 4);
    return value;
}

} // namespace

TEST(SetHook, OneHolderAtATimeReleasedWhenTheHolderEnds)
{
    Probe first(2);
    ASSERT_EQ(first.results(), QStringLiteral("1 0")) << "a second call in the same process fails";
    EXPECT_EQ(blockValue(), first.pid());

    Probe second(1);
    EXPECT_EQ(second.results(), QStringLiteral("0")) << "another process while the first lives";
    second.end();

    first.crash();
    Probe third(1);
    EXPECT_EQ(third.results(), QStringLiteral("1")) << "the killed holder let go";
    EXPECT_EQ(blockValue(), third.pid());

    third.end();
    EXPECT_FALSE(QFile::exists(kBlockFile)) << "a holder that ends removes the block";
    Probe fourth(1);
    EXPECT_EQ(fourth.results(), QStringLiteral("1"));
}
