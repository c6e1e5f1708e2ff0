#pragma once

// The spreadsheets an export shows the user, read back from the files the
// program writes for opening: the recording office double writes what it is
// asked to show into a folder of the test's own, and the shell double keeps
// the file it was asked to open.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "platform/office/SpreadsheetFiles.h"
#include "platform/office/Workbook.h"
#include "testsupport/RecordingShell.h"

#include <QTemporaryDir>

#include <memory>

namespace exchangetest {

class ShownSpreadsheets
{
public:
    explicit ShownSpreadsheets(velmor::TVelmorDMConnector& connector)
        : m_connector(connector), m_dataFolder(connector.DataFolder)
    {
        office.WriteShown = true;
        m_connector.DataFolder = m_folder.path();
    }
    ~ShownSpreadsheets() { m_connector.DataFolder = m_dataFolder; }
    ShownSpreadsheets(const ShownSpreadsheets&) = delete;
    ShownSpreadsheets& operator=(const ShownSpreadsheets&) = delete;

    int ShownCount() const { return int(m_shell.calls().size()); }
    // The path of the last file opened for the user; empty when none was.
    QString LastFile() const { return m_shell.calls().isEmpty() ? QString() : m_shell.calls().last().target; }
    // The last file opened for the user, read back; none when nothing was.
    std::unique_ptr<office::Workbook> Last() const
    {
        if (m_shell.calls().isEmpty())
            return nullptr;
        const QString file = LastFile();
        office::FileFormat format;
        if (!office::formatOfFileName(file, &format))
            return nullptr;
        return office::readWorkbook(file, format);
    }

    velmor::TRecordingOfficeEnvironment office;

private:
    velmor::TVelmorDMConnector& m_connector;
    QString m_dataFolder;
    QTemporaryDir m_folder;
    testsupport::RecordingShell m_shell;
};

} // namespace exchangetest
