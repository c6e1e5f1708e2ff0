#pragma once

// What the office documents ask of the machine they run on: which profiles
// can be made, today's date, and the file, show and print steps that the
// file layer gives. Production has one environment; tests put their own in
// its place (the tests' recording environment keeps what the documents did).

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace office {
class Workbook;
class TextDocument;
enum class TextFormat;
}

namespace velmor {

class TCustomOfficeDocument;

// One logged call of a document: the operation and its arguments.
struct TOfficeCall
{
    QString Operation;
    QVariantList Args;
};

// What a recording environment keeps of one document, also after the
// document is freed.
struct TOfficeDocumentTrace
{
    int Kind = -1;
    std::shared_ptr<office::Workbook> Workbook; // the last one attached
    std::shared_ptr<office::TextDocument> TextDocument; // the last one attached
    std::vector<TOfficeCall> Calls;
    bool Freed = false;

    // "Operation(arg, arg)" per call, for readable comparisons.
    QStringList CallTexts() const;
};

class IOfficeEnvironment
{
public:
    virtual ~IOfficeEnvironment();

    // Whether the profile of the kind can be made (the class's IsInstalled).
    virtual bool IsInstalled(int kind) = 0;
    // Whether a document object of the kind may connect; false makes its
    // constructor fail ("Excel не найден", "Word не найден").
    virtual bool CanCreate(int kind) = 0;
    // The year a date without one takes.
    virtual QDate Today() = 0;
    // A trace for a new document; none: nothing is recorded.
    virtual std::shared_ptr<TOfficeDocumentTrace> Attach(int kind) = 0;

    // The file steps.
    virtual std::shared_ptr<office::Workbook> ReadWorkbook(const QString& fileName) = 0;
    virtual void WriteWorkbook(const office::Workbook& workbook, const QString& fileName) = 0;
    // A new document's workbook made from a template: a binary one (.xlt) is
    // converted by the office program into the document's profile's format
    // first.
    virtual std::shared_ptr<office::Workbook> ReadTemplate(const QString& fileName,
                                                           const TCustomOfficeDocument& document) = 0;
    // A text document read from a file: one in the document's own format
    // as it is, any other (a binary .doc or .dot, the other profile's
    // package) converted into that format by the office program first.
    virtual std::shared_ptr<office::TextDocument>
    ReadTextDocument(const QString& fileName, const TCustomOfficeDocument& document,
                     bool asTemplate) = 0;
    // A text document written in the format given; in the other one than
    // its own through the office program.
    virtual void WriteTextDocument(const office::TextDocument& text, const QString& fileName,
                                   office::TextFormat format,
                                   const TCustomOfficeDocument& document) = 0;
    // The document becomes the user's: shown by the desktop's program.
    virtual void ShowDocument(TCustomOfficeDocument& document) = 0;
    virtual void PrintDocument(TCustomOfficeDocument& document) = 0;
};

// The environment in force: the production one unless a test set another.
IOfficeEnvironment& OfficeEnvironment();
// nullptr puts the production environment back.
void SetOfficeEnvironment(IOfficeEnvironment* environment);

// Production: both profiles are our own, so always available; binary
// templates and printing go through the office program.
class TOfficeEnvironment : public IOfficeEnvironment
{
public:
    bool IsInstalled(int kind) override;
    bool CanCreate(int kind) override;
    QDate Today() override;
    std::shared_ptr<TOfficeDocumentTrace> Attach(int kind) override;
    std::shared_ptr<office::Workbook> ReadWorkbook(const QString& fileName) override;
    void WriteWorkbook(const office::Workbook& workbook, const QString& fileName) override;
    std::shared_ptr<office::Workbook> ReadTemplate(const QString& fileName,
                                                   const TCustomOfficeDocument& document) override;
    std::shared_ptr<office::TextDocument> ReadTextDocument(const QString& fileName,
                                                           const TCustomOfficeDocument& document,
                                                           bool asTemplate) override;
    void WriteTextDocument(const office::TextDocument& text, const QString& fileName,
                           office::TextFormat format,
                           const TCustomOfficeDocument& document) override;
    void ShowDocument(TCustomOfficeDocument& document) override;
    void PrintDocument(TCustomOfficeDocument& document) override;
};

} // namespace velmor
