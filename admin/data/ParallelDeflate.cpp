#include "ParallelDeflate.h"

#include "ArchiveFormat.h"

#include <zlib.h>

#include <condition_variable>
#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What deflate can refer back to: the priming each block gets.
constexpr qint64 kWindow = 32 * 1024;

struct Block
{
    std::vector<unsigned char> in; // the window before the block, then its data
    qint64 window = 0;
    qint64 length = 0;
    bool last = false;
    std::vector<unsigned char> out;
    qint64 outLength = 0;
    uLong adler = 1;
    enum class State { Free, Queued, Done, Failed } state = State::Free;

    const unsigned char* data() const { return in.data() + window; }
};

// Compresses one block with a raw deflate state of the worker's own.
bool compress(z_stream& zs, Block& b)
{
    if (deflateReset(&zs) != Z_OK)
        return false;
    if (b.window > 0 && deflateSetDictionary(&zs, b.in.data(), static_cast<uInt>(b.window)) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(b.data());
    zs.avail_in = static_cast<uInt>(b.length);
    b.outLength = 0;
    const int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        // Incompressible data grows a little: room is added when it runs out.
        if (b.out.size() - static_cast<size_t>(b.outLength) < 64)
            b.out.resize(b.out.size() + b.out.size() / 4 + 1024);
        zs.next_out = b.out.data() + b.outLength;
        zs.avail_out = static_cast<uInt>(b.out.size() - static_cast<size_t>(b.outLength));
        const int ret = deflate(&zs, flush);
        b.outLength = static_cast<qint64>(b.out.size()) - zs.avail_out;
        if (ret == Z_STREAM_ERROR)
            return false;
        if (b.last ? ret == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out > 0))
            break;
    }
    b.adler = adler32_z(adler32(0, nullptr, 0), b.data(), static_cast<z_size_t>(b.length));
    return true;
}

class Workers
{
public:
    explicit Workers(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~Workers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void submit(Block& b)
    {
        {
            std::lock_guard lock(m_mutex);
            b.state = Block::State::Queued;
            m_queue.push_back(&b);
        }
        m_wake.notify_one();
    }
    // Waits until the block is compressed; False when compressing failed.
    bool wait(Block& b)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return b.state == Block::State::Done || b.state == Block::State::Failed; });
        return b.state == Block::State::Done;
    }

private:
    void run()
    {
        z_stream zs{};
        // Raw deflate (no header of its own) with the settings of a plain
        // level-9 stream.
        const bool ready = deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        for (;;) {
            Block* b = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                if (m_stopping)
                    break;
                b = m_queue.front();
                m_queue.pop_front();
            }
            const bool ok = ready && compress(zs, *b);
            {
                std::lock_guard lock(m_mutex);
                b->state = ok ? Block::State::Done : Block::State::Failed;
            }
            m_done.notify_all();
        }
        if (ready)
            deflateEnd(&zs);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Block*> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace

void DeflateInBlocks(const std::function<qint64(char*, qint64)>& read,
                     const std::function<void(const char*, qint64)>& write, const DeflateBlocks& tuning)
{
    const int threads = qMax(1, tuning.threads);
    const qint64 blockSize = qMax<qint64>(kWindow, tuning.blockSize);
    // About two blocks per worker keep every worker busy while the oldest is
    // written; their buffers and the workers' states are all the memory the
    // run takes, so many cores get fewer spare blocks each.
    const int capacity = threads + qMin(threads, 8);
    std::vector<Block> blocks(capacity);
    for (Block& b : blocks) {
        b.in.resize(static_cast<size_t>(kWindow + blockSize));
        b.out.resize(static_cast<size_t>(blockSize + blockSize / 8 + 1024));
    }

    // The header of a level-9 stream with a 32 KiB window.
    static const char header[2] = {'\x78', '\xDA'};
    write(header, 2);
    uLong adler = adler32(0, nullptr, 0);

    // Declared after the blocks: the workers are gone before the blocks are.
    Workers workers(threads);
    qint64 nextRead = 0;
    qint64 nextWrite = 0;
    bool inputEnded = false;
    for (;;) {
        while (!inputEnded && nextRead - nextWrite < capacity) {
            Block& b = blocks[static_cast<size_t>(nextRead % capacity)];
            b.window = 0;
            if (nextRead > 0) {
                // The previous block is still in its slot: capacity are reused
                // only after they have been written.
                const Block& prev = blocks[static_cast<size_t>((nextRead - 1) % capacity)];
                b.window = qMin(kWindow, prev.length);
                std::copy(prev.data() + prev.length - b.window, prev.data() + prev.length, b.in.begin());
            }
            b.length = read(reinterpret_cast<char*>(b.in.data() + b.window), blockSize);
            b.last = b.length < blockSize;
            inputEnded = b.last;
            workers.submit(b);
            ++nextRead;
        }
        if (nextWrite == nextRead)
            break;
        Block& b = blocks[static_cast<size_t>(nextWrite % capacity)];
        if (!workers.wait(b))
            throw EArchiveError(ArchiveText::compressError());
        write(reinterpret_cast<const char*>(b.out.data()), b.outLength);
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
        ++nextWrite;
    }
    const char trailer[4] = {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16),
                             static_cast<char>(adler >> 8), static_cast<char>(adler)};
    write(trailer, 4);
}
