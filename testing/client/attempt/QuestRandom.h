#pragma once

// The pseudo-random numbers of a test run: the draw of a group's questions,
// the shuffled question order and the shuffled places of answer variants.
// The process has one source, seeded once from the time of day; tests put a
// scripted one in its place.

class TRandomSource
{
public:
    virtual ~TRandomSource();
    // A number in [0, 1).
    virtual double uniform01() = 0;
    // An integer in [0, n); 0 when n is below 1.
    virtual int below(int n) = 0;
};

TRandomSource& randomSource();
// Replaces the process's source while Source lives; nullptr puts the
// process's own source back. The caller keeps ownership.
void setRandomSource(TRandomSource* Source);
