/*
 * Installs itself as the process's shell on construction, then turns each request into a list
 * entry and one preset answer.
 */
#include "RecordingShell.h"

namespace testsupport {

RecordingShell::RecordingShell()
{
    os::setShell(this);
}

RecordingShell::~RecordingShell()
{
    // Sets null rather than the shell set before, so a nested double does not give the outer one
    // back.
    os::setShell(nullptr);
}

bool RecordingShell::openDocument(const QString& path)
{
    m_calls.append({Kind::Document, path, {}, {}});
    return m_result;
}

bool RecordingShell::openUrl(const QString& url)
{
    m_calls.append({Kind::Url, url, {}, {}});
    return m_result;
}

bool RecordingShell::startProgram(const QString& program, const QStringList& arguments,
                                  const QString& workingDir)
{
    m_calls.append({Kind::Program, program, arguments, workingDir});
    return m_result;
}

bool RecordingShell::showHelp(const QString& helpFile, const QString& topic)
{
    m_calls.append({Kind::Help, helpFile, {topic}, {}});
    return m_result;
}

} // namespace testsupport
