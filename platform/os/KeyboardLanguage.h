#pragma once

// The language of the keyboard layout in use, for the restricted mode's
// indicator. On X11 it is the layout of the current XKB group; elsewhere the
// language of the input locale. Whether Caps Lock is on, for the windows
// that ask for a password: on X11 the XKB locked modifiers; unknown (off)
// elsewhere. Tests put a provider of their own.

#include <QString>

namespace os {

class KeyboardLanguage
{
public:
    virtual ~KeyboardLanguage();
    // A language code such as "en" or "ru"; empty when unknown.
    virtual QString language() = 0;
    virtual bool capsLock() { return false; }
};

KeyboardLanguage& keyboardLanguage();
// The caller keeps ownership; nullptr puts the system's provider back.
void setKeyboardLanguage(KeyboardLanguage* provider);

// The language of the layout of XKB group Group (from 0) in a symbols name
// such as "pc+us+ru:2+inet(evdev)+group(alt_shift_toggle)"; empty when the
// group has no layout.
QString xkbGroupLanguage(const QString& Symbols, int Group);

} // namespace os
