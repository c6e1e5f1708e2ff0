/*
 * Fills a key-to-text table from "key=text" lines and keeps three process-wide callbacks for the
 * table, the skin and a fallback window. Each callback sits in a function-local static, so it
 * exists from its first use, even during another unit's static initialisation. Callers test a
 * callback for emptiness before invoking it, so the host may install none.
 */
#include "VelmorResources.h"

namespace velmor {

namespace {

std::function<const TResourceList*()>& resourceHook()
{
    static std::function<const TResourceList*()> hook;
    return hook;
}

std::function<void(QWidget*)>& skinHook()
{
    static std::function<void(QWidget*)> hook;
    return hook;
}

std::function<QWidget*()>& ownerHook()
{
    static std::function<QWidget*()> hook;
    return hook;
}

} // namespace

void TVelmorResourcesInterpreter::LoadLines(const QStringList& lines)
{
    m_list.clear();
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Only the first "=" separates: "A=b=c" gives the key "A" and the text "b=c".
        QString text = line.mid(eq + 1);
        if (text.endsWith(u'\r'))
            text.chop(1);
        // insert replaces, so of two lines with the same key the later one wins.
        m_list.insert(line.left(eq).trimmed().toUpper(), text);
    }
}

void TVelmorResourcesInterpreter::LoadText(const QString& text)
{
    LoadLines(text.split(u'\n'));
}

void GetResourceText(const TResourceList& list, const QString& key, QString& text)
{
    text.clear();
    const auto it = list.constFind(key.trimmed().toUpper());
    if (it == list.constEnd())
        throw EResourceNotFound(QStringLiteral("В списке ресурсов нет ресурса с именем ") + key);
    text = it.value();
}

QString GetResourceText(const QString& key)
{
    static const TResourceList empty;
    // A null list from the hook counts as an empty one, so the lookup then ends in
    // EResourceNotFound.
    const TResourceList* list = resourceHook() ? resourceHook()() : nullptr;
    QString text;
    GetResourceText(list ? *list : empty, key, text);
    return text;
}

void SetResourceListHook(std::function<const TResourceList*()> hook)
{
    resourceHook() = std::move(hook);
}

void SetSkinApplier(std::function<void(QWidget*)> applier)
{
    skinHook() = std::move(applier);
}

void ApplySkin(QWidget* window)
{
    if (skinHook() && window)
        skinHook()(window);
}

void SetMessageBoxOwnerHook(std::function<QWidget*()> hook)
{
    ownerHook() = std::move(hook);
}

QWidget* MessageBoxFallbackOwner()
{
    return ownerHook() ? ownerHook()() : nullptr;
}

} // namespace velmor
