#pragma once

// What the text engine's two files share: the namespaces, the parse
// options, small XML helpers, the pieces of the flat text and the engine's
// inner state. Only TextDocument.cpp and TextPackage.cpp include it.

#include "TextDocument.h"

#include <QString>

#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace office {

namespace textdetail {

inline const char* const kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline const char* const kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline const char* const kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline const char* const kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline const char* const kStyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
inline const char* const kFoNs = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
inline const char* const kDrawNs = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
inline const char* const kManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

inline const char* const kDocxMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline const char* const kOdtMime = "application/vnd.oasis.opendocument.text";

// No doctype is parsed, so no entity of the file's own is ever expanded;
// every whitespace text is kept (in .odt it may be all a span holds).
inline constexpr unsigned kParseOptions =
    (pugi::parse_default & ~pugi::parse_doctype) | pugi::parse_ws_pcdata;

// The prefix (with its colon) under which the root declares the namespace;
// the usual one when it does not.
inline std::string prefixOf(const pugi::xml_node& root, const char* ns, const char* usual)
{
    for (const pugi::xml_attribute& a : root.attributes()) {
        if (std::strcmp(a.value(), ns) != 0)
            continue;
        const std::string_view name = a.name();
        if (name == "xmlns")
            return std::string();
        if (name.substr(0, 6) == "xmlns:")
            return std::string(name.substr(6)) + ':';
    }
    return std::string(usual) + ':';
}

inline std::string_view localName(const pugi::xml_node& node)
{
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

inline bool named(const pugi::xml_node& node, const std::string& name)
{
    return node.type() == pugi::node_element && name == node.name();
}

inline bool isText(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// A walk over the subtree below root in document order without recursion
// (files may nest deeply): enter(node) says whether to go into the node's
// children; leave(node) follows its subtree.
template <typename Enter, typename Leave>
void walk(const pugi::xml_node& root, Enter enter, Leave leave)
{
    pugi::xml_node n = root.first_child();
    while (n) {
        if (enter(n) && n.first_child()) {
            n = n.first_child();
            continue;
        }
        for (;;) {
            leave(n);
            if (pugi::xml_node next = n.next_sibling()) {
                n = next;
                break;
            }
            n = n.parent();
            if (!n || n == root) {
                n = pugi::xml_node();
                break;
            }
        }
    }
}

inline qint64 countNodes(const pugi::xml_node& root)
{
    qint64 count = 0;
    walk(
        root,
        [&](const pugi::xml_node&) {
            ++count;
            return true;
        },
        [](const pugi::xml_node&) {});
    return count;
}

inline QString nodeText(const pugi::xml_node& node)
{
    return QString::fromUtf8(isText(node) ? node.value() : node.child_value());
}

// Line breaks of any kind become '\n'.
inline QString normalisedBreaks(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar& c : out)
        if (c == u'\r' || c == u'\v' || c == kLineBreak || c == kParagraphEnd)
            c = u'\n';
    return out;
}

enum class SegKind
{
    Text,
    Spaces,
    Tab,
    Break,
    ParaEnd
};

// One piece of the flat text: a text node, an element that stands for
// characters, or a paragraph's end.
struct Seg
{
    SegKind kind;
    pugi::xml_node node;
    pugi::xml_node para;
    int start;
    int length;
};

} // namespace textdetail

struct TextDocument::Impl
{
    using Seg = textdetail::Seg;
    using SegKind = textdetail::SegKind;
    static bool named(const pugi::xml_node& n, const std::string& name)
    {
        return textdetail::named(n, name);
    }
    struct Part
    {
        QString name;
        QByteArray bytes;
    };

    bool docx = true;
    std::vector<Part> parts;
    QString bodyPart;
    pugi::xml_document doc;
    pugi::xml_node body; // w:body or office:text

    // Element names under the file's own prefixes.
    std::string p, h, r, t, tab, br, cr, pPr, rPr, tc, tr, tbl, tcPr, vMerge;
    std::string span, s, lineBreak, cell, covered, row, table, headerRows, rows, rowGroup;
    std::string automaticStyles, officeBody, styleStyle, textProperties, styleName, foBackground;
    std::string textC, drawPrefix;
    std::vector<std::string> skipped;
    std::vector<std::string> betweenParagraphs;

    // The flat text, made again after every change.
    mutable bool indexed = false;
    mutable std::vector<Seg> segs;
    mutable QString flat;

    void setNames();
    bool isPara(const pugi::xml_node& n) const { return named(n, p) || (!docx && named(n, h)); }
    bool isCell(const pugi::xml_node& n) const
    {
        return named(n, tc) || (!docx && (named(n, cell) || named(n, covered)));
    }
    bool isRealCell(const pugi::xml_node& n) const { return named(n, docx ? tc : cell); }
    bool isRow(const pugi::xml_node& n) const { return named(n, docx ? tr : row); }
    bool isTable(const pugi::xml_node& n) const { return named(n, docx ? tbl : table); }
    bool isSkipped(const pugi::xml_node& n) const;

    void normaliseSpaces();
    void ensureIndex() const;
    void invalidate() { indexed = false; }
    int segIndexAt(int pos) const;
    const Seg& segAt(int pos) const { return segs[size_t(segIndexAt(pos))]; }
    static bool isLeaf(const Seg& seg) { return seg.kind != SegKind::ParaEnd; }
    void checkRange(const Range& range) const;
    int clampPos(int pos) const;

    // Edits.
    struct Spot
    {
        pugi::xml_node parent;
        pugi::xml_node before; // none: at the end
    };
    pugi::xml_node splitLeaf(const Seg& seg, int offset);
    Spot spotBefore(int pos);
    Spot spotAfter(int pos);
    Spot paragraphSpot(pugi::xml_node para);
    Spot insertionSpot(const Range& range);
    pugi::xml_node insertNode(const Spot& spot, pugi::xml_node_type type, const std::string& name);
    int insertText(const Spot& spot, const QString& text);
    void setLeafText(pugi::xml_node node, const QString& text);
    void setSpaces(const pugi::xml_node& node, int count);
    void removeLeaf(const pugi::xml_node& node);
    void deleteRange(int from, int to);
    void mergeWithNext(const pugi::xml_node& para);
    void splitRunAt(int pos);
    void splitLeafAt(int pos);
    void setRunProperty(const pugi::xml_node& run, const char* local,
                        const std::vector<std::pair<const char*, QString>>& attributes,
                        const char* const* after, size_t afterCount);
    void markRange(Range range, bool highlightColour, QRgb color);
    std::string backgroundStyle(QRgb color);

    // Tables.
    pugi::xml_node cellOf(pugi::xml_node node) const;
    pugi::xml_node ancestor(pugi::xml_node node, bool (Impl::*test)(const pugi::xml_node&) const) const;
    std::vector<pugi::xml_node> rowsOf(const pugi::xml_node& tableNode) const;
    pugi::xml_node insertRowCopy(const pugi::xml_node& source, const pugi::xml_node& after);
    void emptyCell(pugi::xml_node cellNode);
    Range cellContent(const pugi::xml_node& cellNode);
    void dropIdentities(pugi::xml_node root) const;

    // Package.
    void loadBody(const QString& fileName, const TextReadLimits& limits, bool* isTemplate);
    void fixTemplateParts(const QString& fileName);
    QByteArray partBytes(const Part& part) const;
};

} // namespace office
