/*
 * Turns RTF bytes, or plain text when the RTF signature is missing, into blocks and lays them at a
 * cursor through emitBlocks. Parser::run cuts the bytes into braces, control words, symbols and
 * text, and a stack of Group copies holds the state that a closing brace restores. Text bytes
 * gather in m_bytes, are decoded into m_runText, become inlines of m_para and end in the list
 * container() gives. Each stage has to be flushed before the state it depends on changes. Tables
 * stay on m_open until content at a shallower depth or the end of the input closes them.
 */
#include "RtfReader.h"

#include "Charsets.h"
#include "DocumentPictures.h"
#include "Metafile.h"
#include "Pictures.h"
#include "RichDocument.h"
#include "RtfModel.h"
#include "platform/os/Cp1251.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace richtext {

using namespace rtfmodel;

namespace {

// Deeper groups are only counted, which bounds the stack of state copies when the input is a long
// row of opening braces.
constexpr int kMaxGroupDepth = 2000;
// Depths from the input are cut to this, which also bounds how deep emitBlocks and emitTable call
// each other.
constexpr int kMaxTableDepth = 12;
// Applies to both signs, before controlWord sees the number; \bin takes its length before the cut.
constexpr qint64 kMaxParam = 1'000'000;
constexpr int kMaxShapeTwips = 1'000'000;

// What the text of a group is for. Inner groups inherit it through the copy in pushGroup, so one
// skipped group silences everything nested in it.
enum class Dest : quint8 {
    Text,
    Skip,
    FontTable,
    ColorTable,
    Pict,
    FieldInst,
    Shape,        // a shape's instructions (\shpinst): its properties, no text
    ShapeName,    // a property's name (\sn)
    ShapePicture, // the value of the property "pib": the shape's picture
};

// Control words the reader acts on.
enum class Kw : quint8 {
    // Also the type of a picture without a format word; finishPicture then goes by the bytes.
    Unknown,
    // document
    Rtf, Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U,
    // destinations
    FontTable, ColorTable, Pict, Field, FldInst, FldRslt, Object, Result, ShpPict, NonShpPict,
    NestTableProps, NoNestTables, Shp, ShpRslt, SkipDest, ShpInst, Sn, Sv, ShpLeft, ShpTop, ShpRight,
    ShpBottom,
    // font table
    F, FCharset, Cpg,
    // colour table
    Red, Green, Blue,
    // characters
    Plain, B, I, Ul, UlNone, UlStyle, Strike, Super, Sub, NoSuperSub, Up, Dn, Fs, Cf, Cb, Highlight,
    Caps, Scaps, V,
    // special characters
    Par, Line, Tab, Page, Sect, Emdash, Endash, Bullet, Lquote, Rquote, Ldblquote, Rdblquote,
    Emspace, Enspace, Qmspace, Zwj, Zwnj, Ltrmark, Rtlmark,
    // paragraphs
    Pard, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Sl, SlMult, Tx, Tb, Tqr, Tqc, Tqdec, Tldot, Tlhyph, Tlul,
    Tlth, Tleq, InTbl, Itap, PageBb,
    // tables
    Trowd, Trgaph, Trleft, Trqc, Trqr, Trql, Trhdr, TrftsWidth, TrwWidth, Cellx, Cell, NestCell, Row,
    NestRow, Clvmgf, Clvmrg, Clmgf, Clmrg, Clcbpat, Clvertalt, Clvertalc, Clvertalb, ClftsWidth, ClwWidth,
    Clbrdrt, Clbrdrl, Clbrdrb, Clbrdrr, Trbrdrt, Trbrdrl, Trbrdrb, Trbrdrr, Trbrdrh, Trbrdrv,
    Brdrs, Brdrth, Brdrdb, Brdrdot, Brdrdash, Brdrsh, Brdrnone, Brdrw, Brdrcf, Brdrtbl,
    // pictures
    PngBlip, JpegBlip, EmfBlip, WMetafile, DiBitmap, WBitmap, MacPict, Picw, Pich, PicwGoal, PichGoal,
    PicScaleX, PicScaleY, WbmBitsPixel, WbmWidthBytes, Bin,
};

// Built on the first call and only read afterwards. Words that the reader treats alike share one
// value.
const QHash<QByteArray, Kw> &keywords()
{
    static const QHash<QByteArray, Kw> table = [] {
        QHash<QByteArray, Kw> t;
        auto add = [&](const char *name, Kw kw) { t.insert(QByteArray(name), kw); };
        add("rtf", Kw::Rtf); add("ansi", Kw::Ansi); add("mac", Kw::Mac); add("pc", Kw::Pc);
        add("pca", Kw::Pca); add("ansicpg", Kw::AnsiCpg); add("deff", Kw::Deff); add("uc", Kw::Uc);
        add("u", Kw::U);
        add("fonttbl", Kw::FontTable); add("colortbl", Kw::ColorTable); add("pict", Kw::Pict);
        add("field", Kw::Field); add("fldinst", Kw::FldInst); add("fldrslt", Kw::FldRslt);
        add("object", Kw::Object); add("result", Kw::Result); add("shppict", Kw::ShpPict);
        add("nonshppict", Kw::NonShpPict); add("nesttableprops", Kw::NestTableProps);
        add("nonesttables", Kw::NoNestTables); add("shp", Kw::Shp); add("shprslt", Kw::ShpRslt);
        add("shpinst", Kw::ShpInst); add("sn", Kw::Sn); add("sv", Kw::Sv); add("shpleft", Kw::ShpLeft);
        add("shptop", Kw::ShpTop); add("shpright", Kw::ShpRight); add("shpbottom", Kw::ShpBottom);
        // The text of these is not body text: the whole group is dropped even when no \* stands
        // before the word.
        for (const char *d : {"info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer",
                              "footerl", "footerr", "footerf", "footnote", "annotation", "atnid",
                              "atnauthor", "atntime", "atnref", "atndate", "atnicn", "pntxta", "pntxtb",
                              "pn", "revtbl", "filetbl", "listtable", "listoverridetable", "rsidtbl",
                              "generator", "xmlnstbl", "objdata", "objclass", "objname", "objalias",
                              "objsect", "objtime", "bkmkstart", "bkmkend", "datafield", "txe", "rxe",
                              "xe", "tc", "tcn", "template", "comment", "doccomm", "userprops", "docvar",
                              "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "pgdsctbl",
                              "themedata", "colorschememapping", "latentstyles", "datastore", "mmathPr",
                              "blipuid", "picprop", "shptxt", "do", "title",
                              "subject", "author", "operator", "keywords", "company", "category",
                              "hlinkbase", "creatim", "revtim", "printim", "buptim", "private", "falt",
                              "panose", "fname", "leveltext", "levelnumbers", "listname", "protusertbl",
                              "passwordhash", "wgrffmtfilter", "mhtmltag", "htmltag", "ud", "fldtype",
                              "formfield", "ffdeftext", "ffformat", "ffhelptext", "ffstattext",
                              "ffentrymcr", "ffexitmcr", "ffname", "ffl", "dptxbxtext"})
            add(d, Kw::SkipDest);
        add("f", Kw::F); add("fcharset", Kw::FCharset); add("cpg", Kw::Cpg);
        add("red", Kw::Red); add("green", Kw::Green); add("blue", Kw::Blue);
        add("plain", Kw::Plain); add("b", Kw::B); add("i", Kw::I); add("ul", Kw::Ul);
        add("ulnone", Kw::UlNone);
        // One value for all of them; controlWord picks the line from the word's spelling.
        for (const char *u : {"uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash",
                              "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
                              "ululdbwave", "ulw", "ulwave"})
            add(u, Kw::UlStyle);
        add("strike", Kw::Strike); add("striked", Kw::Strike); add("super", Kw::Super);
        add("sub", Kw::Sub); add("nosupersub", Kw::NoSuperSub); add("up", Kw::Up); add("dn", Kw::Dn);
        add("fs", Kw::Fs); add("cf", Kw::Cf); add("cb", Kw::Cb); add("chcbpat", Kw::Cb);
        add("highlight", Kw::Highlight); add("caps", Kw::Caps); add("scaps", Kw::Scaps); add("v", Kw::V);
        add("par", Kw::Par); add("line", Kw::Line); add("tab", Kw::Tab); add("page", Kw::Page);
        add("sect", Kw::Sect); add("emdash", Kw::Emdash); add("endash", Kw::Endash);
        add("bullet", Kw::Bullet); add("lquote", Kw::Lquote); add("rquote", Kw::Rquote);
        add("ldblquote", Kw::Ldblquote); add("rdblquote", Kw::Rdblquote); add("emspace", Kw::Emspace);
        add("enspace", Kw::Enspace); add("qmspace", Kw::Qmspace); add("zwj", Kw::Zwj);
        add("zwnj", Kw::Zwnj); add("ltrmark", Kw::Ltrmark); add("rtlmark", Kw::Rtlmark);
        add("pard", Kw::Pard); add("ql", Kw::Ql); add("qc", Kw::Qc); add("qr", Kw::Qr); add("qj", Kw::Qj);
        add("li", Kw::Li); add("ri", Kw::Ri); add("fi", Kw::Fi); add("sb", Kw::Sb); add("sa", Kw::Sa);
        add("sl", Kw::Sl); add("slmult", Kw::SlMult); add("tx", Kw::Tx); add("tb", Kw::Tb);
        add("tqr", Kw::Tqr); add("tqc", Kw::Tqc); add("tqdec", Kw::Tqdec); add("tldot", Kw::Tldot);
        add("tlhyph", Kw::Tlhyph); add("tlul", Kw::Tlul); add("tlth", Kw::Tlth); add("tleq", Kw::Tleq);
        add("intbl", Kw::InTbl); add("itap", Kw::Itap); add("pagebb", Kw::PageBb);
        add("trowd", Kw::Trowd); add("trgaph", Kw::Trgaph); add("trleft", Kw::Trleft);
        add("trqc", Kw::Trqc); add("trqr", Kw::Trqr); add("trql", Kw::Trql); add("trhdr", Kw::Trhdr);
        add("trftsWidth", Kw::TrftsWidth); add("trwWidth", Kw::TrwWidth); add("cellx", Kw::Cellx);
        add("cell", Kw::Cell); add("nestcell", Kw::NestCell); add("row", Kw::Row);
        add("nestrow", Kw::NestRow); add("clvmgf", Kw::Clvmgf); add("clvmrg", Kw::Clvmrg);
        add("clmgf", Kw::Clmgf); add("clmrg", Kw::Clmrg); add("clcbpat", Kw::Clcbpat);
        add("clvertalt", Kw::Clvertalt); add("clvertalc", Kw::Clvertalc); add("clvertalb", Kw::Clvertalb);
        add("clftsWidth", Kw::ClftsWidth); add("clwWidth", Kw::ClwWidth);
        add("clbrdrt", Kw::Clbrdrt); add("clbrdrl", Kw::Clbrdrl); add("clbrdrb", Kw::Clbrdrb);
        add("clbrdrr", Kw::Clbrdrr); add("trbrdrt", Kw::Trbrdrt); add("trbrdrl", Kw::Trbrdrl);
        add("trbrdrb", Kw::Trbrdrb); add("trbrdrr", Kw::Trbrdrr); add("trbrdrh", Kw::Trbrdrh);
        add("trbrdrv", Kw::Trbrdrv);
        add("brdrs", Kw::Brdrs); add("brdrth", Kw::Brdrth); add("brdrdb", Kw::Brdrdb);
        add("brdrdot", Kw::Brdrdot); add("brdrdash", Kw::Brdrdash); add("brdrsh", Kw::Brdrsh);
        add("brdrnone", Kw::Brdrnone); add("brdrw", Kw::Brdrw); add("brdrcf", Kw::Brdrcf);
        add("brdrtbl", Kw::Brdrtbl);
        add("pngblip", Kw::PngBlip); add("jpegblip", Kw::JpegBlip); add("emfblip", Kw::EmfBlip);
        add("wmetafile", Kw::WMetafile); add("dibitmap", Kw::DiBitmap); add("wbitmap", Kw::WBitmap);
        add("macpict", Kw::MacPict); add("picw", Kw::Picw); add("pich", Kw::Pich);
        add("picwgoal", Kw::PicwGoal); add("pichgoal", Kw::PichGoal); add("picscalex", Kw::PicScaleX);
        add("picscaley", Kw::PicScaleY); add("wbmbitspixel", Kw::WbmBitsPixel);
        add("wbmwidthbytes", Kw::WbmWidthBytes); add("bin", Kw::Bin);
        return t;
    }();
    return table;
}

// Character properties as the control words give them, not yet resolved to fonts and colours.
// Equal states join into one run and find the same cached format, so a new field has to take part
// in the comparison, as the defaulted one ensures.
struct CharState
{
    // -1: no \f since the start or the last \plain, so the font of \deff applies.
    int font = -1;
    int size = 24; // half points
    int fg = 0;    // colour table index; 0 is "auto"
    // Colour table index; -1 and 0 both leave the background unset.
    int bg = -1;
    // Index into m_links, -1 outside a hyperlink's result.
    int link = -1;
    // underline: 1 single, 2 dotted, 3 dashed, 4 wave; vert: 1 superscript, 2 subscript; caps: 1
    // all capitals, 2 small capitals.
    quint8 bold = 0, italic = 0, strike = 0, underline = 0, vert = 0, caps = 0, hidden = 0;
    friend bool operator==(const CharState &, const CharState &) = default;
};

// Paragraph properties, measures in twips. endParagraph reads them at the paragraph mark, so a
// word anywhere before \par counts for the whole paragraph.
struct ParaState
{
    int align = 0;
    // A positive sl is a least line height and a negative one an exact height; with slMult it
    // counts in 240ths of a line.
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slMult = false;
    bool intbl = false;
    // -1 until \itap is read; both -1 and 0 leave the depth to \intbl.
    int itap = -1;
    bool pageBreakBefore = false;
    QList<QTextOption::Tab> tabs;
    int tabType = 0;   // for the next \tx
    QChar tabLeader;
};

// The state one pair of braces encloses. pushGroup copies it and popGroup drops the copy, which is
// how formatting set inside braces ends with them.
struct Group
{
    Dest dest = Dest::Text;
    // Copies never own, so finishDest runs once, at the brace of the group that held the
    // destination word, and not at inner braces.
    bool owner = false; // this group opened its destination
    CharState ch;
    ParaState pa;
    int uc = 1;
    bool nestProps = false; // inside \nesttableprops: row definitions of a nested table
};

// One font of the font table. The name is kept as raw bytes until finishFont, because its code
// page depends on \fcharset and \cpg.
struct FontEntry
{
    QByteArray nameBytes;
    QString name;
    int charset = 1;
    int codePage = 0; // \cpg, else from the character set
    // Set once the name is decoded; later bytes and another finishFont then change nothing.
    bool done = false;
};

// What one \pict group has given so far. \pict resets it and finishPicture takes it away, so
// nothing passes from one picture to the next.
struct PictState
{
    Kw type = Kw::Unknown;
    // Goals are twips and scales percent. picw and pich are taken as HIMETRIC for a \wmetafile and
    // as pixels for a \dibitmap or \wbitmap.
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    int bitsPixel = 1, widthBytes = 0;
    int mapMode = 8;
    QByteArray data;
    // First digit of a byte whose second has not come yet, else -1. It lasts between calls, since
    // a line break may part the two digits.
    int hexHigh = -1;
};

// A \field being read. It outlives the group of its instruction, because the result group that
// follows needs the instruction's text.
struct FieldState
{
    // Number of groups on the stack at \field; the field ends when fewer remain.
    size_t groupLevel = 0;
    QString inst;
    bool resultSeen = false;
    // Stays false when the result brought no text; a SYMBOL instruction then supplies the
    // character itself.
    bool resultHadText = false;
};

// The edge that the \brdr words act on, chosen by the \clbrdr or \trbrdr word before them.
enum class BorderTarget { None, CellT, CellL, CellB, CellR, RowT, RowL, RowB, RowR, RowH, RowV };

// A table still being read at one depth: its finished rows, the finished cells of the current row,
// and the blocks of the current cell.
struct OpenTable
{
    std::unique_ptr<Table> table = std::make_unique<Table>();
    Row row;
    Cell cell;
};

// -1 for anything but a hex digit, which lets picture data pass over line ends and blanks.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads one input: construct, call run once, then take blocks() and result. The bytes are only
// viewed and have to outlive the parser. The document is used for pictures alone; laying the
// blocks is left to the caller.
class Parser
{
public:
    Parser(QTextDocument *doc, QByteArrayView data) : m_doc(doc), m_data(data)
    {
        // The bottom group belongs to no brace. It keeps g() valid on empty input and after stray
        // closing braces.
        m_groups.reserve(64);
        m_groups.push_back(Group{});
    }

    void run();
    std::vector<Block> &blocks() { return m_top; }
    RtfReadResult result;

private:
    // --- tokens -------------------------------------------------------------
    void controlWord(const QByteArray &name, bool hasParam, int param);
    void controlSymbol(char c);
    void textBytes(const char *p, qsizetype n);
    void pushGroup();
    void popGroup();

    // --- text ---------------------------------------------------------------
    Group &g() { return m_groups.back(); }
    int codePageOf(int font) const;
    void flushBytes();
    void appendText(const QString &s);
    void appendChar(QChar c);
    void appendUnicode(int code);
    void flushRun();
    QTextCharFormat charFormat(const CharState &cs);
    QTextBlockFormat blockFormat(const ParaState &ps) const;

    // --- structure ----------------------------------------------------------
    int paraDepth() const;
    void ensureParagraphAt(int depth);
    void syncDepth(int depth);
    void openTable();
    void closeTable();
    std::vector<Block> &container();
    void endParagraph(bool force);
    void endCell(int depth);
    void endRow(int depth);
    RowDef &rowDef(int depth);
    CellDef &pendingCell(int depth);
    int defDepth() const;
    RowDef finishedRowDef(int depth);
    Border *borderTarget();

    // --- destinations -------------------------------------------------------
    void beginDest(Dest d);
    void finishDest(const Group &closing);
    void finishFont();
    void finishPicture();
    void fieldResultStarts();

    QTextDocument *m_doc;
    QByteArrayView m_data;
    std::vector<Group> m_groups;
    int m_overflow = 0; // groups beyond the depth limit, still counted
    bool m_starPending = false;
    int m_skip = 0;     // fallback characters still to skip after \u

    int m_docCodePage = 1252;
    int m_defaultFont = -1;
    QHash<int, FontEntry> m_fonts;
    // The font table entry being read, -1 before the first \f there.
    int m_curFont = -1;
    std::vector<QColor> m_colors; // invalid = auto
    QColor m_pendingColor;
    // Tells a black that was written from an entry without components, which is auto.
    bool m_colorTouched = false;
    QStringList m_links;

    ByteDecoder m_decoder;
    QByteArray m_bytes; // undecoded text bytes
    // Code page of everything in m_bytes; textBytes flushes before changing it.
    int m_bytesCodePage = 1252;

    QString m_runText;
    CharState m_runState;
    bool m_runStateSet = false;
    std::vector<std::pair<CharState, QTextCharFormat>> m_formats;

    Block m_para;
    int m_paraDepthUsed = -1; // depth of the paragraph once it has content

    std::vector<Block> m_top;
    // From the outermost table inwards, so the index plus one is the nesting depth.
    std::vector<OpenTable> m_open;
    // A definition stays in force until the next \trowd at its depth, so a row without its own
    // uses the one before.
    std::vector<RowDef> m_rowDefs; // index depth-1
    BorderTarget m_border = BorderTarget::None;
    // The unit of the width that follows; \trwWidth and \clwWidth are taken only when it is 2, a
    // share in fiftieths of a percent.
    int m_rowFts = 0;
    int m_cellFts = 0;

    PictState m_pict;
    std::vector<FieldState> m_fields;

    // The shape being read (\shp): the name of its property being read,
    // its rectangle in twips, and whether its picture was shown (then its
    // result, a copy for older readers, is not).
    QByteArray m_shapeProperty;
    int m_shapeLeft = 0, m_shapeTop = 0, m_shapeRight = 0, m_shapeBottom = 0;
    bool m_shapePictureShown = false;
};

// Walks the bytes once. Pending text is flushed before a brace or control word acts, because it
// belongs to the state in force when it was read. Hex escapes do not flush, so a double-byte
// character written as two escapes reaches the decoder in one piece.
void Parser::run()
{
    const char *p = m_data.data();
    const char *end = p + m_data.size();
    while (p < end) {
        const char c = *p;
        if (c == '{') {
            flushBytes();
            pushGroup();
            ++p;
        } else if (c == '}') {
            flushBytes();
            popGroup();
            ++p;
        } else if (c == '\\') {
            ++p;
            if (p >= end)
                break;
            if (isLetter(*p)) {
                const char *ns = p;
                while (p < end && isLetter(*p) && p - ns < 32)
                    ++p;
                while (p < end && isLetter(*p)) // overlong names are cut
                    ++p;
                const QByteArray name(ns, std::min<qsizetype>(p - ns, 32));
                bool hasParam = false;
                bool neg = false;
                qint64 param = 0;
                // A minus belongs to the number only when a digit follows; in \b-x the hyphen is
                // text.
                if (p < end && *p == '-' && p + 1 < end && *(p + 1) >= '0' && *(p + 1) <= '9') {
                    neg = true;
                    ++p;
                }
                int digits = 0;
                // Ten digits fit a qint64; further ones are consumed but not counted, so
                // 99999999999 is read as 9999999999 and later cut to 1000000.
                while (p < end && *p >= '0' && *p <= '9') {
                    if (digits < 10)
                        param = param * 10 + (*p - '0');
                    ++digits;
                    hasParam = true;
                    ++p;
                }
                // One space ends the control word and is swallowed; a second one is text.
                if (p < end && *p == ' ')
                    ++p;
                if (neg)
                    param = -param;
                // The raw bytes after \bin may hold braces and backslashes, so they are stepped
                // over here, before they could be read as syntax. The length is cut to what is
                // left of the input.
                if (name == "bin" && hasParam) {
                    flushBytes();
                    const qsizetype n = std::clamp<qint64>(param, 0, end - p);
                    if (g().dest == Dest::Pict)
                        m_pict.data.append(p, n);
                    p += n;
                    continue;
                }
                // Measures beyond a few hundred metres are noise; bounding them
                // keeps every sum of them far from overflow.
                param = std::clamp<qint64>(param, -kMaxParam, kMaxParam);
                controlWord(name, hasParam, int(param));
            } else if (*p == '\'') {
                ++p;
                // A broken escape loses its backslash, its quote and at most one digit; the rest
                // is read on as text.
                const int hi = p < end ? hexValue(*p) : -1;
                const int lo = p + 1 < end ? hexValue(*(p + 1)) : -1;
                if (hi >= 0 && lo >= 0) {
                    p += 2;
                    const char byte = char(hi * 16 + lo);
                    // An escaped byte counts as one fallback character.
                    if (m_skip > 0) {
                        --m_skip;
                    } else {
                        m_starPending = false;
                        textBytes(&byte, 1);
                    }
                } else if (hi >= 0) {
                    ++p;
                }
            } else if (*p == '\r' || *p == '\n') {
                // A backslash before a line end is a paragraph mark.
                ++p;
                controlWord(QByteArrayLiteral("par"), false, 0);
            } else {
                const char s = *p++;
                controlSymbol(s);
            }
        } else if (c == '\r' || c == '\n' || c == '\0') {
            // Line ends only wrap the source; they are not text, not even a blank.
            ++p;
        } else {
            const char *s = p;
            while (p < end && *p != '{' && *p != '}' && *p != '\\' && *p != '\r' && *p != '\n' && *p != '\0')
                ++p;
            qsizetype n = p - s;
            if (m_skip > 0) {
                const qsizetype k = std::min<qsizetype>(m_skip, n);
                m_skip -= int(k);
                s += k;
                n -= k;
            }
            if (n > 0) {
                m_starPending = false;
                textBytes(s, n);
            }
        }
    }
    flushBytes();
    // Unclosed groups: finish their destinations as if closed.
    while (m_groups.size() > 1)
        popGroup();
    // Text without a final \par still makes a paragraph. It has to end before the tables are
    // closed: endParagraph would otherwise open a new table to reach the paragraph's depth.
    flushRun();
    if (!m_para.inlines.empty())
        endParagraph(true);
    while (!m_open.empty())
        closeTable();
}

// Opens a group as a copy of the current one, so that everything inside starts from the state
// around it.
void Parser::pushGroup()
{
    // Fallback does not reach across a brace.
    m_skip = 0;
    if (m_groups.size() >= kMaxGroupDepth) {
        // The text of such a group uses the deepest group kept, and popGroup takes this count down
        // first, so that the braces still pair up.
        ++m_overflow;
        return;
    }
    Group copy = g();
    copy.owner = false;
    m_groups.push_back(std::move(copy));
    m_starPending = false;
}

// Drops the innermost state and finishes what began in it: first its destination, then its fields.
// The text must have been flushed before, as its formatting goes with the group.
void Parser::popGroup()
{
    m_skip = 0;
    m_starPending = false;
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_groups.size() <= 1)
        return; // a stray closing brace
    Group closing = std::move(m_groups.back());
    m_groups.pop_back();
    // The group is off the stack by now, so finishPicture sees the enclosing group through g().
    if (closing.owner)
        finishDest(closing);
    // A field begun with three groups on the stack ends when two remain.
    while (!m_fields.empty() && m_fields.back().groupLevel > m_groups.size()) {
        FieldState f = m_fields.back();
        m_fields.pop_back();
        if (!f.resultHadText) {
            // A SYMBOL field with no result shows its character.
            static const QRegularExpression sym(QStringLiteral("^\\s*SYMBOL\\s+(\\d+)(.*)$"));
            const auto m = sym.match(f.inst);
            if (m.hasMatch()) {
                const int code = m.captured(1).toInt();
                const QString rest = m.captured(2);
                // With the Symbol font named, the number is a code of that font, else a Unicode
                // one: SYMBOL 183 \f Symbol goes through symbolToUnicode, while SYMBOL 8226 gives
                // U+2022.
                if (rest.contains(QLatin1String("Symbol"), Qt::CaseInsensitive) && code < 256)
                    appendChar(symbolToUnicode(uchar(code)));
                else if (code > 0 && code < 0x110000)
                    appendUnicode(code);
            }
        }
    }
}

// Makes the current group a destination. Skip is final: a destination word inside a skipped group
// cannot bring its text back.
void Parser::beginDest(Dest d)
{
    Group &gr = g();
    if (gr.dest == Dest::Skip)
        return;
    gr.dest = d;
    gr.owner = true;
}

// Other destinations need no work at their end: colours are stored at each semicolon and field
// instructions as they are decoded.
void Parser::finishDest(const Group &closing)
{
    switch (closing.dest) {
    case Dest::FontTable:
        finishFont();
        break;
    case Dest::Pict:
        finishPicture();
        break;
    default:
        break;
    }
}

// Decodes the name of the current entry, once. It is called at the semicolon, at the next \f and
// at the end of the table, so an entry without its semicolon is finished too.
void Parser::finishFont()
{
    if (m_curFont < 0)
        return;
    FontEntry &f = m_fonts[m_curFont];
    if (f.done)
        return;
    QByteArray bytes = f.nameBytes.trimmed();
    if (bytes.endsWith(';'))
        bytes.chop(1);
    // An explicit \cpg wins over the character set.
    int cp = f.codePage ? f.codePage : codePageForCharset(f.charset, m_docCodePage);
    // The name of a symbol font is itself written in ordinary letters.
    if (cp == kCodePageSymbol)
        cp = 1252;
    QString name;
    m_decoder.decodeAppend(name, bytes, cp);
    f.name = name.trimmed();
    f.done = true;
}

// Code page for bytes written in a font. The name is asked first, for Symbol, then \cpg, then the
// character set; a font not in the table gets the document's code page.
int Parser::codePageOf(int font) const
{
    const auto it = m_fonts.constFind(font);
    if (it == m_fonts.cend())
        return m_docCodePage;
    if (isSymbolFontName(it->name))
        return kCodePageSymbol;
    if (it->codePage)
        return it->codePage;
    const int cp = codePageForCharset(it->charset, m_docCodePage);
    // Picture fonts other than Symbol have no letters: their bytes are kept
    // in the private use area so that they are written back unchanged.
    return cp == kCodePageSymbol ? kCodePagePictureFont : cp;
}

// Sends raw bytes to where the current destination keeps them. Body text and field instructions
// are only gathered, to be decoded by flushBytes; the other destinations use or drop their bytes
// at once.
void Parser::textBytes(const char *p, qsizetype n)
{
    switch (g().dest) {
    case Dest::Text:
    case Dest::FieldInst: {
        const int font = g().ch.font >= 0 ? g().ch.font : m_defaultFont;
        const int cp = codePageOf(font);
        // Bytes of two code pages must not meet in one decoding.
        if (!m_bytes.isEmpty() && cp != m_bytesCodePage)
            flushBytes();
        m_bytesCodePage = cp;
        m_bytes.append(p, n);
        break;
    }
    case Dest::FontTable:
        if (m_curFont >= 0) {
            FontEntry &f = m_fonts[m_curFont];
            // The semicolon ends the name, and what follows it up to the next \f is ignored.
            for (qsizetype i = 0; i < n; ++i) {
                if (p[i] == ';') {
                    finishFont();
                } else if (!f.done) {
                    f.nameBytes.append(p[i]);
                }
            }
        }
        break;
    case Dest::ColorTable:
        // Each semicolon closes one entry: \colortbl;\red255\green0\blue0; gives an invalid
        // colour, which is auto, at 0 and red at 1.
        for (qsizetype i = 0; i < n; ++i)
            if (p[i] == ';') {
                m_colors.push_back(m_colorTouched ? m_pendingColor : QColor());
                m_pendingColor = QColor(0, 0, 0);
                m_colorTouched = false;
            }
        break;
    case Dest::Pict:
        for (qsizetype i = 0; i < n; ++i) {
            const int v = hexValue(p[i]);
            if (v < 0)
                continue;
            if (m_pict.hexHigh < 0) {
                m_pict.hexHigh = v;
            } else {
                m_pict.data.append(char(m_pict.hexHigh * 16 + v));
                m_pict.hexHigh = -1;
            }
        }
        break;
    case Dest::ShapeName:
        // Bounds the growth of the name; only a short one, pib, is looked for later.
        if (m_shapeProperty.size() < 64)
            m_shapeProperty.append(p, std::min<qsizetype>(n, 64));
        break;
    // Loose text in a shape is dropped; its picture comes through a \pict nested in the property's
    // value.
    case Dest::Skip:
    case Dest::Shape:
    case Dest::ShapePicture:
        break;
    }
}

// Decodes the gathered bytes and hands them on under the current group's state. With nothing
// pending it does nothing, so it can be called at any point.
void Parser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    QString s;
    m_decoder.decodeAppend(s, m_bytes, m_bytesCodePage);
    // Cleared before appendText, which may end a paragraph and so come back to this method; the
    // same bytes would be added twice.
    m_bytes.clear();
    if (g().dest == Dest::FieldInst) {
        if (!m_fields.empty())
            m_fields.back().inst += s;
        return;
    }
    appendText(s);
}

// Adds decoded text to the current run. A new run starts only when the character state differs, so
// braces that change nothing do not split the text. Hidden text and text outside the body end
// here.
void Parser::appendText(const QString &s)
{
    if (s.isEmpty())
        return;
    const Group &gr = g();
    if (gr.dest == Dest::FieldInst) {
        if (!m_fields.empty())
            m_fields.back().inst += s;
        return;
    }
    if (gr.dest != Dest::Text || gr.ch.hidden)
        return;
    // Comes before the run is touched: a change of depth ends the old paragraph together with the
    // run gathered for it.
    ensureParagraphAt(paraDepth());
    if (!m_runStateSet || !(m_runState == gr.ch)) {
        flushRun();
        m_runState = gr.ch;
        m_runStateSet = true;
    }
    m_runText += s;
    if (!m_fields.empty() && m_fields.back().resultSeen)
        m_fields.back().resultHadText = true;
}

// Flushing first keeps the character behind the bytes read before it.
void Parser::appendChar(QChar c)
{
    flushBytes();
    appendText(QString(c));
}

void Parser::appendUnicode(int code)
{
    flushBytes();
    if (code < 0)
        code += 65536;
    const int font = g().ch.font >= 0 ? g().ch.font : m_defaultFont;
    if (codePageOf(font) == kCodePageSymbol) {
        if (code >= 0xF020 && code <= 0xF0FF)
            code -= 0xF000;
        if (code >= 0x20 && code <= 0xFF) {
            appendText(QString(symbolToUnicode(uchar(code))));
            return;
        }
    }
    // Zero and numbers outside Unicode add nothing.
    if (code <= 0 || code > 0x10FFFF)
        return;
    if (code > 0xFFFF) {
        appendText(QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1));
        return;
    }
    appendText(QString(QChar(char16_t(code))));
}

// Resolves a state against the font, colour and link tables. The cache goes by the state alone, so
// the font and colour tables have to be read before the text that refers to them.
QTextCharFormat Parser::charFormat(const CharState &cs)
{
    for (const auto &[state, fmt] : m_formats)
        if (state == cs)
            return fmt;
    QTextCharFormat f;
    const int font = cs.font >= 0 ? cs.font : m_defaultFont;
    const auto it = m_fonts.constFind(font);
    if (it != m_fonts.cend() && isSymbolFontName(it->name)) {
        // No family of its own: the signs are drawn in the document's
        // default font.
        f.setProperty(kSymbolRunProperty, true);
    } else if (it != m_fonts.cend() && !it->name.isEmpty()) {
        f.setFontFamilies(QStringList{it->name});
    }
    // Half points: 24 gives 12 points.
    f.setFontPointSize(qMax(1, cs.size) / 2.0);
    if (cs.bold)
        f.setFontWeight(QFont::Bold);
    if (cs.italic)
        f.setFontItalic(true);
    if (cs.strike)
        f.setFontStrikeOut(true);
    switch (cs.underline) {
    case 0: break;
    case 2: f.setUnderlineStyle(QTextCharFormat::DotLine); break;
    case 3: f.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
    case 4: f.setUnderlineStyle(QTextCharFormat::WaveUnderline); break;
    default: f.setFontUnderline(true); break;
    }
    if (cs.vert == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (cs.vert == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (cs.caps == 1)
        f.setFontCapitalization(QFont::AllUppercase);
    else if (cs.caps == 2)
        f.setFontCapitalization(QFont::SmallCaps);
    // Index 0, an index past the table and an auto entry all leave the foreground unset.
    if (cs.fg > 0 && cs.fg < int(m_colors.size()) && m_colors[cs.fg].isValid())
        f.setForeground(m_colors[cs.fg]);
    if (cs.bg > 0 && cs.bg < int(m_colors.size()) && m_colors[cs.bg].isValid())
        f.setBackground(m_colors[cs.bg]);
    if (cs.link >= 0 && cs.link < m_links.size()) {
        f.setAnchor(true);
        f.setAnchorHref(m_links[cs.link]);
    }
    // The bound keeps the linear search short; states beyond it are resolved anew each time.
    if (m_formats.size() < 256)
        m_formats.emplace_back(cs, f);
    return f;
}

// Converts twips to pixels, fifteen to one. Measures of 0 are left unset in the format.
QTextBlockFormat Parser::blockFormat(const ParaState &ps) const
{
    QTextBlockFormat f;
    switch (ps.align) {
    case 1: f.setAlignment(Qt::AlignHCenter); break;
    case 2: f.setAlignment(Qt::AlignRight); break;
    case 3: f.setAlignment(Qt::AlignJustify); break;
    default: f.setAlignment(Qt::AlignLeft); break;
    }
    if (ps.li)
        f.setLeftMargin(ps.li / kTwipsPerPx);
    if (ps.ri)
        f.setRightMargin(ps.ri / kTwipsPerPx);
    if (ps.fi)
        f.setTextIndent(ps.fi / kTwipsPerPx);
    if (ps.sb)
        f.setTopMargin(ps.sb / kTwipsPerPx);
    if (ps.sa)
        f.setBottomMargin(ps.sa / kTwipsPerPx);
    if (ps.sl != 0) {
        if (ps.slMult) {
            // 240 is single spacing, so 360 gives 150 percent.
            if (ps.sl > 0)
                f.setLineHeight(ps.sl * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
        } else if (ps.sl > 0) {
            // 300 twips make the line at least 20 pixels high.
            f.setLineHeight(ps.sl / kTwipsPerPx, QTextBlockFormat::MinimumHeight);
        } else {
            // -300 makes it exactly 20 pixels, whatever stands in it.
            f.setLineHeight(-ps.sl / kTwipsPerPx, QTextBlockFormat::FixedHeight);
        }
    }
    if (!ps.tabs.isEmpty())
        f.setTabPositions(ps.tabs);
    if (ps.pageBreakBefore)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return f;
}

// Closes the run into an inline, formatted by the state it was gathered in and not by the group's
// present one.
void Parser::flushRun()
{
    if (m_runText.isEmpty())
        return;
    Inline in;
    in.text = std::move(m_runText);
    in.format = charFormat(m_runState);
    m_para.inlines.push_back(std::move(in));
    m_runText.clear();
}

// The table depth the group asks for: \itap when above 0, else 1 with \intbl, else 0 for text
// outside tables.
int Parser::paraDepth() const
{
    const ParaState &ps = m_groups.back().pa;
    const int d = ps.itap > 0 ? ps.itap : (ps.intbl ? 1 : 0);
    return std::min(d, kMaxTableDepth);
}

// Ties the paragraph to the depth of its first content. While it is empty the depth may still
// move; once it has content, another depth ends it and starts a new one.
void Parser::ensureParagraphAt(int depth)
{
    if (m_paraDepthUsed >= 0 && m_paraDepthUsed != depth && (!m_para.inlines.empty() || !m_runText.isEmpty())) {
        // The nesting changed inside a paragraph: what came before stays where it was.
        flushRun();
        endParagraph(true);
    }
    if (m_paraDepthUsed < 0 || (m_para.inlines.empty() && m_runText.isEmpty()))
        m_paraDepthUsed = depth;
}

// Closes or opens tables until exactly this many are open; at most one of the loops has work.
void Parser::syncDepth(int depth)
{
    while (int(m_open.size()) > depth)
        closeTable();
    while (int(m_open.size()) < depth)
        openTable();
}

void Parser::openTable()
{
    m_open.emplace_back();
}

// Ends the innermost table and puts it as one block into the cell or list around it. A table
// without rows leaves nothing behind.
void Parser::closeTable()
{
    if (m_open.empty())
        return;
    OpenTable t = std::move(m_open.back());
    // Popped before container() is asked, so that the table lands in the enclosing cell and not in
    // its own.
    m_open.pop_back();
    // The depth the table had while open, which selects its row definition.
    const int depth = int(m_open.size()) + 1;
    // A row left open (no \row at the end): keep what it holds.
    if (!t.cell.blocks.empty())
        t.row.cells.push_back(std::move(t.cell));
    if (!t.row.cells.empty()) {
        t.row.def = finishedRowDef(depth);
        t.table->rows.push_back(std::move(t.row));
    }
    if (t.table->rows.empty())
        return;
    Block b;
    b.isTable = true;
    b.table = std::move(t.table);
    container().push_back(std::move(b));
}

// Where finished blocks go: the current cell of the innermost table, else the top list. The
// reference holds only until a table is opened or closed.
std::vector<Block> &Parser::container()
{
    return m_open.empty() ? m_top : m_open.back().cell.blocks;
}

// Ends the paragraph even when it is empty, since that is a blank line. Its formats come from the
// group at the mark, but its depth from where its content began.
void Parser::endParagraph(bool force)
{
    flushBytes();
    flushRun();
    Q_UNUSED(force);
    const int depth = m_paraDepthUsed >= 0 ? m_paraDepthUsed : paraDepth();
    // Has to precede container(), which goes by the tables open at that moment.
    syncDepth(depth);
    m_para.format = blockFormat(g().pa);
    m_para.markFormat = charFormat(g().ch);
    // The mark belongs to no link, even when the group at the mark does.
    m_para.markFormat.setAnchor(false);
    m_para.markFormat.clearProperty(QTextFormat::AnchorHref);
    container().push_back(std::move(m_para));
    m_para = Block{};
    m_paraDepthUsed = -1;
}

// Ends the cell's last paragraph and moves the gathered blocks into the row. Each call makes one
// cell, even an empty one, which keeps the cells in step with their definitions, as the two are
// matched by position.
void Parser::endCell(int depth)
{
    flushBytes();
    flushRun();
    depth = std::clamp(depth, 1, kMaxTableDepth);
    // Text begun at another depth first becomes a paragraph there; the cell then gets its own last
    // one.
    if (!m_para.inlines.empty() && m_paraDepthUsed >= 0 && m_paraDepthUsed != depth)
        endParagraph(true);
    m_paraDepthUsed = depth;
    endParagraph(true); // the cell's last paragraph ends with the cell mark
    syncDepth(depth);
    OpenTable &t = m_open.back();
    t.row.cells.push_back(std::move(t.cell));
    t.cell = Cell{};
}

// Completes a row: a cell that missed its mark is saved and the definition attached. Rows without
// cells are dropped, and so are those past 4096, the number emitTable lays.
void Parser::endRow(int depth)
{
    flushBytes();
    flushRun();
    depth = std::clamp(depth, 1, kMaxTableDepth);
    if (!m_para.inlines.empty())
        endCell(depth); // cell text without its \cell
    // Closing a nested table puts it into this row's current cell, so the look for leftover blocks
    // has to come after.
    syncDepth(depth);
    OpenTable &t = m_open.back();
    if (!t.cell.blocks.empty()) {
        t.row.cells.push_back(std::move(t.cell));
        t.cell = Cell{};
    }
    t.row.def = finishedRowDef(depth);
    if (!t.row.cells.empty() && t.table->rows.size() < 4096)
        t.table->rows.push_back(std::move(t.row));
    t.row = Row{};
}

// Grows the list on demand. Growing may move the entries, so a reference must not be kept across a
// call with a greater depth.
RowDef &Parser::rowDef(int depth)
{
    depth = std::clamp(depth, 1, kMaxTableDepth);
    if (int(m_rowDefs.size()) < depth)
        m_rowDefs.resize(depth);
    return m_rowDefs[depth - 1];
}

// Properties stand before the \cellx that ends their cell: \clvmgf\cellx1440 marks the cell whose
// right edge is 1440.
CellDef &Parser::pendingCell(int depth)
{
    RowDef &rd = rowDef(depth);
    // The cell being defined is the one after the last \cellx: kept as a
    // trailing entry with right == -1 until its \cellx arrives.
    if (rd.cells.empty() || rd.cells.back().right >= 0) {
        CellDef d;
        d.right = -1;
        rd.cells.push_back(d);
    }
    return rd.cells.back();
}

// Outside \nesttableprops the row words describe the outermost table; inside it, the table at the
// paragraph's depth, which is at least 2.
int Parser::defDepth() const
{
    return m_groups.back().nestProps ? std::max(2, paraDepth()) : 1;
}

// A copy, since the definition stays in force for the rows that follow. An entry whose \cellx
// never came has no right edge and is left out.
RowDef Parser::finishedRowDef(int depth)
{
    RowDef def = rowDef(depth);
    std::erase_if(def.cells, [](const CellDef &d) { return d.right < 0; });
    return def;
}

// Null when no edge is selected, as after \trowd and \cellx; the border words then do nothing.
// Asking for a side of a cell starts its pending entry.
Border *Parser::borderTarget()
{
    const int depth = defDepth();
    RowDef &rd = rowDef(depth);
    switch (m_border) {
    case BorderTarget::CellT: return &pendingCell(depth).top;
    case BorderTarget::CellL: return &pendingCell(depth).left;
    case BorderTarget::CellB: return &pendingCell(depth).bottom;
    case BorderTarget::CellR: return &pendingCell(depth).right_;
    case BorderTarget::RowT: return &rd.top;
    case BorderTarget::RowL: return &rd.left_;
    case BorderTarget::RowB: return &rd.bottom;
    case BorderTarget::RowR: return &rd.right;
    case BorderTarget::RowH: return &rd.inH;
    case BorderTarget::RowV: return &rd.inV;
    case BorderTarget::None: break;
    }
    return nullptr;
}

// Runs at \fldrslt and needs the instruction read by then. A HYPERLINK puts the index of its
// target into this group's character state; inner groups inherit it, and it ends with the result's
// brace.
void Parser::fieldResultStarts()
{
    if (m_fields.empty())
        return;
    FieldState &f = m_fields.back();
    f.resultSeen = true;
    static const QRegularExpression link(
        QStringLiteral("^\\s*HYPERLINK\\s+(?:\"([^\"]*)\"|(\\S+))?(?:.*?\\\\l\\s+\"([^\"]*)\")?"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = link.match(f.inst);
    if (!m.hasMatch())
        return;
    // A quoted target is capture 1, a bare one capture 2, and the place named after \l capture 3:
    // HYPERLINK "page" \l "top" gives page#top.
    QString href = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    if (!m.captured(3).isEmpty())
        href += QLatin1Char('#') + m.captured(3);
    if (href.isEmpty())
        return;
    // Equal targets share an index, so their states compare equal and use the same cached format.
    int idx = m_links.indexOf(href);
    if (idx < 0) {
        m_links << href;
        idx = int(m_links.size()) - 1;
    }
    g().ch.link = idx;
}

// Takes a backslash followed by neither a letter, a hex quote nor a line end. Each symbol counts
// as one fallback character, an escaped brace too.
void Parser::controlSymbol(char c)
{
    flushBytes();
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    switch (c) {
    case '*':
        // Returns past the reset below, because the mark has to last until the next control word.
        m_starPending = true;
        return;
    case '\\': case '{': case '}': {
        m_starPending = false;
        const char b = c;
        // Passed on as a raw byte, so that other destinations get it as well: the \l of a link
        // instruction is written with two backslashes and reaches the instruction's text this way.
        textBytes(&b, 1);
        return;
    }
    // No-break space, soft hyphen and no-break hyphen, in this order.
    case '~': appendChar(QChar(0x00A0)); break;
    case '-': appendChar(QChar(0x00AD)); break;
    case '_': appendChar(QChar(0x2011)); break;
    case '|': case ':': break;
    case '\t': appendChar(QLatin1Char('\t')); break;
    default: break;
    }
    m_starPending = false;
}

// Applies one control word to the current group. The order of the checks counts: fallback is
// counted off first, then \* is settled, then a skipped group ignores the word, and only what is
// left acts.
void Parser::controlWord(const QByteArray &name, bool hasParam, int param)
{
    flushBytes();
    const auto it = keywords().constFind(name);
    const Kw kw = it == keywords().cend() ? Kw::Unknown : it.value();
    const bool star = m_starPending;
    m_starPending = false;
    if (m_skip > 0 && kw != Kw::U) {
        // A control word stands for one fallback character.
        --m_skip;
        return;
    }
    Group &gr = g();
    // \* marks a destination that a reader may drop. Only the listed ones are read; any other word
    // after it, known or not, makes the group a skipped one.
    if (star) {
        switch (kw) {
        case Kw::ShpPict: case Kw::FldInst: case Kw::NestTableProps: case Kw::Pict: case Kw::FontTable:
        case Kw::ColorTable: case Kw::ShpInst:
            break;
        default:
            beginDest(Dest::Skip);
            return;
        }
    }
    if (gr.dest == Dest::Skip)
        return;
    CharState &ch = gr.ch;
    ParaState &pa = gr.pa;
    // For switches: \b and \b1 turn on, \b0 turns off.
    const int on = hasParam ? param : 1;
    switch (kw) {
    case Kw::Unknown:
    case Kw::Rtf:
        break;
    case Kw::Ansi: m_docCodePage = 1252; break;
    case Kw::Mac: m_docCodePage = 10000; break;
    case Kw::Pc: m_docCodePage = 437; break;
    case Kw::Pca: m_docCodePage = 850; break;
    case Kw::AnsiCpg:
        if (param > 0)
            m_docCodePage = param;
        break;
    case Kw::Deff: m_defaultFont = param; break;
    case Kw::Uc: gr.uc = std::clamp(param, 0, 16); break;
    case Kw::U:
        appendUnicode(param);
        m_skip = gr.uc;
        break;

    case Kw::FontTable: beginDest(Dest::FontTable); break;
    case Kw::ColorTable:
        beginDest(Dest::ColorTable);
        m_colors.clear();
        m_pendingColor = QColor(0, 0, 0);
        m_colorTouched = false;
        break;
    case Kw::Pict:
        beginDest(Dest::Pict);
        m_pict = PictState{};
        break;
    case Kw::Field:
        // The group that holds \field is on the stack already and is counted.
        m_fields.push_back(FieldState{m_groups.size(), {}, false, false});
        // With more than 64 fields open the outermost is forgotten; text of its result is kept
        // elsewhere and stays.
        if (m_fields.size() > 64)
            m_fields.erase(m_fields.begin());
        break;
    case Kw::FldInst: beginDest(Dest::FieldInst); break;
    case Kw::FldRslt: fieldResultStarts(); break;
    case Kw::Object: case Kw::Result: case Kw::ShpPict:
        break; // their content is what is shown
    case Kw::Shp:
        m_shapePictureShown = false;
        m_shapeLeft = m_shapeTop = m_shapeRight = m_shapeBottom = 0;
        break;
    case Kw::ShpRslt:
        // The result repeats the shape for readers that cannot draw it.
        if (m_shapePictureShown)
            beginDest(Dest::Skip);
        break;
    case Kw::ShpInst:
        beginDest(Dest::Shape);
        break;
    case Kw::ShpLeft: case Kw::ShpTop: case Kw::ShpRight: case Kw::ShpBottom:
        if (gr.dest == Dest::Shape) {
            const int v = std::clamp(param, -kMaxShapeTwips, kMaxShapeTwips);
            (kw == Kw::ShpLeft ? m_shapeLeft : kw == Kw::ShpTop ? m_shapeTop : kw == Kw::ShpRight ? m_shapeRight
                                                                                                   : m_shapeBottom) = v;
        }
        break;
    case Kw::Sn:
        // Of a shape's properties only its picture is read.
        if (gr.dest != Dest::Shape) {
            beginDest(Dest::Skip);
            break;
        }
        m_shapeProperty.clear();
        beginDest(Dest::ShapeName);
        break;
    case Kw::Sv:
        // The name read by the \sn before it decides: only the value of pib is entered, for the
        // picture nested in it.
        beginDest(gr.dest == Dest::Shape && m_shapeProperty.trimmed() == "pib" ? Dest::ShapePicture : Dest::Skip);
        break;
    case Kw::NestTableProps:
        // Lasts until the brace closes, so the row words of this group go to the nested table's
        // definition.
        gr.nestProps = true;
        break;
    case Kw::NonShpPict: case Kw::NoNestTables: case Kw::SkipDest:
        beginDest(Dest::Skip);
        break;

    case Kw::F:
        if (gr.dest == Dest::FontTable) {
            // A new \f ends the entry before it. A number given twice keeps the later entry.
            finishFont();
            m_curFont = param;
            m_fonts[param] = FontEntry{};
        } else {
            ch.font = param;
        }
        break;
    case Kw::FCharset:
        if (gr.dest == Dest::FontTable && m_curFont >= 0)
            m_fonts[m_curFont].charset = param;
        break;
    case Kw::Cpg:
        if (gr.dest == Dest::FontTable && m_curFont >= 0 && param > 0)
            m_fonts[m_curFont].codePage = param;
        break;
    case Kw::Red: m_pendingColor.setRed(std::clamp(param, 0, 255)); m_colorTouched = true; break;
    case Kw::Green: m_pendingColor.setGreen(std::clamp(param, 0, 255)); m_colorTouched = true; break;
    case Kw::Blue: m_pendingColor.setBlue(std::clamp(param, 0, 255)); m_colorTouched = true; break;

    case Kw::Plain: {
        const int link = ch.link;
        ch = CharState{};
        ch.link = link; // a hyperlink's result keeps its link through \plain
        break;
    }
    case Kw::B: ch.bold = on != 0; break;
    case Kw::I: ch.italic = on != 0; break;
    case Kw::Ul: ch.underline = on != 0 ? 1 : 0; break;
    case Kw::UlNone: ch.underline = 0; break;
    case Kw::UlStyle:
        // The order of the tests counts: uldash is dashed, uld dotted, ulwave and ululdbwave are
        // waves, and uldb falls through to a single line.
        if (hasParam && param == 0)
            ch.underline = 0;
        else if (name.startsWith("uld") && !name.startsWith("uldb") && name != "uld")
            ch.underline = 3;
        else if (name == "uld")
            ch.underline = 2;
        else if (name.contains("wave"))
            ch.underline = 4;
        else
            ch.underline = 1;
        break;
    case Kw::Strike: ch.strike = on != 0; break;
    case Kw::Super: ch.vert = 1; break;
    case Kw::Sub: ch.vert = 2; break;
    case Kw::NoSuperSub: ch.vert = 0; break;
    case Kw::Up: ch.vert = on != 0 ? 1 : 0; break;
    case Kw::Dn: ch.vert = on != 0 ? 2 : 0; break;
    // Without a positive number the size is 24 half points; the upper bound is 1638 points.
    case Kw::Fs: ch.size = hasParam && param > 0 ? std::min(param, 3276) : 24; break;
    case Kw::Cf: ch.fg = std::max(0, param); break;
    case Kw::Cb: case Kw::Highlight: ch.bg = param; break;
    case Kw::Caps: ch.caps = on != 0 ? 1 : 0; break;
    case Kw::Scaps: ch.caps = on != 0 ? 2 : 0; break;
    case Kw::V: ch.hidden = on != 0; break;

    case Kw::Par:
    case Kw::Sect:
        // A mark inside a field instruction or another destination must not end a paragraph of the
        // body.
        if (gr.dest == Dest::Text)
            endParagraph(false);
        break;
    case Kw::Page:
        if (gr.dest == Dest::Text)
            endParagraph(false);
        break;
    case Kw::Line: appendChar(QChar::LineSeparator); break;
    case Kw::Tab: appendChar(QLatin1Char('\t')); break;
    case Kw::Emdash: appendChar(QChar(0x2014)); break;
    case Kw::Endash: appendChar(QChar(0x2013)); break;
    case Kw::Bullet: appendChar(QChar(0x2022)); break;
    case Kw::Lquote: appendChar(QChar(0x2018)); break;
    case Kw::Rquote: appendChar(QChar(0x2019)); break;
    case Kw::Ldblquote: appendChar(QChar(0x201C)); break;
    case Kw::Rdblquote: appendChar(QChar(0x201D)); break;
    case Kw::Emspace: appendChar(QChar(0x2003)); break;
    case Kw::Enspace: appendChar(QChar(0x2002)); break;
    case Kw::Qmspace: appendChar(QChar(0x2005)); break;
    case Kw::Zwj: appendChar(QChar(0x200D)); break;
    case Kw::Zwnj: appendChar(QChar(0x200C)); break;
    case Kw::Ltrmark: case Kw::Rtlmark: break;

    case Kw::Pard:
        // Drops \intbl and \itap too, so the text is outside tables until they are given again.
        pa = ParaState{};
        break;
    case Kw::Ql: pa.align = 0; break;
    case Kw::Qc: pa.align = 1; break;
    case Kw::Qr: pa.align = 2; break;
    case Kw::Qj: pa.align = 3; break;
    case Kw::Li: pa.li = param; break;
    case Kw::Ri: pa.ri = param; break;
    case Kw::Fi: pa.fi = param; break;
    case Kw::Sb: pa.sb = std::max(0, param); break;
    case Kw::Sa: pa.sa = std::max(0, param); break;
    case Kw::Sl: pa.sl = hasParam ? param : 0; break;
    case Kw::SlMult: pa.slMult = on != 0; break;
    case Kw::Tqr: pa.tabType = 2; break;
    case Kw::Tqc: pa.tabType = 1; break;
    case Kw::Tqdec: pa.tabType = 3; break;
    case Kw::Tldot: pa.tabLeader = QLatin1Char('.'); break;
    case Kw::Tlhyph: pa.tabLeader = QLatin1Char('-'); break;
    case Kw::Tlul: case Kw::Tlth: pa.tabLeader = QLatin1Char('_'); break;
    case Kw::Tleq: pa.tabLeader = QLatin1Char('='); break;
    case Kw::Tx:
    case Kw::Tb:
        // A type word acts on the next stop only, so it is reset below even when the stop itself
        // is one too many.
        if (pa.tabs.size() < 64) {
            QTextOption::Tab t;
            t.position = std::max(0, param) / kTwipsPerPx;
            t.type = pa.tabType == 2 ? QTextOption::RightTab
                     : pa.tabType == 1 ? QTextOption::CenterTab
                     : pa.tabType == 3 ? QTextOption::DelimiterTab
                                       : QTextOption::LeftTab;
            // Decimal tabs align on the comma.
            if (pa.tabType == 3)
                t.delimiter = QLatin1Char(',');
            pa.tabs << t;
        }
        pa.tabType = 0;
        pa.tabLeader = QChar();
        break;
    case Kw::InTbl: pa.intbl = true; break;
    case Kw::Itap: pa.itap = std::clamp(param, 0, kMaxTableDepth); break;
    case Kw::PageBb: pa.pageBreakBefore = on != 0; break;

    case Kw::Trowd: {
        // Without a fresh start the row would add its cells to those of the row before.
        rowDef(defDepth()) = RowDef{};
        m_border = BorderTarget::None;
        break;
    }
    case Kw::Trgaph: rowDef(defDepth()).gap = param; break;
    case Kw::Trleft: rowDef(defDepth()).left = param; break;
    case Kw::Trql: rowDef(defDepth()).align = 0; break;
    case Kw::Trqc: rowDef(defDepth()).align = 1; break;
    case Kw::Trqr: rowDef(defDepth()).align = 2; break;
    case Kw::Trhdr: rowDef(defDepth()).header = true; break;
    case Kw::TrftsWidth:
        m_rowFts = param;
        break;
    case Kw::TrwWidth:
        if (m_rowFts == 2)
            rowDef(defDepth()).widthPct = param;
        break;
    case Kw::Cellx: {
        const int depth = defDepth();
        RowDef &rd = rowDef(depth);
        // With 64 entries in the list the word sets no further edge.
        if (rd.cells.size() < 64) {
            CellDef &d = pendingCell(depth);
            // Not below 0, because a negative edge marks an entry still waiting for its \cellx.
            d.right = std::max(0, param);
        }
        m_border = BorderTarget::None;
        break;
    }
    case Kw::Clvmgf: pendingCell(defDepth()).vmerge = 1; break;
    case Kw::Clvmrg: pendingCell(defDepth()).vmerge = 2; break;
    case Kw::Clmgf: pendingCell(defDepth()).hmerge = 1; break;
    case Kw::Clmrg: pendingCell(defDepth()).hmerge = 2; break;
    case Kw::Clcbpat:
        // Index 0, auto, leaves the cell without shading.
        if (param > 0 && param < int(m_colors.size()))
            pendingCell(defDepth()).shading = m_colors[param];
        break;
    case Kw::Clvertalt: pendingCell(defDepth()).valign = 0; break;
    case Kw::Clvertalc: pendingCell(defDepth()).valign = 1; break;
    case Kw::Clvertalb: pendingCell(defDepth()).valign = 2; break;
    case Kw::ClftsWidth:
        m_cellFts = param;
        break;
    case Kw::ClwWidth:
        if (m_cellFts == 2)
            pendingCell(defDepth()).widthPct = param;
        break;
    case Kw::Clbrdrt: m_border = BorderTarget::CellT; break;
    case Kw::Clbrdrl: m_border = BorderTarget::CellL; break;
    case Kw::Clbrdrb: m_border = BorderTarget::CellB; break;
    case Kw::Clbrdrr: m_border = BorderTarget::CellR; break;
    case Kw::Trbrdrt: m_border = BorderTarget::RowT; break;
    case Kw::Trbrdrl: m_border = BorderTarget::RowL; break;
    case Kw::Trbrdrb: m_border = BorderTarget::RowB; break;
    case Kw::Trbrdrr: m_border = BorderTarget::RowR; break;
    case Kw::Trbrdrh: m_border = BorderTarget::RowH; break;
    case Kw::Trbrdrv: m_border = BorderTarget::RowV; break;
    case Kw::Brdrs: case Kw::Brdrth: case Kw::Brdrdb: case Kw::Brdrdot: case Kw::Brdrdash: case Kw::Brdrsh:
        // The kind of line is not kept. The word turns the border on at 15 twips, one pixel,
        // unless \brdrw has given a width before it.
        if (Border *b = borderTarget())
            if (b->widthTwips < 0)
                b->widthTwips = 15;
        break;
    case Kw::Brdrnone: case Kw::Brdrtbl:
        if (Border *b = borderTarget())
            b->widthTwips = -1;
        break;
    case Kw::Brdrw:
        if (Border *b = borderTarget())
            b->widthTwips = std::clamp(param, 1, 1000);
        break;
    case Kw::Brdrcf:
        // An auto entry is stored as an invalid colour, which applyBorder draws black.
        if (Border *b = borderTarget())
            if (param >= 0 && param < int(m_colors.size()))
                b->color = m_colors[param];
        break;
    case Kw::Cell:
        if (gr.dest == Dest::Text)
            endCell(1);
        break;
    case Kw::NestCell:
        // The word names no depth, so the paragraph's own decides, at least 2.
        if (gr.dest == Dest::Text)
            endCell(std::max(2, paraDepth()));
        break;
    case Kw::Row:
        if (gr.dest == Dest::Text)
            endRow(1);
        break;
    case Kw::NestRow:
        if (gr.dest == Dest::Text)
            endRow(std::max(2, paraDepth()));
        break;

    case Kw::PngBlip: case Kw::JpegBlip: case Kw::EmfBlip: case Kw::MacPict: case Kw::DiBitmap:
    case Kw::WBitmap:
        if (gr.dest == Dest::Pict)
            m_pict.type = kw;
        break;
    case Kw::WMetafile:
        if (gr.dest == Dest::Pict) {
            m_pict.type = kw;
            m_pict.mapMode = hasParam ? param : 1;
        }
        break;
    case Kw::Picw: m_pict.picw = param; break;
    case Kw::Pich: m_pict.pich = param; break;
    case Kw::PicwGoal: m_pict.goalw = param; break;
    case Kw::PichGoal: m_pict.goalh = param; break;
    case Kw::PicScaleX: m_pict.scalex = param; break;
    case Kw::PicScaleY: m_pict.scaley = param; break;
    case Kw::WbmBitsPixel: m_pict.bitsPixel = param; break;
    case Kw::WbmWidthBytes: m_pict.widthBytes = param; break;
    case Kw::Bin:
        break; // handled by the tokenizer
    }
}

// Turns a finished \pict into an image, registers it with the document and places it in the text.
// In order: the shown size, room for the image, decoding, a placeholder where that fails, and the
// scaling. It runs once the picture's group is popped, so g() is the group around it.
void Parser::finishPicture()
{
    // Taken away first, so that each return below leaves an empty state.
    PictState pict = std::move(m_pict);
    m_pict = PictState{};
    if (pict.data.isEmpty())
        return;
    // A shape's picture is as large as the shape, unless it says its size.
    const bool shapePicture = g().dest == Dest::ShapePicture;
    if (shapePicture) {
        m_shapePictureShown = true;
        // Needs a positive extent both ways. A shape from 0 to 1500 twips makes its picture 100
        // pixels wide.
        if (pict.goalw <= 0 && pict.goalh <= 0 && m_shapeRight > m_shapeLeft && m_shapeBottom > m_shapeTop) {
            pict.goalw = m_shapeRight - m_shapeLeft;
            pict.goalh = m_shapeBottom - m_shapeTop;
        }
    }
    PictureSource source;
    source.data = pict.data;
    switch (pict.type) {
    case Kw::PngBlip: source.format = PictureFormat::Png; break;
    case Kw::JpegBlip: source.format = PictureFormat::Jpeg; break;
    case Kw::EmfBlip: source.format = PictureFormat::Emf; break;
    case Kw::WMetafile: source.format = PictureFormat::Wmf; break;
    case Kw::DiBitmap: source.format = PictureFormat::Dib; break;
    // Where the group named no format handled above, the bytes decide.
    default: source.format = detectPictureFormat(pict.data); break;
    }
    const bool metafile = source.format == PictureFormat::Wmf || source.format == PictureFormat::Emf;

    // Shown size: the goal size in twips, else the picture's own.
    QSizeF natural;
    if (metafile) {
        // 2540 units are an inch, so a width of 2540 becomes 96 pixels.
        if (pict.picw > 0 && pict.pich > 0 && source.format == PictureFormat::Wmf)
            natural = QSizeF(pict.picw, pict.pich) * (96.0 / 2540); // HIMETRIC
        const QSizeF own = metafileNaturalSize(pict.data);
        if (natural.isEmpty())
            natural = own;
    } else if (pict.picw > 0 && pict.pich > 0 && pict.type != Kw::PngBlip && pict.type != Kw::JpegBlip) {
        // These are pixels already. PNG and JPEG are left out; without a goal size they take the
        // size of the decoded image further down.
        natural = QSizeF(pict.picw, pict.pich);
    }
    // Each side chooses for itself, so a goal width alone goes with the natural height.
    QSizeF shown(pict.goalw > 0 ? pict.goalw / kTwipsPerPx : natural.width(),
                 pict.goalh > 0 ? pict.goalh / kTwipsPerPx : natural.height());

    QImage image;
    bool placeholder = false;
    // Each picture takes its decoded size from what the document's pictures
    // may take in all, before it is decoded where its size is declared; one
    // past that is the small sign.
    bool pastBound = false;
    switch (source.format) {
    case PictureFormat::Wmf:
    case PictureFormat::Emf: {
        if (shown.isEmpty())
            shown = QSizeF(96, 96);
        // The rendering asks for twice the scaled size: 200 by 100 pixels at 50 percent are 100 by
        // 50, asked for as 200 by 100.
        const QSizeF scaled(shown.width() * qMax(1, pict.scalex) / 100.0, shown.height() * qMax(1, pict.scaley) / 100.0);
        const QSize render = metafileRenderSize(scaled * 2);
        // Asked before rendering, so a refused picture does not cost the memory of its image.
        if (!takePictureRoom(m_doc, render)) {
            pastBound = true;
            break;
        }
        const MetafilePlayback pb = source.format == PictureFormat::Wmf ? renderWmf(pict.data, render)
                                                                        : renderEmf(pict.data, render);
        image = pb.image;
        // What could be drawn is still shown, though the picture counts as a placeholder.
        placeholder = !pb.unsupported.isEmpty();
        if (pict.picw > 0 && pict.pich > 0)
            source.metafileExtent = QSize(pict.picw, pict.pich);
        break;
    }
    case PictureFormat::Unknown:
        // The width, height, row length and depth of these bits come from the words of the \pict
        // group, not from the bytes.
        if (pict.type == Kw::WBitmap) {
            const int w = pict.picw, h = pict.pich;
            if (w > 0 && h > 0 && !takePictureRoom(m_doc, QSize(w, h))) {
                pastBound = true;
                break;
            }
            image = decodeDdb(pict.data, w, h, pict.widthBytes, pict.bitsPixel);
            if (!image.isNull()) {
                // Kept as a DIB so that it can be written back in a standard form.
                source.format = PictureFormat::Png;
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                image.save(&buf, "PNG");
                source.data = png;
            }
        }
        break;
    default: {
        // The declared size lets the room be asked for before decoding. Where none is declared,
        // the image is decoded first and dropped again if its room is refused.
        const QSize declared = pictureNaturalSize(pict.data, source.format).toSize();
        if (!declared.isEmpty() && !takePictureRoom(m_doc, declared)) {
            pastBound = true;
            break;
        }
        image = decodePicture(pict.data, source.format);
        if (declared.isEmpty() && !image.isNull() && !takePictureRoom(m_doc, image.size())) {
            image = QImage();
            pastBound = true;
        }
        break;
    }
    }
    if (!pastBound && image.isNull()) {
        // Not decodable (a Macintosh picture, damaged bytes): a placeholder
        // of the same size keeps the layout.
        if (shown.isEmpty())
            shown = QSizeF(32, 32);
        image = placeholderImage(shown.toSize());
        placeholder = true;
        // The bytes that could not be decoded are not registered with the placeholder.
        source = PictureSource{};
        pastBound = !takePictureRoom(m_doc, image.size());
    }
    if (pastBound) {
        // Its bytes stay with the sign: the document written again keeps it.
        image = pastBoundSign();
        shown = QSizeF(kPastBoundSignSide, kPastBoundSignSide);
        placeholder = true;
    } else {
        if (shown.isEmpty())
            shown = image.size();
        // The percentages reach the shown size only here; above they chose the size of the
        // rendering. A goal of 1500 twips at 50 percent is shown 50 pixels wide.
        shown = QSizeF(shown.width() * qMax(1, pict.scalex) / 100.0, shown.height() * qMax(1, pict.scaley) / 100.0);
        // Bounds each side, whatever goal or scale the input gives.
        shown = shown.boundedTo(QSizeF(20000, 20000));
    }
    const QString name = addDocumentPicture(m_doc, image, source);
    ++result.pictures;
    if (placeholder)
        ++result.placeholders;

    // The picture sits in the enclosing text group, or in the text that
    // holds its shape.
    const Group &gr = g();
    if (gr.dest != Dest::Text && !shapePicture)
        return;
    ensureParagraphAt(paraDepth());
    // The text before the picture has to become an inline first, or the picture would stand ahead
    // of it.
    flushRun();
    Inline in;
    in.picture = true;
    QTextImageFormat f = pictureCharFormat(name, shown);
    // The format does not come from charFormat, so a picture inside a link is given the link here.
    if (gr.ch.link >= 0 && gr.ch.link < m_links.size()) {
        f.setAnchor(true);
        f.setAnchorHref(m_links[gr.ch.link]);
    }
    in.format = f;
    m_para.inlines.push_back(std::move(in));
    m_runStateSet = false;
}

} // namespace

// Blanks and line ends may stand before the signature. Empty input is not rich text and is read as
// plain text.
bool looksLikeRtf(QByteArrayView data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t'))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

// Reads the whole input into blocks before the first one is laid, so an exception while parsing
// leaves the text as it was. A cursor without a document gives an empty result.
RtfReadResult insertRtf(QTextCursor &cursor, QByteArrayView data)
{
    RtfReadResult result;
    QTextDocument *doc = cursor.document();
    if (!doc)
        return result;
    try {
        std::vector<Block> blocks;
        if (looksLikeRtf(data)) {
            result.rtf = true;
            Parser parser(doc, data);
            parser.run();
            result.pictures = parser.result.pictures;
            result.placeholders = parser.result.placeholders;
            blocks = std::move(parser.blocks());
        } else {
            // Not rich text: the bytes are plain text in the code page of the
            // machines that wrote them.
            QString text = os::fromCp1251(data);
            // Pairs go first: replacing single returns before them would make two line ends of
            // each pair.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            const QStringList lines = text.split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                Block b;
                if (!line.isEmpty())
                    b.inlines.push_back(Inline{line, QTextCharFormat{}, false});
                blocks.push_back(std::move(b));
            }
            // A final line end starts no new paragraph: a and b, each with its line end, make two
            // paragraphs and not three. Empty input still makes one empty paragraph.
            if (blocks.size() > 1 && blocks.back().inlines.empty())
                blocks.pop_back();
        }
        // An empty block has length 1, its separator. One that carries the mark was laid as a
        // blank line by emitBlocks and is kept, so that appending again does not swallow it.
        const bool fresh = cursor.block().length() <= 1 && cursor.block().userState() != kParagraphItemState;
        cursor.beginEditBlock();
        emitBlocks(cursor, blocks, fresh);
        cursor.endEditBlock();
    } catch (...) {
        // Out of memory on absurd input: what was laid stays.
    }
    return result;
}

// Whether the first paragraph takes over the document's last block or starts a new one is settled
// in insertRtf.
RtfReadResult appendRtf(QTextDocument *doc, QByteArrayView data)
{
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    return insertRtf(cursor, data);
}

} // namespace richtext
