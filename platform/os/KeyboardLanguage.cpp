/*
 * Finds the language of the active keyboard layout and the state of Caps Lock. Callers go through
 * keyboardLanguage(), which gives the provider set by setKeyboardLanguage() or else the built-in
 * one. On X11 the built-in one asks XKB for the current group and the symbols name, and
 * xkbGroupLanguage() picks that group's layout out of the name and turns it into a language code.
 * Without an X11 display it falls back to the locale of Qt's input method.
 */
#include "KeyboardLanguage.h"

#include <QGuiApplication>
#include <QHash>
#include <QInputMethod>
#include <QLocale>
#include <QStringList>
#include <qguiapplication_platform.h>

#include <X11/XKBlib.h>

namespace os {

namespace {

// Layouts whose name is not their language's code.
const QHash<QString, QString>& layoutLanguages()
{
    // The keys are layout names, not languages, and the two can clash: layout "be" gives "fr",
    // while the language "be" comes from layout "by". A layout absent from the table is taken as
    // its own code, as with "ru" or "de".
    static const QHash<QString, QString> map = {
        {QStringLiteral("us"), QStringLiteral("en")}, {QStringLiteral("gb"), QStringLiteral("en")},
        {QStringLiteral("au"), QStringLiteral("en")}, {QStringLiteral("ca"), QStringLiteral("fr")},
        {QStringLiteral("ua"), QStringLiteral("uk")}, {QStringLiteral("by"), QStringLiteral("be")},
        {QStringLiteral("kz"), QStringLiteral("kk")}, {QStringLiteral("kg"), QStringLiteral("ky")},
        {QStringLiteral("tj"), QStringLiteral("tg")}, {QStringLiteral("am"), QStringLiteral("hy")},
        {QStringLiteral("ge"), QStringLiteral("ka")}, {QStringLiteral("ee"), QStringLiteral("et")},
        {QStringLiteral("cz"), QStringLiteral("cs")}, {QStringLiteral("dk"), QStringLiteral("da")},
        {QStringLiteral("se"), QStringLiteral("sv")}, {QStringLiteral("gr"), QStringLiteral("el")},
        {QStringLiteral("jp"), QStringLiteral("ja")}, {QStringLiteral("kr"), QStringLiteral("ko")},
        {QStringLiteral("cn"), QStringLiteral("zh")}, {QStringLiteral("il"), QStringLiteral("he")},
        {QStringLiteral("ir"), QStringLiteral("fa")}, {QStringLiteral("pk"), QStringLiteral("ur")},
        {QStringLiteral("in"), QStringLiteral("hi")}, {QStringLiteral("br"), QStringLiteral("pt")},
        {QStringLiteral("at"), QStringLiteral("de")}, {QStringLiteral("ch"), QStringLiteral("de")},
        {QStringLiteral("be"), QStringLiteral("fr")}, {QStringLiteral("latam"), QStringLiteral("es")},
        {QStringLiteral("rs"), QStringLiteral("sr")}, {QStringLiteral("si"), QStringLiteral("sl")},
        {QStringLiteral("vn"), QStringLiteral("vi")}, {QStringLiteral("uz"), QStringLiteral("uz")},
    };
    return map;
}

// The pieces of a symbols name that are no layout.
bool isLayout(const QString& Name)
{
    // These pieces must not use up a group number. One that got past this list would count as a
    // layout and shift the unnumbered layouts after it by one group.
    static const QStringList others = {QStringLiteral("pc"), QStringLiteral("inet"), QStringLiteral("group"),
                                       QStringLiteral("compose"), QStringLiteral("level3"), QStringLiteral("ctrl"),
                                       QStringLiteral("capslock"), QStringLiteral("altwin"), QStringLiteral("terminate"),
                                       QStringLiteral("keypad"), QStringLiteral("srvr_ctrl"), QStringLiteral("lv3"),
                                       QStringLiteral("eurosign"), QStringLiteral("shift"), QStringLiteral("lv5")};
    return !Name.isEmpty() && !others.contains(Name);
}

class SystemKeyboardLanguage : public KeyboardLanguage
{
public:
    QString language() override
    {
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
            if (Display* display = x11->display())
                return xkbLanguage(display);
        }
        // Only the part before the underscore is kept, so "ru_RU" gives "ru".
        if (qGuiApp)
            return QGuiApplication::inputMethod()->locale().name().section(u'_', 0, 0);
        return {};
    }

    bool capsLock() override
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display* display = x11 ? x11->display() : nullptr;
        XkbStateRec state;
        // The order of the tests matters: state is filled in only once XkbGetState has succeeded
        // with a real display.
        return display && XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
    }

private:
    static QString xkbLanguage(Display* display)
    {
        XkbStateRec state;
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
            return {};
        XkbDescPtr desc = XkbAllocKeyboard();
        if (!desc)
            return {};
        QString language;
        if (XkbGetNames(display, XkbSymbolsNameMask, desc) == Success && desc->names && desc->names->symbols) {
            // The atom's name is allocated by Xlib for the caller, so it is freed here, after its
            // text has been copied into a QString.
            if (char* name = XGetAtomName(display, desc->names->symbols)) {
                language = xkbGroupLanguage(QString::fromLatin1(name), state.group);
                XFree(name);
            }
        }
        // True frees the whole description, including the names that XkbGetNames attached to it,
        // so nothing in desc may be used after this.
        XkbFreeKeyboard(desc, 0, True);
        return language;
    }
};

SystemKeyboardLanguage g_system;
KeyboardLanguage* g_provider = nullptr;

} // namespace

KeyboardLanguage::~KeyboardLanguage() = default;

KeyboardLanguage& keyboardLanguage()
{
    return g_provider ? *g_provider : g_system;
}

// Only the pointer is kept, so the provider has to live until another one or nullptr is set.
void setKeyboardLanguage(KeyboardLanguage* provider)
{
    g_provider = provider;
}

QString xkbGroupLanguage(const QString& Symbols, int Group)
{
    // Layouts without ":N" take the groups in their order; ":N" names the
    // group (from 1) of the layout it follows.
    int next = 0;
    // For "pc+us+ru:2+inet(evdev)", "pc" is skipped, "us" takes group 0 and "ru:2" names group 1,
    // so Group 0 gives "en" and Group 1 gives "ru".
    for (const QString& piece : Symbols.split(u'+')) {
        QString name = piece;
        int group = -1;
        const int colon = name.indexOf(u':');
        if (colon >= 0) {
            // Text after the colon that is no number converts to 0 and so to group -1, which
            // leaves the layout to be numbered by its place.
            group = name.mid(colon + 1).toInt() - 1;
            name.truncate(colon);
        }
        // Drops the variant, so that "us(dvorak)" is looked up as "us".
        const int paren = name.indexOf(u'(');
        if (paren >= 0)
            name.truncate(paren);
        if (!isLayout(name))
            continue;
        // Only layouts without a number advance the counter; a numbered one leaves it as it is.
        if (group < 0)
            group = next++;
        if (group == Group)
            return layoutLanguages().value(name, name);
    }
    return {};
}

} // namespace os
