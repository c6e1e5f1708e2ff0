// The text engine's edits over the flat text of a package's body.
#include "TextDocumentImpl.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace office {

using namespace textdetail;

namespace {

// The children of a run's properties that come after the highlight and
// after the shading, in the schema's order (Word refuses another order).
const char* const kAfterHighlight[] = {"u",  "effect", "bdr",  "shd",  "fitText",
                                       "vertAlign", "rtl", "cs", "em", "lang",
                                       "eastAsianLayout", "specVanish", "oMath", "rPrChange"};
// The same order from just past shd. A new shd goes after a u or bdr already there and before a
// lang, while a new highlight has to go before all of these.
const char* const kAfterShading[] = {"fitText", "vertAlign", "rtl", "cs", "em", "lang",
                                     "eastAsianLayout", "specVanish", "oMath", "rPrChange"};

} // namespace

// The copied elements stand in an XML document of their own, so they stay valid whatever later
// happens to the text they were taken from.
struct TextDocument::Blocks::Data
{
    // Top-level nodes are the copied blocks, in text order, with bookmarks and paragraph
    // identities already removed.
    pugi::xml_document doc;
    // Name of the element the blocks were children of; pasteBlocks puts them only under a parent
    // of the same name, which keeps rows in tables and paragraphs where paragraphs may stand.
    std::string container;
};

// Defaulted here and not in the class, because destroying or moving the pointer to Data needs Data
// to be complete.
TextDocument::Blocks::Blocks() = default;
TextDocument::Blocks::~Blocks() = default;
TextDocument::Blocks::Blocks(Blocks&&) noexcept = default;
TextDocument::Blocks& TextDocument::Blocks::operator=(Blocks&&) noexcept = default;

// A default-made or moved-from object has no Data at all, hence the null test first.
bool TextDocument::Blocks::isEmpty() const
{
    return !d || !d->doc.first_child();
}

// Elements whose content is no part of the flat text. The index walk does not go into them, so no
// position ever points there.
bool TextDocument::Impl::isSkipped(const pugi::xml_node& n) const
{
    if (n.type() != pugi::node_element)
        return false;
    for (const std::string& name : skipped)
        if (name == n.name())
            return true;
    // In .docx a Fallback repeats, for older readers, what the Choice beside it holds; indexing
    // both would show the same text twice.
    if (docx)
        return localName(n) == "Fallback";
    // In .odt every element under the drawing prefix is left out; an empty prefix must not count,
    // since it would match each name.
    return !drawPrefix.empty() && std::string_view(n.name()).substr(0, drawPrefix.size()) == drawPrefix;
}

// Rebuilds the flat text and the segments that map it back to XML nodes. Segments lie end to end
// in text order and cover the flat text without gaps, which segIndexAt relies on. Edits to the
// tree call invalidate(), and the next query walks the body again.
void TextDocument::Impl::ensureIndex() const
{
    if (indexed)
        return;
    segs.clear();
    flat.clear();
    // A stack, because a paragraph can hold others (in a text box, say); text belongs to the
    // innermost one open, and the outer one goes on after it closes.
    std::vector<pugi::xml_node> paras;
    auto add = [&](SegKind kind, const pugi::xml_node& node, int length, const QString& text) {
        // Empty text nodes get no segment, so each segment is at least one character long and
        // starts are strictly rising.
        if (length <= 0)
            return;
        segs.push_back(Seg{kind, node, paras.back(), int(flat.size()), length});
        flat += text;
    };
    walk(
        body,
        [&](const pugi::xml_node& n) {
            if (isSkipped(n))
                return false;
            if (isPara(n)) {
                paras.push_back(n);
                return true;
            }
            // Text outside a paragraph is not indexed, but the walk goes on down to find the
            // paragraphs.
            if (paras.empty())
                return true;
            if (docx) {
                // Only direct children of a run count: the same tab element also names a tab stop
                // in a paragraph's properties, which is not a character.
                if (n.type() != pugi::node_element || !named(n.parent(), r))
                    return true;
                if (named(n, t)) {
                    const QString text = nodeText(n);
                    add(SegKind::Text, n, int(text.size()), text);
                    return false;
                }
                if (named(n, tab))
                    add(SegKind::Tab, n, 1, QStringLiteral("\t"));
                else if (named(n, br) || named(n, cr))
                    add(SegKind::Break, n, 1, QString(kLineBreak));
                return true;
            }
            if (isText(n)) {
                const QString text = nodeText(n);
                add(SegKind::Text, n, int(text.size()), text);
            } else if (named(n, s)) {
                // A count beyond reason is a damaged file; it shows no more.
                const int count = std::clamp(n.attribute(textC.c_str()).as_int(1), 1, 1000);
                add(SegKind::Spaces, n, count, QString(count, u' '));
                return false;
            } else if (named(n, tab)) {
                add(SegKind::Tab, n, 1, QStringLiteral("\t"));
            } else if (named(n, lineBreak)) {
                add(SegKind::Break, n, 1, QString(kLineBreak));
            }
            return true;
        },
        [&](const pugi::xml_node& n) {
            if (isPara(n) && !paras.empty()) {
                // Even an empty paragraph gives this one character, so an empty flat text means
                // that the body has no paragraph at all.
                add(SegKind::ParaEnd, n, 1, QString(kParagraphEnd));
                paras.pop_back();
            }
        });
    indexed = true;
}

// Finds the last segment that starts at or before the position. With "abc" at 0 and the paragraph
// end at 3, position 1 gives segment 0 and position 3 gives segment 1. The end of the text is not
// a position of a character and throws.
int TextDocument::Impl::segIndexAt(int pos) const
{
    ensureIndex();
    if (pos < 0 || pos >= int(flat.size()))
        throw os::Exception(QStringLiteral("Позиция %1 вне текста документа.").arg(pos));
    const auto it = std::upper_bound(segs.begin(), segs.end(), pos,
                                     [](int p, const Seg& seg) { return p < seg.start; });
    return int(it - segs.begin()) - 1;
}

// The end is exclusive and may equal the text's length, so an empty range at the very end passes
// here though segIndexAt would refuse that position.
void TextDocument::Impl::checkRange(const Range& range) const
{
    ensureIndex();
    if (range.start < 0 || range.end < range.start || range.end > int(flat.size()))
        throw os::Exception(QStringLiteral("Неверный диапазон текста: %1–%2.")
                                .arg(range.start)
                                .arg(range.end));
}

// Turns a caret position, which may stand past the last character, into one that segAt accepts.
int TextDocument::Impl::clampPos(int pos) const
{
    ensureIndex();
    if (flat.isEmpty())
        throw os::Exception(QStringLiteral("В документе нет ни одного абзаца."));
    return std::clamp(pos, 0, int(flat.size()) - 1);
}

// Cuts a leaf in two and gives back the right half; the left half stays in the old node. The flat
// text is unchanged, so positions stay good, but the index is stale afterwards: callers pass a
// copy of the segment, not a reference into the index. The offset must lie strictly inside the
// leaf.
pugi::xml_node TextDocument::Impl::splitLeaf(const Seg& seg, int offset)
{
    invalidate();
    if (seg.kind == SegKind::Spaces) {
        // Both halves start as the full element and then get their own counts: 5 spaces cut at 2
        // become 2 and 3.
        pugi::xml_node right = seg.node.parent().insert_copy_after(seg.node, seg.node);
        setSpaces(seg.node, offset);
        setSpaces(right, seg.length - offset);
        return right;
    }
    const QString text = nodeText(seg.node);
    pugi::xml_node left = seg.node;
    pugi::xml_node right;
    if (docx) {
        right = left.parent().insert_child_after(t.c_str(), left);
        // Without this mark blanks at the edge of a text element are dropped on reading, and the
        // cut may well have put a blank at an edge. The left half needs it as much as the right.
        right.append_attribute("xml:space") = "preserve";
        if (!left.attribute("xml:space"))
            left.append_attribute("xml:space") = "preserve";
    } else {
        // The .odt text lies directly in the paragraph or span, so a second text node beside the
        // first is enough.
        right = left.parent().insert_child_after(pugi::node_pcdata, left);
    }
    setLeafText(left, text.left(offset));
    setLeafText(right, text.mid(offset));
    return right;
}

// A leaf is either a bare text node (.odt), which holds the value itself, or an element (.docx),
// whose text child is set.
void TextDocument::Impl::setLeafText(pugi::xml_node node, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (isText(node))
        node.set_value(utf8.constData());
    else
        node.text().set(utf8.constData());
}

// One space is written without a count, which is the default the index reads back.
void TextDocument::Impl::setSpaces(const pugi::xml_node& node, int count)
{
    pugi::xml_node n = node;
    n.remove_attribute(textC.c_str());
    if (count > 1)
        n.append_attribute(textC.c_str()) = count;
}

// The place just before the character at pos, inside the same run or span, so that text put there
// takes that character's formatting.
TextDocument::Impl::Spot TextDocument::Impl::spotBefore(int pos)
{
    const Seg seg = segAt(pos);
    const int offset = pos - seg.start;
    const pugi::xml_node node = offset > 0 ? splitLeaf(seg, offset) : seg.node;
    return Spot{node.parent(), node};
}

// The place just after the character at pos. In a leaf of 5 characters starting at 10, position 12
// cuts it after 3 characters and the spot is before the right half; position 14 needs no cut.
TextDocument::Impl::Spot TextDocument::Impl::spotAfter(int pos)
{
    const Seg seg = segAt(pos);
    const int offset = pos - seg.start + 1;
    if (offset < seg.length) {
        const pugi::xml_node right = splitLeaf(seg, offset);
        return Spot{right.parent(), right};
    }
    // With no sibling after the leaf the second member is null, which insertNode takes as "append
    // to the parent".
    return Spot{seg.node.parent(), seg.node.next_sibling()};
}

// Where text goes in a paragraph without text: its first run (.docx, made
// with the paragraph mark's formatting when there is none) or its first
// span.
TextDocument::Impl::Spot TextDocument::Impl::paragraphSpot(pugi::xml_node para)
{
    invalidate();
    if (docx) {
        for (pugi::xml_node c = para.first_child(); c; c = c.next_sibling())
            if (named(c, r))
                return Spot{c, pugi::xml_node()};
        pugi::xml_node run = para.append_child(r.c_str());
        if (const pugi::xml_node mark = para.child(pPr.c_str()).child(rPr.c_str())) {
            pugi::xml_node props = run.append_copy(mark);
            // These children record tracked changes of the paragraph mark itself; copied into the
            // run they would mark the new text as changed too.
            for (const char* change : {"ins", "del", "moveFrom", "moveTo", "rPrChange"}) {
                for (pugi::xml_node c = props.first_child(); c;) {
                    // Taken before the removal, since a removed node has no siblings to go on
                    // from.
                    const pugi::xml_node next = c.next_sibling();
                    if (localName(c) == change)
                        props.remove_child(c);
                    c = next;
                }
            }
        }
        return Spot{run, pugi::xml_node()};
    }
    pugi::xml_node container = para;
    for (pugi::xml_node c = container.first_child(); named(c, span); c = container.first_child())
        container = c;
    return Spot{container, pugi::xml_node()};
}

// Chooses whose formatting new text takes. A replacement goes before the first replaced character
// and takes its formatting; a plain insertion continues the character to its left, as long as that
// is in the same paragraph. In "ab¶cd¶" an insertion at 2 goes after "b", and one at 3 goes before
// "c", as the character before it is a paragraph end.
TextDocument::Impl::Spot TextDocument::Impl::insertionSpot(const Range& range)
{
    ensureIndex();
    if (flat.isEmpty())
        throw os::Exception(QStringLiteral("В документе нет ни одного абзаца."));
    // The position past the last character is taken as the last paragraph's end.
    const int pos = std::min(range.start, int(flat.size()) - 1);
    const Seg at = segAt(pos);
    if (range.length() > 0 && isLeaf(at))
        return spotBefore(range.start);
    if (pos > 0) {
        const Seg before = segAt(pos - 1);
        // The paragraphs are compared because the character before may be a leaf of an outer
        // paragraph that this one is nested in.
        if (isLeaf(before) && before.para == at.para)
            return spotAfter(pos - 1);
    }
    if (isLeaf(at))
        return spotBefore(pos);
    // Neither side offers a leaf of this paragraph, so it has no text here to lean on.
    return paragraphSpot(at.para);
}

pugi::xml_node TextDocument::Impl::insertNode(const Spot& spot, pugi::xml_node_type type,
                                              const std::string& name)
{
    pugi::xml_node parent = spot.parent;
    pugi::xml_node node = spot.before ? parent.insert_child_before(type, spot.before)
                                      : parent.append_child(type);
    if (type == pugi::node_element)
        node.set_name(name.c_str());
    return node;
}

// Writes the text as nodes at the spot, in order, and gives the number of characters added to the
// flat text. Characters gather in a buffer and blanks in a counter; at most one of them is filled
// at a time, so flushing the one before filling the other keeps the order.
int TextDocument::Impl::insertText(const Spot& spot, const QString& text)
{
    invalidate();
    // Breaks are brought to one form first; the returned length counts this form, not the text as
    // passed, and replace() shifts its range by it.
    const QString norm = normalisedBreaks(text);
    QString buffer;
    auto flush = [&] {
        if (buffer.isEmpty())
            return;
        pugi::xml_node node;
        if (docx) {
            node = insertNode(spot, pugi::node_element, t);
            // Keeps blanks at the edges of the inserted piece.
            node.append_attribute("xml:space") = "preserve";
            node.text().set(buffer.toUtf8().constData());
        } else {
            node = insertNode(spot, pugi::node_pcdata, std::string());
            node.set_value(buffer.toUtf8().constData());
        }
        buffer.clear();
    };
    int spaces = 0;
    auto flushSpaces = [&] {
        if (spaces == 0)
            return;
        pugi::xml_node node = insertNode(spot, pugi::node_element, s);
        setSpaces(node, spaces);
        spaces = 0;
    };
    // Blanks next to each other collapse to one when .odt text is read, so only a space with a
    // non-blank on both sides may stay plain. In "a b  c" the first space stays in the text and
    // the next two become one element with a count of 2.
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    for (qsizetype i = 0; i < norm.size(); ++i) {
        const QChar c = norm[i];
        if (c == u'\t' || c == u'\n') {
            flush();
            flushSpaces();
            // Needs both flushes above it, or the tab or break would land before the text that
            // precedes it.
            insertNode(spot, pugi::node_element, c == u'\t' ? tab : (docx ? br : lineBreak));
        } else if (c == u' ' && !docx &&
                   !(i > 0 && !isBlank(norm[i - 1]) && i + 1 < norm.size() && !isBlank(norm[i + 1]))) {
            // .odt keeps only a lone blank between other characters as text.
            flush();
            ++spaces;
        } else {
            flushSpaces();
            buffer += c;
        }
    }
    flush();
    flushSpaces();
    return int(norm.size());
}

// Takes the parent before the removal, as the node cannot be asked for it afterwards.
void TextDocument::Impl::removeLeaf(const pugi::xml_node& node)
{
    pugi::xml_node parent = node.parent();
    parent.remove_child(node);
    // A run left with nothing but its properties goes too.
    if (docx && named(parent, r)) {
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (!named(c, rPr))
                return;
        parent.parent().remove_child(parent);
    }
}

// Cuts the characters from..to out of the tree. The segments touched are copied first, as the
// index goes stale with the first change, and each is then trimmed by its own part of the range. A
// paragraph end in the range joins two paragraphs, and throws when no paragraph follows that can
// be joined.
void TextDocument::Impl::deleteRange(int from, int to)
{
    ensureIndex();
    if (from >= to)
        return;
    std::vector<Seg> hit;
    // Overlap test of half-open ranges: a segment that merely touches either border stays whole.
    for (const Seg& seg : segs)
        if (seg.start < to && seg.start + seg.length > from)
            hit.push_back(seg);
    invalidate();
    // From the end backwards: a paragraph's end joins the next paragraph,
    // already cut, to it.
    for (auto it = hit.rbegin(); it != hit.rend(); ++it) {
        const Seg& seg = *it;
        // The cut in the segment's own offsets: for a segment at 10 of length 5 and a range 12–20,
        // a is 2 and b is 5, so the first two characters stay.
        const int a = std::max(from, seg.start) - seg.start;
        const int b = std::min(to, seg.start + seg.length) - seg.start;
        switch (seg.kind) {
        case SegKind::Text: {
            const QString text = nodeText(seg.node);
            const QString rest = text.left(a) + text.mid(b);
            if (rest.isEmpty())
                removeLeaf(seg.node);
            else
                setLeafText(seg.node, rest);
            break;
        }
        case SegKind::Spaces:
            if (seg.length - (b - a) <= 0)
                removeLeaf(seg.node);
            else
                setSpaces(seg.node, seg.length - (b - a));
            break;
        case SegKind::Tab:
        case SegKind::Break:
            removeLeaf(seg.node);
            break;
        case SegKind::ParaEnd:
            mergeWithNext(seg.para);
            break;
        }
    }
}

// Moves the next paragraph's content to the end of this one and removes the emptied element; this
// paragraph's properties win.
void TextDocument::Impl::mergeWithNext(const pugi::xml_node& para)
{
    pugi::xml_node next;
    for (pugi::xml_node sib = para.next_sibling(); sib; sib = sib.next_sibling()) {
        if (sib.type() != pugi::node_element)
            continue;
        if (isPara(sib)) {
            next = sib;
            break;
        }
        // Only listed elements may stand between the two paragraphs, and they are left where they
        // are. Anything else, such as a table, ends the search, as does the end of the cell or
        // list item.
        const bool between = std::any_of(betweenParagraphs.begin(), betweenParagraphs.end(),
                                          [&](const std::string& n) { return n == sib.name(); });
        if (!between)
            break;
    }
    if (!next)
        throw os::Exception(
            QStringLiteral("Диапазон текста выходит за пределы ячейки таблицы или списка."));
    pugi::xml_node target = para;
    // Listed before moving, because a moved node's next sibling is no longer the one in the old
    // paragraph.
    std::vector<pugi::xml_node> moved;
    for (pugi::xml_node c = next.first_child(); c; c = c.next_sibling())
        if (!(docx && named(c, pPr)))
            moved.push_back(c);
    for (const pugi::xml_node& c : moved)
        target.append_move(c);
    next.parent().remove_child(next);
}

// Makes pos a border between leaves. The two ends of the text and existing borders need no cut.
void TextDocument::Impl::splitLeafAt(int pos)
{
    ensureIndex();
    if (pos <= 0 || pos >= int(flat.size()))
        return;
    const Seg seg = segAt(pos);
    if (isLeaf(seg) && pos > seg.start)
        splitLeaf(seg, pos - seg.start);
}

// The run that holds the position's character is cut before it, so that
// the character starts a run of its own.
void TextDocument::Impl::splitRunAt(int pos)
{
    splitLeafAt(pos);
    ensureIndex();
    if (pos <= 0 || pos >= int(flat.size()))
        return;
    const Seg seg = segAt(pos);
    if (!isLeaf(seg))
        return;
    const pugi::xml_node run = seg.node.parent();
    if (!named(run, r))
        return;
    // When only properties precede the leaf, the run already begins at this character and a cut
    // would leave an empty run.
    bool first = true;
    for (pugi::xml_node c = seg.node.previous_sibling(); c; c = c.previous_sibling())
        if (!named(c, rPr))
            first = false;
    if (first)
        return;
    invalidate();
    // The new run takes a copy of the properties first and then the leaf with everything after it,
    // so both parts look the same and properties stay the run's first child.
    pugi::xml_node tail = run.parent().insert_child_after(r.c_str(), run);
    if (const pugi::xml_node props = run.child(rPr.c_str()))
        tail.append_copy(props);
    std::vector<pugi::xml_node> moved;
    for (pugi::xml_node c = seg.node; c; c = c.next_sibling())
        moved.push_back(c);
    for (const pugi::xml_node& c : moved)
        tail.append_move(c);
}

// Sets one property of a run, replacing an earlier one of that name. `after` lists the local names
// that must follow it: the property goes before the first child found in that list, or last when
// there is none.
void TextDocument::Impl::setRunProperty(const pugi::xml_node& run, const char* local,
                                        const std::vector<std::pair<const char*, QString>>& attributes,
                                        const char* const* after, size_t afterCount)
{
    pugi::xml_node props = run.child(rPr.c_str());
    if (!props) {
        pugi::xml_node runNode = run;
        // Properties have to be the first child of a run, so they are prepended.
        props = runNode.prepend_child(rPr.c_str());
    }
    // The document's own namespace prefix, taken from the run's name: "w:r" gives "w:".
    const std::string prefix = r.substr(0, r.size() - 1);
    const std::string name = prefix + local;
    props.remove_child(name.c_str());
    pugi::xml_node before;
    for (pugi::xml_node c = props.first_child(); c && !before; c = c.next_sibling())
        for (size_t i = 0; i < afterCount; ++i)
            if (localName(c) == after[i])
                before = c;
    pugi::xml_node node = before ? props.insert_child_before(name.c_str(), before)
                                 : props.append_child(name.c_str());
    for (const auto& [attr, value] : attributes)
        node.append_attribute((prefix + attr).c_str()) = value.toUtf8().constData();
}

// The name of an automatic text style with this background, made when missing. The name is built
// from the colour, so marking again in the same colour finds the first style instead of adding
// another.
std::string TextDocument::Impl::backgroundStyle(QRgb color)
{
    const pugi::xml_node root = doc.document_element();
    pugi::xml_node styles = root.child(automaticStyles.c_str());
    if (!styles) {
        pugi::xml_node rootNode = root;
        const pugi::xml_node officeBodyNode = root.child(officeBody.c_str());
        // The automatic styles have to stand before the body element.
        styles = officeBodyNode ? rootNode.insert_child_before(automaticStyles.c_str(), officeBodyNode)
                                : rootNode.append_child(automaticStyles.c_str());
    }
    // The mask drops the alpha byte, and the padding keeps six digits: pure blue gives 0000ff, the
    // style name HXBack0000FF and the value #0000ff.
    const QString hex = QStringLiteral("%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    const std::string name = "HXBack" + hex.toUpper().toStdString();
    for (pugi::xml_node c = styles.first_child(); c; c = c.next_sibling())
        if (named(c, styleStyle) && name == c.attribute(styleName.c_str()).value())
            return name;
    pugi::xml_node style = styles.append_child(styleStyle.c_str());
    style.append_attribute(styleName.c_str()) = name.c_str();
    // Cuts "name" off the attribute's name to reuse its prefix: "style:name" gives "style:family".
    const std::string family = styleName.substr(0, styleName.size() - 4) + "family";
    style.append_attribute(family.c_str()) = "text";
    pugi::xml_node props = style.append_child(textProperties.c_str());
    props.append_attribute(foBackground.c_str()) = ('#' + hex.toStdString()).c_str();
    return name;
}

// Marks whole leaves: the borders of the range are cut first, and then each leaf is either inside
// or outside. In .docx the property goes on the run, so runs are cut too; in .odt leaves are
// wrapped in spans with a background style.
void TextDocument::Impl::markRange(Range range, bool highlightColour, QRgb color)
{
    checkRange(range);
    if (range.length() == 0)
        return;
    if (docx) {
        // Cuts do not change the flat text, so range.start is still right after the cut at the
        // end.
        splitRunAt(range.end);
        splitRunAt(range.start);
    } else {
        splitLeafAt(range.end);
        splitLeafAt(range.start);
    }
    ensureIndex();
    std::vector<pugi::xml_node> leaves;
    // Testing the start is enough, as no leaf crosses a border after the cuts. Paragraph ends in
    // the range are not marked.
    for (const Seg& seg : segs)
        if (isLeaf(seg) && seg.start >= range.start && seg.start < range.end)
            leaves.push_back(seg.node);
    invalidate();
    if (docx) {
        // Several leaves can share a run; it gets its property once.
        QSet<size_t> done;
        const QString hex = QStringLiteral("%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
        for (const pugi::xml_node& leaf : leaves) {
            const pugi::xml_node run = leaf.parent();
            if (!named(run, r) || done.contains(run.hash_value()))
                continue;
            done.insert(run.hash_value());
            if (highlightColour)
                setRunProperty(run, "highlight", {{"val", QStringLiteral("red")}}, kAfterHighlight,
                               std::size(kAfterHighlight));
            else
                setRunProperty(run, "shd",
                               {{"val", QStringLiteral("clear")},
                                {"color", QStringLiteral("auto")},
                                {"fill", hex}},
                               kAfterShading, std::size(kAfterShading));
        }
        return;
    }
    const std::string style = backgroundStyle(highlightColour ? qRgb(0xFF, 0, 0) : color);
    const std::string styleAttr = span.substr(0, span.size() - 4) + "style-name";
    QSet<size_t> made;
    for (const pugi::xml_node& leaf : leaves) {
        pugi::xml_node parent = leaf.parent();
        const pugi::xml_node previous = leaf.previous_sibling();
        // The leaf before this one was moved into a span made here, so that span is now its
        // previous sibling and takes this leaf as well. Text, spaces and text in a row thus share
        // one span.
        if (previous && made.contains(previous.hash_value())) {
            pugi::xml_node wrapper = previous;
            wrapper.append_move(leaf);
            continue;
        }
        // The span goes inside the leaf's present parent, so formatting from outer spans still
        // applies to the text.
        pugi::xml_node wrapper = parent.insert_child_before(span.c_str(), leaf);
        wrapper.append_attribute(styleAttr.c_str()) = style.c_str();
        wrapper.append_move(leaf);
        made.insert(wrapper.hash_value());
    }
}

// The node itself or the nearest one above it that passes the test; the body is not tested. With
// nested tables this gives the innermost cell, row or table. Null when none passes, also for a
// null node.
pugi::xml_node TextDocument::Impl::ancestor(pugi::xml_node node,
                                            bool (Impl::*test)(const pugi::xml_node&) const) const
{
    for (; node && node != body; node = node.parent())
        if ((this->*test)(node))
            return node;
    return pugi::xml_node();
}

pugi::xml_node TextDocument::Impl::cellOf(pugi::xml_node node) const
{
    return ancestor(node, &Impl::isCell);
}

// The table's own rows in order. The walk stops at a row, so rows of tables nested in its cells
// are not taken; in .odt it goes down through header rows and row groups.
std::vector<pugi::xml_node> TextDocument::Impl::rowsOf(const pugi::xml_node& tableNode) const
{
    std::vector<pugi::xml_node> out;
    walk(
        tableNode,
        [&](const pugi::xml_node& n) {
            if (isRow(n)) {
                out.push_back(n);
                return false;
            }
            return !docx && (named(n, headerRows) || named(n, rows) || named(n, rowGroup));
        },
        [](const pugi::xml_node&) {});
    return out;
}

// Bookmarks and the identities of paragraphs would be doubled by a copy.
void TextDocument::Impl::dropIdentities(pugi::xml_node root) const
{
    // Collected during the walk and removed after it, so that the walk never stands on a removed
    // node.
    std::vector<pugi::xml_node> gone;
    auto clean = [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element)
            return;
        for (pugi::xml_attribute a = n.first_attribute(); a;) {
            const pugi::xml_attribute next = a.next_attribute();
            const std::string_view name = a.name();
            if (name.ends_with(":paraId") || name.ends_with(":textId") || name == "xml:id")
                n.remove_attribute(a);
            a = next;
        }
        const std::string_view local = localName(n);
        if (local == "bookmarkStart" || local == "bookmarkEnd" || local == "bookmark" ||
            local == "bookmark-start" || local == "bookmark-end")
            gone.push_back(n);
    };
    // The copied element itself needs cleaning as well, for a copied paragraph carries its
    // identity on its own element.
    clean(root);
    walk(
        root,
        [&](const pugi::xml_node& n) {
            clean(n);
            return true;
        },
        [](const pugi::xml_node&) {});
    for (pugi::xml_node& n : gone)
        n.parent().remove_child(n);
}

// A cell of a copied row keeps its own and its first paragraph's
// properties and the formatting of that paragraph's first run or span;
// the rest goes.
void TextDocument::Impl::emptyCell(pugi::xml_node cellNode)
{
    pugi::xml_node para;
    std::vector<pugi::xml_node> gone;
    // Keeps the first paragraph and the cell's properties; further paragraphs and nested tables
    // are collected for removal.
    for (pugi::xml_node c = cellNode.first_child(); c; c = c.next_sibling()) {
        if (!para && isPara(c))
            para = c;
        else if (!(docx && named(c, tcPr)))
            gone.push_back(c);
    }
    for (const pugi::xml_node& c : gone)
        cellNode.remove_child(c);
    if (docx) {
        if (pugi::xml_node props = cellNode.child(tcPr.c_str()))
            props.remove_child(vMerge.c_str());
    } else {
        for (pugi::xml_attribute a = cellNode.first_attribute(); a;) {
            const pugi::xml_attribute next = a.next_attribute();
            const std::string_view name = a.name();
            // A table cell in .odt can hold a typed value and a formula in attributes beside its
            // text; an empty cell must not keep them. Other attributes, such as the style and
            // column span, stay.
            if (name.substr(0, 7) == "office:" || name.substr(0, 8) == "calcext:" ||
                name.ends_with(":formula"))
                cellNode.remove_attribute(a);
            a = next;
        }
    }
    if (!para) {
        para = cellNode.append_child(p.c_str());
        return;
    }
    // paragraphSpot later finds this run or span as the paragraph's first, which is how text put
    // into the new cell takes the old formatting.
    pugi::xml_node keep; // the first run or span, emptied
    gone.clear();
    for (pugi::xml_node c = para.first_child(); c; c = c.next_sibling()) {
        if (docx && named(c, pPr))
            continue;
        if (!keep && (docx ? named(c, r) : named(c, span)))
            keep = c;
        else
            gone.push_back(c);
    }
    for (const pugi::xml_node& c : gone)
        para.remove_child(c);
    if (keep) {
        gone.clear();
        for (pugi::xml_node c = keep.first_child(); c; c = c.next_sibling())
            if (!(docx && named(c, rPr)))
                gone.push_back(c);
        for (const pugi::xml_node& c : gone)
            keep.remove_child(c);
    }
}

// Puts an emptied copy of the source row right after the given row. Both may be the same row.
pugi::xml_node TextDocument::Impl::insertRowCopy(const pugi::xml_node& source,
                                                 const pugi::xml_node& after)
{
    invalidate();
    pugi::xml_node copy = after.parent().insert_copy_after(source, after);
    // One .odt row element can stand for several equal rows; the copy is to be a single one.
    copy.remove_attribute((row.substr(0, row.size() - 9) + "number-rows-repeated").c_str());
    dropIdentities(copy);
    for (pugi::xml_node c = copy.first_child(); c; c = c.next_sibling())
        if (isRealCell(c))
            emptyCell(c);
    return copy;
}

// The cell's text without its last paragraph end, so that replacing the range keeps the cell's
// paragraph. A cell "ab¶c¶" starting at 10 gives 10–14; an empty cell gives an empty range at its
// paragraph end.
TextDocument::Range TextDocument::Impl::cellContent(const pugi::xml_node& cellNode)
{
    // The second pass is for a cell that had no paragraph and was given one in the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ensureIndex();
        int start = -1;
        int end = -1;
        pugi::xml_node lastPara;
        bool inCell = false;
        for (const Seg& seg : segs) {
            if (seg.para != lastPara) {
                lastPara = seg.para;
                // Worked out once per paragraph, as cellOf climbs the tree. Paragraphs of a table
                // nested in the cell have another innermost cell and do not count.
                inCell = cellOf(seg.para) == cellNode;
            }
            if (!inCell)
                continue;
            if (start < 0)
                start = seg.start;
            if (seg.kind == SegKind::ParaEnd)
                end = seg.start;
        }
        if (start >= 0)
            return Range{start, end};
        // A cell without a paragraph (allowed in .odt) gets one.
        pugi::xml_node cellCopy = cellNode;
        cellCopy.append_child(p.c_str());
        invalidate();
    }
    throw os::Exception(QStringLiteral("В ячейке таблицы нет места для текста."));
}

QString TextDocument::text() const
{
    d->ensureIndex();
    return d->flat;
}

int TextDocument::length() const
{
    d->ensureIndex();
    return int(d->flat.size());
}

// Searches the flat text, so a match may run across leaves and runs of different formatting. A
// negative start counts as 0; an empty search text finds nothing.
std::optional<TextDocument::Range> TextDocument::find(const QString& what, int from,
                                                      Qt::CaseSensitivity cs) const
{
    d->ensureIndex();
    if (what.isEmpty() || from > int(d->flat.size()))
        return std::nullopt;
    const qsizetype at = d->flat.indexOf(what, std::max(from, 0), cs);
    if (at < 0)
        return std::nullopt;
    return Range{int(at), int(at + what.size())};
}

// Inserts first and deletes after, so that the new text can take the formatting of the characters
// it replaces. In "hello¶", replacing 1–3 by "XYZ" gives "hXYZello¶", then 4–6 is deleted, leaving
// "hXYZlo¶" and the result 1–4.
TextDocument::Range TextDocument::replace(Range range, const QString& text)
{
    d->checkRange(range);
    // The end of the text is the end of its last paragraph.
    if (range.start == length() && range.start > 0)
        range = Range{range.start - 1, range.start - 1};
    const Impl::Spot spot = d->insertionSpot(range);
    const int inserted = d->insertText(spot, text);
    // The old characters now stand behind the inserted ones, so both ends shift. For a plain
    // insertion the range is empty and nothing is deleted.
    d->deleteRange(range.start + inserted, range.end + inserted);
    d->invalidate();
    return Range{range.start, range.start + inserted};
}

void TextDocument::highlight(Range range)
{
    // The colour argument has no effect here: with the flag set, markRange uses red.
    d->markRange(range, true, 0);
}

void TextDocument::setBackground(Range range, QRgb color)
{
    d->markRange(range, false, color);
}

bool TextDocument::inTable(int pos) const
{
    d->ensureIndex();
    // Tested first because clampPos throws on a document without paragraphs.
    if (d->flat.isEmpty())
        return false;
    return bool(d->cellOf(d->segAt(d->clampPos(pos)).para));
}

// The next cell in reading order: in this row, else in the rows below, else in a row added to the
// table. It can therefore change the document, and inTable() is asked first so that text outside
// tables is left alone.
std::optional<TextDocument::Range> TextDocument::nextCell(int pos)
{
    if (!inTable(pos))
        return std::nullopt;
    const pugi::xml_node cell = d->cellOf(d->segAt(d->clampPos(pos)).para);
    pugi::xml_node next;
    for (pugi::xml_node c = cell.next_sibling(); c && !next; c = c.next_sibling())
        if (d->isRealCell(c))
            next = c;
    if (!next) {
        const pugi::xml_node row = d->ancestor(cell, &Impl::isRow);
        const pugi::xml_node table = d->ancestor(row, &Impl::isTable);
        const std::vector<pugi::xml_node> rows = d->rowsOf(table);
        auto it = std::find(rows.begin(), rows.end(), row);
        // A row not found in the list leaves nothing to look through, and the step past it must
        // not be taken from the end.
        for (it = it == rows.end() ? it : it + 1; it != rows.end() && !next; ++it)
            for (pugi::xml_node c = it->first_child(); c && !next; c = c.next_sibling())
                if (d->isRealCell(c))
                    next = c;
        if (!next) {
            // Past the last cell, as Tab does: a new row like the last one.
            const pugi::xml_node last = rows.empty() ? row : rows.back();
            const pugi::xml_node added = d->insertRowCopy(last, last);
            for (pugi::xml_node c = added.first_child(); c && !next; c = c.next_sibling())
                if (d->isRealCell(c))
                    next = c;
            if (!next)
                throw os::Exception(QStringLiteral("В строке таблицы нет ячеек."));
        }
    }
    return d->cellContent(next);
}

// Counts from 0 the cells before this one in its row, by the same test nextCell stops at; -1
// outside a table. A cell spanning columns counts once, so this is not a grid column.
int TextDocument::cellColumn(int pos) const
{
    if (!inTable(pos))
        return -1;
    const pugi::xml_node cell = d->cellOf(d->segAt(d->clampPos(pos)).para);
    int column = 0;
    for (pugi::xml_node c = cell.previous_sibling(); c; c = c.previous_sibling())
        if (d->isRealCell(c))
            ++column;
    return column;
}

int TextDocument::rowCells(int pos) const
{
    if (!inTable(pos))
        return 0;
    const pugi::xml_node cell = d->cellOf(d->segAt(d->clampPos(pos)).para);
    int cells = 0;
    for (pugi::xml_node c = d->ancestor(cell, &Impl::isRow).first_child(); c; c = c.next_sibling())
        if (d->isRealCell(c))
            ++cells;
    return cells;
}

// The cell with this index in the row below, counted as in cellColumn. A last row is copied to
// make one below it.
std::optional<TextDocument::Range> TextDocument::cellBelow(int pos, int column)
{
    if (!inTable(pos))
        return std::nullopt;
    const pugi::xml_node cell = d->cellOf(d->segAt(d->clampPos(pos)).para);
    const pugi::xml_node row = d->ancestor(cell, &Impl::isRow);
    const pugi::xml_node table = d->ancestor(row, &Impl::isTable);
    const std::vector<pugi::xml_node> rows = d->rowsOf(table);
    auto it = std::find(rows.begin(), rows.end(), row);
    pugi::xml_node below = it != rows.end() && it + 1 != rows.end() ? *(it + 1) : pugi::xml_node();
    if (!below) {
        // Past the last row, as Tab does: a new row like the last one.
        const pugi::xml_node last = rows.empty() ? row : rows.back();
        below = d->insertRowCopy(last, last);
    }
    pugi::xml_node target;
    int index = 0;
    for (pugi::xml_node c = below.first_child(); c; c = c.next_sibling()) {
        if (!d->isRealCell(c))
            continue;
        target = c;
        // The target is set on each step before this test, so a shorter row gives its last cell:
        // column 3 in a row of two cells lands in the second.
        if (index++ == column)
            break;
    }
    if (!target)
        throw os::Exception(QStringLiteral("В строке таблицы нет ячеек."));
    return d->cellContent(target);
}

void TextDocument::insertRowsBelow(int pos, int count)
{
    if (!inTable(pos))
        throw os::Exception(QStringLiteral("Строки добавляются только в таблицу."));
    const pugi::xml_node cell = d->cellOf(d->segAt(d->clampPos(pos)).para);
    const pugi::xml_node row = d->ancestor(cell, &Impl::isRow);
    if (!row)
        throw os::Exception(QStringLiteral("Строки добавляются только в таблицу."));
    // Each copy goes straight after the original row; the copies are alike, so their order does
    // not matter. A count of 0 or less adds nothing.
    for (int i = 0; i < count; ++i)
        d->insertRowCopy(row, row);
}

// Copies whole blocks, never parts: the range only tells which paragraphs, tables or rows are
// touched. The blocks are the children, from first to last, of the nearest element that holds both
// ends of the range.
TextDocument::Blocks TextDocument::copyBlocks(Range range) const
{
    d->checkRange(range);
    const pugi::xml_node a = d->segAt(d->clampPos(range.start)).para;
    // The end is exclusive, so the last character lies one before it; otherwise a range ending
    // with a paragraph would take in the next one. For an empty range the start serves.
    const pugi::xml_node b = d->segAt(d->clampPos(std::max(range.start, range.end - 1))).para;
    pugi::xml_node container;
    pugi::xml_node first = a;
    pugi::xml_node last = b;
    if (a == b) {
        container = a.parent();
    } else {
        // All elements from the first paragraph up to the root; the first of them met when
        // climbing from the last paragraph is the nearest common one.
        QSet<size_t> aboveA;
        for (pugi::xml_node n = a; n; n = n.parent())
            aboveA.insert(n.hash_value());
        container = b;
        while (container && !aboveA.contains(container.hash_value()))
            container = container.parent();
        if (container == a || container == b) {
            // One paragraph inside the other: the outer one is the block.
            first = last = container;
            container = container.parent();
        } else if (d->isRow(container)) {
            // Cells of one row are copied as the whole row.
            container = container.parent();
        }
        if (!container)
            throw os::Exception(QStringLiteral("Диапазон текста не копируется."));
        // Climbs to the direct child of the container, for instance from a paragraph in a cell up
        // to its table when the range ends below that table.
        while (first && first.parent() != container)
            first = first.parent();
        while (last && last.parent() != container)
            last = last.parent();
        if (!first || !last)
            throw os::Exception(QStringLiteral("Диапазон текста не копируется."));
    }
    Blocks out;
    out.d = std::make_unique<Blocks::Data>();
    out.d->container = container.name();
    for (pugi::xml_node n = first;; n = n.next_sibling()) {
        // Text nodes between the blocks are left behind; only elements are copied.
        if (n.type() == pugi::node_element)
            d->dropIdentities(out.d->doc.append_copy(n));
        if (n == last)
            break;
    }
    return out;
}

// Puts the blocks beside the block at pos, without splitting it. False, with the document
// unchanged, when there is nothing to paste or no fitting place.
bool TextDocument::pasteBlocks(const Blocks& blocks, int pos)
{
    if (blocks.isEmpty())
        return false;
    d->ensureIndex();
    if (d->flat.isEmpty())
        return false;
    pos = d->clampPos(pos);
    pugi::xml_node anchor = d->segAt(pos).para;
    // Climbs until the parent has the name of the blocks' old container. Paragraphs copied from
    // the body and pasted in a table cell thus go beside the whole table, and rows find a place
    // only inside a table.
    while (anchor && !(anchor.parent() && blocks.d->container == anchor.parent().name()))
        anchor = anchor.parent();
    if (!anchor || anchor == d->doc)
        return false;
    // At the very start of the block the copies go before it, else after.
    bool atStart = pos == 0;
    if (!atStart) {
        atStart = true;
        // The position is at the block's start when the character before it belongs to a paragraph
        // outside the block. In "ab¶cd¶" position 3 pastes before the second paragraph, position 4
        // after it.
        for (pugi::xml_node n = d->segAt(pos - 1).para; n; n = n.parent())
            if (n == anchor)
                atStart = false;
    }
    d->invalidate();
    pugi::xml_node parent = anchor.parent();
    pugi::xml_node after;
    // Only the first copy is placed by the anchor; each further one follows the copy before it,
    // which keeps the blocks in order.
    for (pugi::xml_node n = blocks.d->doc.first_child(); n; n = n.next_sibling())
        after = after ? parent.insert_copy_after(n, after)
                      : (atStart ? parent.insert_copy_before(n, anchor)
                                 : parent.insert_copy_after(n, anchor));
    return true;
}

} // namespace office
