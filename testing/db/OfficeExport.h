#pragma once

// Where the testing programs' tables and documents go when the user asks for
// them in the office programs. The default writes OpenDocument files and
// opens them with the desktop's program; a program may install another
// exporter (the office document layer does) through the factory.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTextDocument;

// A table with the lines to write above it. Row 0 holds the column captions.
struct TOfficeTable
{
    QStringList TitleLines;
    QList<QStringList> Rows;
    bool VerticalHeaders = false; // captions of the columns after the first written upwards
};

class TOfficeExport
{
public:
    virtual ~TOfficeExport();
    // Each shows a new document of the office program; false when the
    // document could not be made (the caller says so). A document that
    // nothing opens is the user's all the same: the user is told its file.
    // A file is named after what it holds: a table after its first title
    // line, a document after the name given.
    virtual bool ShowSpreadsheet(const TOfficeTable& Table) = 0;
    virtual bool ShowTextTable(const TOfficeTable& Table) = 0;
    virtual bool ShowDocument(const QTextDocument& Document, const QString& Name) = 0;
};

using TOfficeExportFactory = std::function<std::unique_ptr<TOfficeExport>()>;
// The file name a title gives (without its suffix): what a file name
// cannot hold becomes a space, no leading dot; the fallback for a title
// left empty.
QString ExportFileStem(const QString& Title, const QString& Fallback);

// An empty factory restores the default.
void SetOfficeExportFactory(TOfficeExportFactory Factory);
std::unique_ptr<TOfficeExport> CreateOfficeExport();

// The default: an .ods or .odt file in the user's documents folder, opened
// with the desktop's program (os::openSavedDocument). The file stays there:
// it is the user's copy, also when no program opens it.
class TOpenDocumentExport : public TOfficeExport
{
public:
    bool ShowSpreadsheet(const TOfficeTable& Table) override;
    bool ShowTextTable(const TOfficeTable& Table) override;
    bool ShowDocument(const QTextDocument& Document, const QString& Name) override;

    // The files themselves; false when they cannot be written.
    static bool WriteSpreadsheet(const TOfficeTable& Table, const QString& FileName);
    static bool WriteTextTable(const TOfficeTable& Table, const QString& FileName);
    static bool WriteDocument(const QTextDocument& Document, const QString& FileName);

private:
    bool saveAndShow(const QString& FileName, const std::function<bool(const QString&)>& Write);
};
