// The text document profiles. They connect like the spreadsheets; their
// document operations wait for the text model.

#include "OfficeUtilsUnit.h"

#include "Exceptions.h"

namespace velmor {

namespace {

[[noreturn]] void noTextDocuments()
{
    throw os::Exception(QStringLiteral("Текстовые документы пока не поддерживаются."));
}

} // namespace

TMSWord::TMSWord(const TOfficeSettings& settings) : TCustomOfficeDocument(okMSWord, settings)
{
    if (!Environment().CanCreate(okMSWord))
        throw os::Exception(QStringLiteral("Word не найден"));
}

TMSWord::~TMSWord() = default;

bool TMSWord::IsInstalled()
{
    return OfficeEnvironment().IsInstalled(okMSWord);
}

void TMSWord::Open(const QString&)
{
    noTextDocuments();
}
void TMSWord::NewFromTemplate(const QString&)
{
    noTextDocuments();
}
void TMSWord::Close() {}
void TMSWord::CopyMarkedRange(const QString&, bool)
{
    noTextDocuments();
}
void TMSWord::Show() {}
void TMSWord::Save()
{
    noTextDocuments();
}
void TMSWord::SaveAs(const QString&)
{
    noTextDocuments();
}
bool TMSWord::PutAtMarker(const QString&, const QVariant&, bool, const TOfficeProgressEvent&,
                          quint8)
{
    noTextDocuments();
}

TOOWord::TOOWord(const TOfficeSettings& settings) : TCustomOfficeDocument(okOOWriter, settings)
{
    if (!Environment().CanCreate(okOOWriter))
        throw os::Exception(QStringLiteral("Excel не найден"));
}

TOOWord::~TOOWord() = default;

bool TOOWord::IsInstalled()
{
    return OfficeEnvironment().IsInstalled(okOOWriter);
}

void TOOWord::Open(const QString&)
{
    noTextDocuments();
}
void TOOWord::NewFromTemplate(const QString&)
{
    noTextDocuments();
}
void TOOWord::Close() {}
void TOOWord::CopyMarkedRange(const QString&, bool)
{
    noTextDocuments();
}
void TOOWord::Show() {}
void TOOWord::Save()
{
    noTextDocuments();
}
void TOOWord::SaveAs(const QString&)
{
    noTextDocuments();
}
bool TOOWord::PutAtMarker(const QString&, const QVariant&, bool, const TOfficeProgressEvent&,
                          quint8)
{
    noTextDocuments();
}

} // namespace velmor
