#include "OfficeEnvironment.h"

#include "Exceptions.h"
#include "Workbook.h"

#include <atomic>

namespace velmor {

namespace {

std::atomic<IOfficeEnvironment*> g_environment{nullptr};

QString argText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return u'"' + v.toString() + u'"';
    if (v.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& e : v.toList())
            parts << argText(e);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    if (!v.isValid())
        return QStringLiteral("null");
    return v.toString();
}

} // namespace

QStringList TOfficeDocumentTrace::CallTexts() const
{
    QStringList out;
    for (const TOfficeCall& call : Calls) {
        QStringList args;
        for (const QVariant& a : call.Args)
            args << argText(a);
        out << call.Operation + u'(' + args.join(QStringLiteral(", ")) + u')';
    }
    return out;
}

IOfficeEnvironment::~IOfficeEnvironment() = default;

IOfficeEnvironment& OfficeEnvironment()
{
    static TOfficeEnvironment production;
    IOfficeEnvironment* env = g_environment.load();
    return env ? *env : production;
}

void SetOfficeEnvironment(IOfficeEnvironment* environment)
{
    g_environment.store(environment);
}

bool TOfficeEnvironment::IsInstalled(int kind)
{
    return kind >= 0 && kind <= 3;
}

bool TOfficeEnvironment::CanCreate(int kind)
{
    return IsInstalled(kind);
}

QDate TOfficeEnvironment::Today()
{
    return QDate::currentDate();
}

std::shared_ptr<TOfficeDocumentTrace> TOfficeEnvironment::Attach(int)
{
    return nullptr;
}

std::shared_ptr<office::Workbook> TOfficeEnvironment::ReadWorkbook(const QString& fileName)
{
    throw os::Exception(QStringLiteral("Чтение файлов электронных таблиц не поддерживается: ") +
                        fileName);
}

void TOfficeEnvironment::WriteWorkbook(const office::Workbook&, const QString& fileName)
{
    throw os::Exception(QStringLiteral("Запись файлов электронных таблиц не поддерживается: ") +
                        fileName);
}

void TOfficeEnvironment::ShowDocument(TCustomOfficeDocument&) {}

void TOfficeEnvironment::PrintDocument(TCustomOfficeDocument&)
{
    throw os::Exception(QStringLiteral("Печать документов не поддерживается."));
}

} // namespace velmor
