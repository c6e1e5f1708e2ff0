/*
 * Serves random numbers from one process-wide Mersenne Twister, unless a replacement pointer is
 * set, which is looked up afresh on each randomSource() call.
 */
#include "QuestRandom.h"

#include <QTime>

#include <random>

namespace {

class TimeSeededSource : public TRandomSource
{
public:
    TimeSeededSource()
        : m_engine(static_cast<std::mt19937::result_type>(QTime::currentTime().msecsSinceStartOfDay()))
    {
    }
    double uniform01() override
    {
        // The distribution may round up to 1 itself; the callers rely on x < 1.
        const double x = std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
        return x < 1.0 ? x : 0.0;
    }
    // Both bounds are inclusive, so n = 4 gives 0 to 3; n below 1 would make an invalid range.
    int below(int n) override { return n < 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_engine); }

private:
    std::mt19937 m_engine;
};

TRandomSource* g_replacement = nullptr;

} // namespace

TRandomSource::~TRandomSource() = default;

TRandomSource& randomSource()
{
    // Built and seeded on the first call, even while a replacement is set.
    static TimeSeededSource own;
    return g_replacement ? *g_replacement : own;
}

void setRandomSource(TRandomSource* Source)
{
    g_replacement = Source;
}
