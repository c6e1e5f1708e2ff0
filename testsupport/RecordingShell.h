#pragma once

#include "platform/os/Shell.h"

namespace testsupport {

// A shell double for tests: while it lives it replaces os::shell(), records
// every request and starts nothing. Each request answers `result()`.
class RecordingShell : public os::Shell
{
public:
    enum class Kind { Document, Url, Program, Help };

    struct Call
    {
        Kind kind;
        QString target;      // path, URL, program or help file
        QStringList arguments; // Program: the arguments; Help: the topic (one entry)
        QString workingDir;
    };

    RecordingShell();
    ~RecordingShell() override;

    const QList<Call>& calls() const { return m_calls; }
    void setResult(bool result) { m_result = result; }

    using os::Shell::openDocument;
    using os::Shell::openUrl;
    bool openDocument(const QString& path) override;
    bool openUrl(const QString& url) override;
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QString& workingDir = {}) override;
    bool showHelp(const QString& helpFile, const QString& topic) override;

private:
    QList<Call> m_calls;
    bool m_result = true;
};

} // namespace testsupport
