/*
 * Stands in for the office environment while an object of the class lives: the constructor
 * registers it and the destructor clears the registration. Whether a program is installed or can
 * be created is read from per-kind flags that a test sets. Each attached document gets a trace,
 * kept under a mutex in order of attachment.
 */
#include "RecordingOffice.h"

namespace velmor {

TRecordingOfficeEnvironment::TRecordingOfficeEnvironment()
{
    SetOfficeEnvironment(this);
}

TRecordingOfficeEnvironment::~TRecordingOfficeEnvironment()
{
    SetOfficeEnvironment(nullptr);
}

bool TRecordingOfficeEnvironment::IsInstalled(int kind)
{
    return kind >= 0 && kind <= 3 && Installed[kind];
}

bool TRecordingOfficeEnvironment::CanCreate(int kind)
{
    return kind >= 0 && kind <= 3 && Creatable[kind];
}

std::shared_ptr<TOfficeDocumentTrace> TRecordingOfficeEnvironment::Attach(int kind)
{
    auto trace = std::make_shared<TOfficeDocumentTrace>();
    trace->Kind = kind;
    QMutexLocker lock(&m_mutex);
    m_documents << trace;
    return trace;
}

std::shared_ptr<office::Workbook>
TRecordingOfficeEnvironment::ReadTemplate(const QString& fileName, const TCustomOfficeDocument&)
{
    return ReadWorkbook(fileName);
}

void TRecordingOfficeEnvironment::ShowDocument(TCustomOfficeDocument& document)
{
    // Passes the call to the real environment only when WriteShown is set.
    if (WriteShown)
        TOfficeEnvironment::ShowDocument(document);
}

void TRecordingOfficeEnvironment::PrintDocument(TCustomOfficeDocument&) {}

QList<std::shared_ptr<TOfficeDocumentTrace>> TRecordingOfficeEnvironment::Documents() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy of the list, but the traces in it are shared.
    return m_documents;
}

std::shared_ptr<TOfficeDocumentTrace> TRecordingOfficeEnvironment::LastDocument() const
{
    QMutexLocker lock(&m_mutex);
    return m_documents.isEmpty() ? nullptr : m_documents.last();
}

} // namespace velmor
