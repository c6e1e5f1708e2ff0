// The text engine's package: a blank document of each format, reading a
// package under the caps, the names of its elements, and writing it.
#include "TextDocumentImpl.h"

#include "SpreadsheetXml.h"
#include "platform/zip/ZipArchive.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace office {

using namespace textdetail;
using detail::readError;
using detail::writeError;

namespace {

// The content of a new document of each format.
struct PartText
{
    const char* name;
    const char* text;
};

// These parts pass through loadBody just as a file's parts do, so they must satisfy it: the
// relationship leads to word/document.xml, the Override gives that part the type in kDocxMainType,
// and the body holds one empty paragraph ahead of its section properties.
const PartText kBlankDocx[] = {
    {"[Content_Types].xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
     "<Default Extension=\"rels\" "
     "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
     "<Override PartName=\"/word/document.xml\" "
     "ContentType=\"application/"
     "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
     "<Override PartName=\"/word/styles.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
     "</Types>"},
    {"_rels/.rels",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
     "Target=\"word/document.xml\"/></Relationships>"},
    {"word/_rels/document.xml.rels",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
     "Target=\"styles.xml\"/></Relationships>"},
    {"word/styles.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
     "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
     "w:hAnsi=\"Times New Roman\" w:eastAsia=\"Times New Roman\" w:cs=\"Times New Roman\"/>"
     "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"ru-RU\"/></w:rPr></w:rPrDefault>"
     "<w:pPrDefault/></w:docDefaults>"
     "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
     "<w:name w:val=\"Normal\"/></w:style></w:styles>"},
    {"word/document.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
     "<w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
     "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" "
     "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>"},
};

// Joined to its neighbours as adjacent string literals, so it must stay a plain literal. The
// prefixes declared here have to match the ones spelled out in the markup of content.xml and
// styles.xml below.
#define ODF_NAMESPACES                                                                             \
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "                          \
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "                            \
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "                              \
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "                            \
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "                           \
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "                   \
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "                     \
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\""

// The names tie the parts together: the paragraph in content.xml uses the style "Standard" defined
// in styles.xml, whose master page takes its size and margins from the layout "pm1".
const PartText kBlankOdt[] = {
    {"mimetype", "application/vnd.oasis.opendocument.text"},
    {"META-INF/manifest.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
     "manifest:version=\"1.2\">"
     "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
     "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
     "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
     "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
     "</manifest:manifest>"},
    {"content.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<office:document-content " ODF_NAMESPACES ">"
     "<office:automatic-styles/><office:body><office:text>"
     "<text:p text:style-name=\"Standard\"/></office:text></office:body>"
     "</office:document-content>"},
    {"styles.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<office:document-styles " ODF_NAMESPACES ">"
     "<office:styles><style:default-style style:family=\"paragraph\">"
     "<style:text-properties fo:font-family=\"'Liberation Serif'\" fo:font-size=\"12pt\" "
     "fo:language=\"ru\" fo:country=\"RU\"/></style:default-style>"
     "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/>"
     "</office:styles><office:automatic-styles><style:page-layout style:name=\"pm1\">"
     "<style:page-layout-properties fo:page-width=\"21.001cm\" fo:page-height=\"29.7cm\" "
     "style:print-orientation=\"portrait\" fo:margin-top=\"2cm\" fo:margin-bottom=\"2cm\" "
     "fo:margin-left=\"2cm\" fo:margin-right=\"2cm\"/></style:page-layout>"
     "</office:automatic-styles><office:master-styles>"
     "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>"
     "</office:master-styles></office:document-styles>"},
};

#undef ODF_NAMESPACES

} // namespace

// Looks only at what follows the last dot, in any case: "a.v2.DOTX" gives Docx. Templates share
// the format of documents here; loadBody tells them apart by content. When the result is false,
// *format is left as it was.
bool textFormatOfFileName(const QString& fileName, TextFormat* format)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"docx" || suffix == u"dotx")
        *format = TextFormat::Docx;
    else if (suffix == u"odt" || suffix == u"ott")
        *format = TextFormat::Odt;
    else
        return false;
    return true;
}

// Builds the qualified names that named() compares with. If the root declares the Word namespace
// as xmlns:x, p becomes "x:p"; if it is the default namespace, p is just "p". The document must be
// parsed first, and since both lists are appended to, this should run once per Impl. Names
// belonging to the other format stay empty and match no parsed element, which is why isCell can
// test tc in an .odt.
void TextDocument::Impl::setNames()
{
    const pugi::xml_node root = doc.document_element();
    if (docx) {
        const std::string w = prefixOf(root, kWordMain, "w");
        p = w + "p";
        r = w + "r";
        t = w + "t";
        tab = w + "tab";
        br = w + "br";
        cr = w + "cr";
        pPr = w + "pPr";
        rPr = w + "rPr";
        tc = w + "tc";
        tr = w + "tr";
        tbl = w + "tbl";
        tcPr = w + "tcPr";
        vMerge = w + "vMerge";
        // Elements whose content is not body text: tracked deletions and the old place of moved
        // text, field instructions, text boxes, property blocks and drawings.
        for (const char* n : {"del", "moveFrom", "delText", "instrText", "txbxContent", "pPr", "rPr",
                              "sectPr", "tblPr", "tblGrid", "trPr", "tcPr", "drawing", "pict",
                              "object"})
            skipped.push_back(w + n);
        // Markers without text of their own, which WordprocessingML allows beside paragraphs as
        // well as inside them.
        for (const char* n : {"bookmarkStart", "bookmarkEnd", "commentRangeStart",
                              "commentRangeEnd", "proofErr", "permStart", "permEnd"})
            betweenParagraphs.push_back(w + n);
    } else {
        // Each namespace is looked up on its own, since a file may rename one prefix and keep the
        // usual form of the others.
        const std::string text = prefixOf(root, kTextNs, "text");
        const std::string tb = prefixOf(root, kTableNs, "table");
        const std::string office = prefixOf(root, kOfficeNs, "office");
        const std::string style = prefixOf(root, kStyleNs, "style");
        const std::string fo = prefixOf(root, kFoNs, "fo");
        drawPrefix = prefixOf(root, kDrawNs, "draw");
        p = text + "p";
        h = text + "h";
        span = text + "span";
        s = text + "s";
        tab = text + "tab";
        lineBreak = text + "line-break";
        textC = text + "c";
        cell = tb + "table-cell";
        covered = tb + "covered-table-cell";
        row = tb + "table-row";
        table = tb + "table";
        headerRows = tb + "table-header-rows";
        rows = tb + "table-rows";
        rowGroup = tb + "table-row-group";
        automaticStyles = office + "automatic-styles";
        officeBody = office + "body";
        styleStyle = style + "style";
        textProperties = style + "text-properties";
        styleName = style + "name";
        foBackground = fo + "background-color";
        // Notes and annotations hold paragraphs of their own inside the paragraph they are
        // attached to, and tracked-changes keeps deleted text; none of it belongs to the flow of
        // the body.
        for (const std::string& n : {text + "note", text + "tracked-changes", office + "annotation",
                                     text + "ruby-text", office + "forms"})
            skipped.push_back(n);
        for (const std::string& n : {text + "soft-page-break", text + "bookmark",
                                     text + "bookmark-start", text + "bookmark-end"})
            betweenParagraphs.push_back(n);
    }
}

// What .odt shows of its text nodes: white space collapses into one blank
// and goes at a paragraph's start. The nodes are made to hold just that, so
// that every character of a text node is one of the flat text. In .docx a
// text element without preserved space loses its outer blanks.
void TextDocument::Impl::normaliseSpaces()
{
    // Nodes left without text are only collected during the walk. Removing one inside enter would
    // pull it from under walk, which still asks that node for its children and next sibling.
    std::vector<pugi::xml_node> emptied;
    if (docx) {
        walk(
            body,
            [&](const pugi::xml_node& n) {
                // A missing attribute reads as an empty string, so the text is trimmed unless this
                // very element says "preserve". Only blanks go, not tabs or line ends: in "  a b
                // ", from stops at 2 and to at 5, which leaves "a b".
                if (named(n, t) && std::strcmp(n.attribute("xml:space").value(), "preserve") != 0) {
                    const QString value = nodeText(n);
                    qsizetype from = 0;
                    qsizetype to = value.size();
                    while (from < to && value[from] == u' ')
                        ++from;
                    // The bound is from, not 0, so a text of blanks alone ends with both at its
                    // size and becomes empty rather than giving a negative length.
                    while (to > from && value[to - 1] == u' ')
                        --to;
                    const QString trimmed = value.mid(from, to - from);
                    if (trimmed != value)
                        n.text().set(trimmed.toUtf8().constData());
                }
                return !isSkipped(n);
            },
            [](const pugi::xml_node&) {});
        return;
    }
    // A stack, because a paragraph may hold another, for example in a text box. The inner one
    // starts with its own state, and the outer one resumes where it stopped once the inner is
    // popped.
    std::vector<bool> afterSpace; // per open paragraph
    walk(
        body,
        [&](const pugi::xml_node& n) {
            if (isSkipped(n))
                return false;
            if (isPara(n)) {
                // Starting as if a blank had just been shown is what drops the white space at the
                // paragraph's start.
                afterSpace.push_back(true);
                return true;
            }
            // White space between tables, rows and other blocks lies outside any paragraph and
            // stays untouched.
            if (afterSpace.empty())
                return true;
            if (isText(n)) {
                const QString value = QString::fromUtf8(n.value());
                QString shown;
                shown.reserve(value.size());
                // The state carries over from the previous text node, even one in another span: "a
                // " followed by " b" becomes "a " and "b", so the paragraph reads "a b". At a
                // paragraph's end one blank can remain.
                bool space = afterSpace.back();
                for (const QChar c : value) {
                    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                        if (!space)
                            shown += u' ';
                        space = true;
                    } else {
                        shown += c;
                        space = false;
                    }
                }
                afterSpace.back() = space;
                // Unchanged nodes are not written again; a node whose blanks all collapsed goes to
                // the list for removal.
                if (shown != value) {
                    pugi::xml_node node = n;
                    if (shown.isEmpty())
                        emptied.push_back(node);
                    else
                        node.set_value(shown.toUtf8().constData());
                }
            } else if (named(n, s) || named(n, tab) || named(n, lineBreak)) {
                // These elements stand for characters themselves, so a blank right after one is
                // kept: a tab followed by " x" still shows " x".
                afterSpace.back() = false;
            }
            return true;
        },
        [&](const pugi::xml_node& n) {
            // walk calls leave once for every node it entered, childless ones too, so each push
            // above has its pop.
            if (isPara(n) && !afterSpace.empty())
                afterSpace.pop_back();
        });
    for (const pugi::xml_node& n : emptied)
        n.parent().remove_child(n);
}

// Finds and parses the main part, then leaves doc, body, bodyPart and the element names ready for
// use. It relies on docx and parts being set beforehand, and throws readError if the package does
// not hold a text document of that format.
void TextDocument::Impl::loadBody(const QString& fileName, const TextReadLimits& limits,
                                  bool* isTemplate)
{
    // The pointers lead into parts, so parts must not grow or shrink while this map is in use.
    QHash<QString, const Part*> byName;
    for (const Part& part : parts)
        byName.insert(part.name, &part);
    auto parse = [&](const QString& name, pugi::xml_document& into) {
        const Part* part = byName.value(name);
        if (!part)
            throw readError(fileName, QStringLiteral("в файле нет части %1.").arg(name));
        // load_buffer works on its own copy, so the stored bytes stay as they were read and can be
        // written back unchanged.
        const pugi::xml_parse_result result = into.load_buffer(
            part->bytes.constData(), size_t(part->bytes.size()), kParseOptions, pugi::encoding_utf8);
        if (!result)
            throw readError(fileName, QStringLiteral("часть %1 не является документом XML (%2).")
                                          .arg(name, QString::fromUtf8(result.description())));
        // The count takes in text nodes as well as elements, including the white space that
        // kParseOptions keeps. Exactly maxNodes still passes.
        if (countNodes(into) > limits.maxNodes)
            throw readError(fileName, QStringLiteral("в части %1 больше %2 элементов, столько не "
                                                     "обрабатывается.")
                                          .arg(name)
                                          .arg(limits.maxNodes));
    };
    *isTemplate = false;
    if (docx) {
        bodyPart = QStringLiteral("word/document.xml");
        // Without this part the usual word/document.xml set above stands.
        if (byName.contains(QStringLiteral("_rels/.rels"))) {
            pugi::xml_document rels;
            parse(QStringLiteral("_rels/.rels"), rels);
            for (const pugi::xml_node& rel : rels.document_element().children()) {
                const std::string_view type = rel.attribute("Type").value();
                // Only the end of the type is compared, so the relationship is recognised under
                // different base addresses. The first match decides.
                if (type.ends_with("/officeDocument")) {
                    QString target = QString::fromUtf8(rel.attribute("Target").value());
                    // A target may be written from the package root, "/word/document.xml", while
                    // the part names looked up here have no leading slash.
                    while (target.startsWith(u'/'))
                        target.remove(0, 1);
                    // Targets are matched to part names literally and never resolved, so one with
                    // a ".." step is passed over and the default stays.
                    if (!target.isEmpty() && !target.split(u'/').contains(QStringLiteral("..")))
                        bodyPart = target;
                    break;
                }
            }
        }
        if (byName.contains(QStringLiteral("[Content_Types].xml"))) {
            pugi::xml_document types;
            parse(QStringLiteral("[Content_Types].xml"), types);
            for (const pugi::xml_node& o : types.document_element().children()) {
                // Content types name parts with a leading slash, and part names in this list are
                // compared without regard to case.
                if (QString::fromUtf8(o.attribute("PartName").value()).compare(u'/' + bodyPart, Qt::CaseInsensitive) == 0) {
                    // Any type other than that of a plain document counts as a template. If no
                    // entry names the part, the flag stays false.
                    const std::string_view type = o.attribute("ContentType").value();
                    *isTemplate = type != kDocxMainType;
                }
            }
        }
        parse(bodyPart, doc);
        // setNames has not run yet, so the name of the body is put together here from the root's
        // prefix.
        body = doc.document_element().child((prefixOf(doc.document_element(), kWordMain, "w") + "body").c_str());
        if (localName(doc.document_element()) != "document" || !body)
            throw readError(fileName, QStringLiteral("в файле нет текста документа Word."));
    } else {
        if (const Part* mime = byName.value(QStringLiteral("mimetype"))) {
            // A trailing line end is tolerated. The prefix test lets
            // "application/vnd.oasis.opendocument.text-template" through, and the inequality below
            // then marks it as a template. A package without this part goes on to the check of its
            // root element.
            const QByteArray type = mime->bytes.trimmed();
            if (!type.startsWith(kOdtMime))
                throw readError(fileName,
                                QStringLiteral("это не текстовый документ OpenDocument (%1).")
                                    .arg(QString::fromUtf8(type.left(100))));
            *isTemplate = type != kOdtMime;
        }
        bodyPart = QStringLiteral("content.xml");
        parse(bodyPart, doc);
        const pugi::xml_node root = doc.document_element();
        const std::string office = prefixOf(root, kOfficeNs, "office");
        // A missing child yields a null node, and asking that for a child yields null again, so
        // the single test of body covers both steps.
        body = root.child((office + "body").c_str()).child((office + "text").c_str());
        if (localName(root) != "document-content" || !body)
            throw readError(fileName, QStringLiteral("в файле нет текста документа OpenDocument."));
    }
    // The order matters: normaliseSpaces recognises paragraphs, spans of blanks and skipped
    // elements by the names set here.
    setNames();
    normaliseSpaces();
}

// A template read is written as a document: its main part's content type,
// or its media type, says so.
void TextDocument::Impl::fixTemplateParts(const QString& fileName)
{
    // Changes the stored bytes, which write then puts out as they are. bodyPart must already be
    // known, so this follows loadBody.
    for (Part& part : parts) {
        if (docx && part.name == u"[Content_Types].xml") {
            pugi::xml_document types;
            if (!types.load_buffer(part.bytes.constData(), size_t(part.bytes.size()), kParseOptions))
                throw readError(fileName, QStringLiteral("часть [Content_Types].xml повреждена."));
            for (pugi::xml_node o : types.document_element().children())
                if (QString::fromUtf8(o.attribute("PartName").value())
                        .compare(u'/' + bodyPart, Qt::CaseInsensitive) == 0)
                    o.attribute("ContentType").set_value(kDocxMainType);
            part.bytes = detail::xmlBytes(types);
        } else if (!docx && part.name == u"mimetype") {
            part.bytes = kOdtMime;
        } else if (!docx && part.name == u"META-INF/manifest.xml") {
            pugi::xml_document manifest;
            if (!manifest.load_buffer(part.bytes.constData(), size_t(part.bytes.size()), kParseOptions))
                throw readError(fileName, QStringLiteral("часть META-INF/manifest.xml повреждена."));
            const pugi::xml_node root = manifest.document_element();
            const std::string m = prefixOf(root, kManifestNs, "manifest");
            // The entry with the path "/" describes the package itself; only its media type
            // changes, and the entries of single parts keep theirs.
            for (pugi::xml_node e : root.children())
                if (std::strcmp(e.attribute((m + "full-path").c_str()).value(), "/") == 0)
                    e.attribute((m + "media-type").c_str()).set_value(kOdtMime);
            part.bytes = detail::xmlBytes(manifest);
        }
    }
}

// The main part is serialised from the live tree, so edits reach the output; every other part goes
// out byte for byte as stored.
QByteArray TextDocument::Impl::partBytes(const Part& part) const
{
    if (part.name == bodyPart)
        return detail::xmlBytes(doc);
    return part.bytes;
}

// ---- TextDocument ----

TextDocument::TextDocument() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, because destroying the unique_ptr that holds it
// requires that.
TextDocument::~TextDocument() = default;

// Takes the same path as a file that was read, so editing finds the same state in both cases. The
// file name passed to loadBody serves only for error messages, and the template flag is not needed
// because the parts above declare a plain document.
std::unique_ptr<TextDocument> TextDocument::blank(TextFormat format)
{
    std::unique_ptr<TextDocument> out(new TextDocument);
    out->m_format = format;
    out->d->docx = format == TextFormat::Docx;
    if (format == TextFormat::Docx)
        for (const PartText& part : kBlankDocx)
            out->d->parts.push_back({QString::fromLatin1(part.name), QByteArray(part.text)});
    else
        for (const PartText& part : kBlankOdt)
            out->d->parts.push_back({QString::fromLatin1(part.name), QByteArray(part.text)});
    bool isTemplate = false;
    out->d->loadBody(QStringLiteral("Документ"), TextReadLimits{}, &isTemplate);
    return out;
}

std::unique_ptr<TextDocument> TextDocument::read(const QString& fileName, TextFormat format,
                                                 const TextReadLimits& limits)
{
    std::unique_ptr<TextDocument> out(new TextDocument);
    out->m_format = format;
    out->d->docx = format == TextFormat::Docx;
    // The size caps apply while the package is unpacked; the cap on nodes is applied later, in
    // loadBody, to each part it parses.
    ReadLimits packageLimits;
    packageLimits.maxPartSize = limits.maxPartSize;
    packageLimits.maxPackageSize = limits.maxPackageSize;
    const detail::Package package(fileName, packageLimits, QStringLiteral("текстовый документ"));
    QSet<QString> seen;
    for (const QString& name : package.parts()) {
        // A name given twice is read once; the directory's folders hold nothing.
        if (seen.contains(name) || name.endsWith(u'/'))
            continue;
        seen.insert(name);
        out->d->parts.push_back({name, package.bytes(name)});
    }
    bool isTemplate = false;
    out->d->loadBody(fileName, limits, &isTemplate);
    // Only a template has its type parts rewritten; an ordinary document keeps them exactly as
    // read.
    if (isTemplate)
        out->d->fixTemplateParts(fileName);
    return out;
}

// OpenDocument wants mimetype as the first entry, so for .odt it is added ahead of the loop, even
// if the package read had none, and the loop passes over the stored one to avoid a second.
void TextDocument::write(const QString& fileName) const
{
    try {
        zipfile::Writer zip(fileName);
        if (!d->docx)
            zip.addPart(QStringLiteral("mimetype"), kOdtMime, true);
        for (const Impl::Part& part : d->parts)
            if (d->docx || part.name != u"mimetype")
                zip.addPart(part.name, d->partBytes(part));
        // Kept inside the try so that a failure while saving is also reported as a writeError
        // carrying the file name.
        zip.save();
    } catch (const zipfile::Error& e) {
        throw writeError(fileName, QString::fromUtf8(e.what()));
    }
}

// Gives the names in the order in which write adds the parts, with mimetype first for .odt whether
// or not it was stored.
QStringList TextDocument::partNames() const
{
    QStringList out;
    if (!d->docx)
        out << QStringLiteral("mimetype");
    for (const Impl::Part& part : d->parts)
        if (d->docx || part.name != u"mimetype")
            out << part.name;
    return out;
}

// Returns the bytes that write would store under this name, edits included. An unknown name gives
// an empty array, the same as an empty part.
QByteArray TextDocument::partBytes(const QString& name) const
{
    if (!d->docx && name == u"mimetype")
        return kOdtMime;
    for (const Impl::Part& part : d->parts)
        if (part.name == name)
            return d->partBytes(part);
    return QByteArray();
}

} // namespace office
