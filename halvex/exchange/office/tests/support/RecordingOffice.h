#pragma once

// The office environment of tests: profiles available or not, a fixed date,
// and the trace of every document made while it is in force, kept after the
// document is freed. Callers' tests check the workbooks and the call logs.

#include "halvex/exchange/office/OfficeEnvironment.h"

#include <QMutex>

namespace velmor {

// Installs itself for its lifetime. Documents may be made in any thread.
class TRecordingOfficeEnvironment : public TOfficeEnvironment
{
public:
    TRecordingOfficeEnvironment();
    ~TRecordingOfficeEnvironment() override;

    // kind -> installed; all four by default.
    bool Installed[4] = {true, true, true, true};
    // kind -> the constructor connects; all four by default.
    bool Creatable[4] = {true, true, true, true};
    QDate Date = QDate(2010, 9, 1);
    // A shown document is written and handed to the shell as the program
    // does for the user (a shell double then records the file); by default
    // showing does nothing.
    bool WriteShown = false;

    bool IsInstalled(int kind) override;
    bool CanCreate(int kind) override;
    QDate Today() override { return Date; }
    std::shared_ptr<TOfficeDocumentTrace> Attach(int kind) override;
    // A template is read as it is: the office program is never run here.
    std::shared_ptr<office::Workbook> ReadTemplate(const QString& fileName,
                                                   const TCustomOfficeDocument& document) override;
    void ShowDocument(TCustomOfficeDocument& document) override;
    void PrintDocument(TCustomOfficeDocument& document) override;

    // The documents' traces in the order they were made.
    QList<std::shared_ptr<TOfficeDocumentTrace>> Documents() const;
    std::shared_ptr<TOfficeDocumentTrace> LastDocument() const;

private:
    mutable QMutex m_mutex;
    QList<std::shared_ptr<TOfficeDocumentTrace>> m_documents;
};

} // namespace velmor
