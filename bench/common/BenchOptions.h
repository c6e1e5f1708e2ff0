#pragma once

// The command line of the benchmarks that run Qt windows: the offscreen
// platform unless another is named, and whole-number options "--name N".

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>

// Before the QApplication is made.
inline void preferOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The number after "--name" (at least 1); value stays as it is without one.
inline void readIntOption(const QStringList& args, const char* name, int& value)
{
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    if (at >= 0 && at + 1 < args.size())
        value = std::max(1, args.at(at + 1).toInt());
}
