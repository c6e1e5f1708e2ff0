#pragma once

// A random source that gives scripted numbers, put in place of the process's
// source while it lives. Draws beyond the script fail the test.

#include "testing/client/attempt/QuestRandom.h"

#include <gtest/gtest.h>

#include <deque>

class ScriptedRandom : public TRandomSource
{
public:
    ScriptedRandom(std::initializer_list<double> uniforms, std::initializer_list<int> belows = {})
        : m_uniforms(uniforms), m_belows(belows)
    {
        setRandomSource(this);
    }
    ~ScriptedRandom() override
    {
        setRandomSource(nullptr);
        EXPECT_TRUE(m_uniforms.empty() && m_belows.empty()) << "unused scripted draws";
    }

    double uniform01() override
    {
        if (m_uniforms.empty()) {
            ADD_FAILURE() << "an unscripted draw from [0, 1)";
            return 0;
        }
        const double x = m_uniforms.front();
        m_uniforms.pop_front();
        return x;
    }
    int below(int n) override
    {
        if (m_belows.empty()) {
            ADD_FAILURE() << "an unscripted draw below " << n;
            return 0;
        }
        const int x = m_belows.front();
        m_belows.pop_front();
        EXPECT_LT(x, n);
        return x;
    }

private:
    std::deque<double> m_uniforms;
    std::deque<int> m_belows;
};
