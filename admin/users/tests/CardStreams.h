#pragma once

// Card streams written byte by byte from the binary component format, not by
// the card writer, for the reader's tests and the fuzzer's seeds.

#include "platform/os/Cp1251.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace cardstreams {

class Bytes
{
public:
    Bytes& raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_b.append(char(b));
        return *this;
    }
    // A short string: a length byte and Windows-1251 characters.
    Bytes& sstr(const QString& text)
    {
        const QByteArray t = os::toCp1251(text);
        m_b.append(char(t.size()));
        m_b.append(t);
        return *this;
    }
    Bytes& signature() { return m_b.append("TPF0"), *this; }
    // Class and name of a component.
    Bytes& component(const char* className, const char* name) { return sstr(className).sstr(name); }
    Bytes& prop(const char* name) { return sstr(name); }
    Bytes& int8(int v) { return raw({2, v & 0xFF}); }
    Bytes& int16(int v) { return raw({3, v & 0xFF, (v >> 8) & 0xFF}); }
    Bytes& int32(std::int32_t v)
    {
        const auto u = std::uint32_t(v);
        return raw({4, int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), int(u >> 24)});
    }
    Bytes& str(const QString& text) { return raw({6}).sstr(text); }
    Bytes& ident(const char* text) { return raw({7}).sstr(text); }
    Bytes& boolean(bool v) { return raw({v ? 9 : 8}); }
    // The end of the properties or of the children.
    Bytes& end() { return raw({0}); }
    const QByteArray& bytes() const { return m_b; }

private:
    QByteArray m_b;
};

// A manager with two fields and a table field with one sub-field, and one
// sheet with two controls: a TACtrl bound to "af1" (the name in other letter
// case) and a TALabel bound to a field that does not exist. The second field
// carries a property of a newer edition, the sheet and the label come
// with the component prefix (the label's with a child position), and integers come in all three widths.
inline QByteArray ManagerWithSheet()
{
    Bytes b;
    b.signature().component("TAddManObj", "Card").prop("Text").str("Ученики").prop("LastFldID").int8(3);
    b.prop("Fields").int8(3);
    b.component("TAField", "AF1").prop("FldType").int8(5).prop("FldName").str("CLASS").prop("DicLen").int16(-7)
        .prop("DefAccess").int8(1).end().end();
    b.component("TAField", "AF2").prop("Text").str("Стаж").prop("FldType").int32(1).prop("FldName").str("WORKSTAGE")
        .prop("Hint").raw({12, 3, 0, 0, 0, 'a', 'b', 'c'}).end().end();
    b.component("TATableField", "AF3").prop("FldName").str("SUBJ.DB").prop("SubFields").int8(1);
    b.component("TAField", "SF1").prop("FldName").str("SUBJ").prop("FldType").int8(0).end().end();
    b.end().end();
    b.prop("Sheets").int8(1);
    b.raw({0xF1}).component("TASheet", "S1").prop("Text").str("Главная").prop("Ctrls").int8(2);
    b.component("TACtrl", "C1").prop("CL").int8(10).prop("CT").int8(20).prop("CW").int16(300).prop("CH").int8(21)
        .prop("AFieldName").str("af1").prop("Acc").str("K").end().end();
    b.raw({0xF2}).int8(1).component("TALabel", "C2").prop("AFieldName").str("AF9").prop("Color").ident("clRed").end().end();
    b.end().end();
    b.end().end();
    return b.bytes();
}

// A manager of an older edition: fields only, no "Sheets" at all.
inline QByteArray ManagerWithoutSheets()
{
    Bytes b;
    b.signature().component("TAddManObj", "Old").prop("LastFldID").int8(1).prop("Fields").int8(1);
    b.component("TAField", "AF1").prop("FldName").str("NOTE").prop("FldType").int8(1).end().end();
    b.end().end();
    return b.bytes();
}

} // namespace cardstreams
