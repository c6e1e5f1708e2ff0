#pragma once

// File versions: read from the version marker that the build embeds in every
// program and shared library of the suite, turned into text and back.

#include <QString>

#include <cstdint>

struct TVerRec
{
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Release = 0;
    std::int32_t Build = 0;

    friend bool operator==(const TVerRec&, const TVerRec&) = default;
};

// The version of FileName, or of the running program when FileName is
// empty; 0.0.0.0 when the file cannot be read or carries no marker.
TVerRec GetFileVersion(const QString& FileName);
QString GetFileVerStr(const QString& FileName, bool Full);
// "Major.Minor", or all four parts when Full.
QString VerToStr(const TVerRec& Ver, bool Full);
// Dotted text to a version: Major, Minor and Release are taken before the
// first three full stops, the rest is Build; a part that is no number is 0,
// so "1.2" gives 1.0.0.2 and "5" gives 0.0.0.5.
TVerRec StrToVer(const QString& S);
// True when version text A is greater than B, part by part, major first.
bool VerGreater(const QString& A, const QString& B);
