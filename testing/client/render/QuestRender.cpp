/*
 * Writes one question row as rich text into a viewer's document: the picture, the question text,
 * an answer part chosen by the kind letter, then the hint and the solution if asked for.
 * RenderQuestion drives the helpers, and the request carries both its inputs and the place orders
 * computed on the way. A composite question calls it again for each sub-question with a copied
 * request. Text is written inside edit blocks, while the picture and the sub-questions, which
 * format the viewer themselves, must stay outside them.
 */
#include "QuestRender.h"

#include "testing/client/formula/FAnswerEdit.h"
#include "testing/client/formula/FormulaMetafile.h"
#include "JxRoutines.h"
#include "testing/client/attempt/QuestRandom.h"

#include "common/mDialogs.h"
#include "platform/fb/DataSet.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/richtext/DocumentPictures.h"
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"
#include "testing/db/TestSqlHelpers.h"
#include "testing/db/mGraphics.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <exception>
#include <memory>

namespace {

const QColor kGreen(0, 128, 0);
const QColor kGrey(128, 128, 128);

// Changes inside one edit are laid out once, at its end, not after every
// piece of text; nothing may ask for the layout meanwhile.
class TEditBlock
{
public:
    // The cursor is a member, so the edit begins and ends with one object's life and is closed
    // even when a render raises halfway.
    explicit TEditBlock(QTextDocument* Doc) : m_cursor(Doc) { m_cursor.beginEditBlock(); }
    ~TEditBlock() { m_cursor.endEditBlock(); }
    TEditBlock(const TEditBlock&) = delete;
    TEditBlock& operator=(const TEditBlock&) = delete;

private:
    QTextCursor m_cursor;
};

QString field(const fb::DataSet& Data, const QString& Name)
{
    return Data.value(Name).toString();
}

// One answer row of a variant kind.
struct TAnswerRow
{
    QByteArray Variant;
    QByteArray Relation;
    // For kind S a row is marked when it has a relation, for the other kinds when ISCORRECT is not
    // 0. It decides the green number and nothing else.
    bool Mark = false;
};

// The request's prepared read when it is on this transaction, else one of
// its own in Local.
fb::Query& answerRead(TRenderRequest& R, fb::Query& (TAnswerReads::*Kept)(), const QString& Sql,
                      std::unique_ptr<fb::Query>& Local)
{
    // Transactions are compared by address: a prepared read on another transaction might not see
    // the same data as the question row.
    fb::Transaction& tr = R.QuestionData->transaction();
    if (R.Reads && &R.Reads->Transaction() == &tr)
        return (R.Reads->*Kept)();
    // The caller's Local owns this query, so the returned reference is good only while that
    // pointer lives. When the prepared read is used, Local stays empty.
    Local = std::make_unique<fb::Query>(tr, Sql);
    Local->setStartsTransaction(true);
    return *Local;
}

QList<TAnswerRow> readAnswerRows(TRenderRequest& R, int QID, bool KindS)
{
    std::unique_ptr<fb::Query> local;
    fb::Query& q = answerRead(R, &TAnswerReads::Rows, AnswerRowsSql(), local);
    q.setParam(QStringLiteral("QID"), QID);
    q.execute();
    QList<TAnswerRow> rows;
    // Rows past kMaxPlaces are dropped, so the lists built from the result never outgrow a
    // TPlaceOrder.
    while (q.next() && rows.size() < TPlaceOrder::kMaxPlaces) {
        TAnswerRow row;
        row.Variant = q.field(QStringLiteral("VARIANT")).toBytes();
        row.Relation = q.field(QStringLiteral("RELATION")).toBytes();
        row.Mark = KindS ? !row.Relation.isEmpty() : q.field(QStringLiteral("ISCORRECT")).toInt() != 0;
        rows << row;
    }
    // The loop can stop at the limit with rows still unread, and the query may be the kept one
    // that the next question executes again, so the cursor is closed by hand.
    q.close();
    return rows;
}

QList<bool> emptiness(const QList<QByteArray>& Streams)
{
    QList<bool> empty;
    for (const QByteArray& s : Streams)
        empty << s.isEmpty();
    return empty;
}

// An answer row is a paragraph with a hanging indent: its place number, a
// tab to the indent and the row's text, whose further paragraphs keep the
// indent. It looks like a borderless two-column table and is laid out at a
// fraction of a table's cost.
constexpr qreal kAnswerNumberWidth = 20;

// Tabs and other control characters count as blank, and so does the separator Qt stores for a line
// break inside a paragraph. A no-break space does not, nor does the character that stands for a
// picture, so a row ending in a picture keeps it.
bool isBlank(QChar C)
{
    return C.unicode() <= ' ' || C == QChar::LineSeparator;
}

// Blanks and line breaks at the end of a row go, and so do the row's
// trailing paragraphs left empty (never its first).
void trimRowTail(QTextCursor& C, int FirstPosition)
{
    // Works backwards one paragraph per pass. A row "ab", then a paragraph of two spaces, first
    // loses the spaces, then the emptied paragraph, and the second pass stops at "ab" because n is
    // 2.
    for (;;) {
        const QTextBlock b = C.document()->findBlock(C.position());
        const QString t = b.text();
        qsizetype n = t.size();
        while (n > 0 && isBlank(t[n - 1]))
            --n;
        if (n < t.size()) {
            C.setPosition(b.position() + int(n));
            C.setPosition(b.position() + int(t.size()), QTextCursor::KeepAnchor);
            C.removeSelectedText();
        }
        if (n > 0 || b.position() <= FirstPosition)
            return;
        const QTextBlock prev = b.previous();
        // A block's length counts its separator, so length - 1 is the end of its text. With prev
        // at 10 holding "abc" the length is 4, and selecting 13 to 14 removes just the paragraph
        // break, joining the empty paragraph to the one before.
        C.setPosition(prev.position() + prev.length() - 1);
        C.setPosition(b.position(), QTextCursor::KeepAnchor);
        C.removeSelectedText();
    }
}

// The row's paragraphs from FirstPosition to the cursor move right by the
// number's width; the first one hangs the number in front of its text.
void indentRow(QTextCursor& C, int FirstPosition, int Place, qreal RightGap)
{
    QTextDocument* doc = C.document();
    // The cursor must stand in the row's last paragraph. Changing formats adds no text, so this
    // block and the start position hold through the loop.
    const QTextBlock last = doc->findBlock(C.position());
    QTextCursor f(doc);
    for (QTextBlock b = doc->findBlock(FirstPosition); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        const bool first = b.position() == FirstPosition;
        // The width is added to the margin the row's text brought along, so its own indents
        // survive. With a margin of 10 the text moves to 30, and the negative first-line indent
        // starts the number at 10.
        bf.setLeftMargin(bf.leftMargin() + kAnswerNumberWidth);
        if (first) {
            bf.setTextIndent(-kAnswerNumberWidth);
            bf.setTabPositions({QTextOption::Tab(kAnswerNumberWidth, QTextOption::LeftTab)});
        }
        bf.setRightMargin(bf.rightMargin() + RightGap);
        bf.setProperty(kAnswerPlaceProperty, first ? Place : 0);
        f.setPosition(b.position());
        f.setBlockFormat(bf);
        if (b == last)
            break;
    }
}

// Order gives for each place the row shown there, both counted from 1: with Order[1] = 3 the third
// stream is written first, as "1)". Marks go by row, not by place, so the colour follows the row
// when the order is shuffled. The caption is written even when there are no rows.
void appendAnswerRows(TRenderRequest& R, const QString& Caption, const QList<QByteArray>& Streams,
                      const TPlaceOrder& Order, const QList<bool>& Marks, bool KindS)
{
    AddRVText(R.Viewer, Caption);
    const int n = static_cast<int>(Streams.size());
    if (n == 0)
        return;
    QTextDocument* doc = R.Viewer->document();
    // With the hint shown the text keeps clear of the right edge by a
    // twentieth of the width beside the numbers.
    const qreal width = doc->textWidth() > 0 ? doc->textWidth() : R.Viewer->viewport()->width();
    // A document without a text width reports -1, and the viewport's width stands in for it. At
    // 620 the gap is (620 - 20) * 0.05 = 30; qMax keeps a width below the number column from
    // giving a negative margin.
    const qreal rightGap = R.ShowAnswerHint ? qMax<qreal>(0, (width - kAnswerNumberWidth) * 0.05) : 0;
    richtext::RichStyles* styles = R.Viewer->styles();
    const QTextCharFormat plain = styles ? styles->charFormat(0) : QTextCharFormat();
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    for (int p = 1; p <= n; ++p) {
        const int num = Order[p];
        // A place no row was given to has nothing to show.
        if (num < 1 || num > n)
            continue;
        // In kind S a row may fill only one of the two lists, so its empty side is passed over. In
        // the other kinds an empty row that has a place still gets its numbered line.
        if (KindS && Streams[num - 1].isEmpty())
            continue;
        // A block of its own that the reader fills from its first paragraph.
        c.insertBlock(QTextBlockFormat(), plain);
        const int first = c.block().position();
        richtext::insertRtf(c, Streams[num - 1]);
        trimRowTail(c, first);
        c.movePosition(QTextCursor::End);
        indentRow(c, first, p, rightGap);
        QTextCharFormat number = plain;
        if (R.ShowCorrect && Marks.value(num - 1))
            number.setForeground(kGreen);
        // The number goes in only after the trimming: in an empty row the tab behind it would
        // count as a trailing blank and be removed.
        QTextCursor nc(doc);
        nc.setPosition(first);
        nc.insertText(QStringLiteral("%1)").arg(p), number);
        nc.insertText(QStringLiteral("\t"), plain);
        c.movePosition(QTextCursor::End);
    }
}

void renderVariants(TRenderRequest& R, int QID, const QString& Kind)
{
    const bool kindS = Kind == QLatin1String("S");
    const bool kindA = Kind == QLatin1String("A");
    const QList<TAnswerRow> rows = readAnswerRows(R, QID, kindS);
    QList<QByteArray> variants, relations;
    QList<bool> marks;
    for (const TAnswerRow& row : rows) {
        variants << row.Variant;
        relations << row.Relation;
        marks << row.Mark;
    }
    // Both orders are computed for every kind, so the caller finds both set even when no relations
    // are written. Their numbers refer to the rows as read, in the order of Num.
    R.VariantOrder = ComputePlaceOrder(emptiness(variants), kindA, kindS, R.Shuffle, randomSource());
    R.RelationOrder = ComputePlaceOrder(emptiness(relations), kindA, kindS, R.Shuffle, randomSource());
    AddRVText(R.Viewer, QString());
    appendAnswerRows(R, QStringLiteral("Варианты:"), variants, R.VariantOrder, marks, kindS);
    if (kindS)
        appendAnswerRows(R, QStringLiteral("Соответствие:"), relations, R.RelationOrder, marks, kindS);
}

void renderTextAnswer(TRenderRequest& R, int QID)
{
    const fb::DataSet& data = *R.QuestionData;
    const QString answerHint = field(data, QStringLiteral("ANSWERHINT"));
    // With the right answer shown, the hint follows it in brackets whether or not ShowAnswerHint
    // is set: answer 12 and hint cm give "12 (cm)" after the label. Without it the hint stands
    // alone, and only on request.
    if (R.ShowCorrect) {
        QString line = QStringLiteral("Ответ") + QStringLiteral(": ") + field(data, QStringLiteral("ANSWER"));
        // Both texts go in through one arg call, so an answer that itself contains "%2" is kept as
        // written; chained calls would replace it.
        if (!answerHint.isEmpty())
            line = QStringLiteral("%1 (%2)").arg(line, answerHint);
        AddRVText(R.Viewer, line);
        std::unique_ptr<fb::Query> local;
        fb::Query& q = answerRead(R, &TAnswerReads::Synonyms, AnswerSynonymsSql(), local);
        q.setParam(QStringLiteral("QID"), QID);
        q.execute();
        while (q.next())
            AddRVText(R.Viewer, QStringLiteral("Синоним: ") + q.field(QStringLiteral("ANSWERSYNONYMNAME")).toString());
    } else if (R.ShowAnswerHint && !answerHint.isEmpty()) {
        AddRVText(R.Viewer, QStringLiteral("(%1)").arg(answerHint));
    }
}

// The editor is shown as its picture: a document keeps pictures through
// every export, where an embedded control would be lost.
void renderFormula(TRenderRequest& R)
{
    if (!R.ShowAnswerHint && !R.ShowCorrect)
        return;
    // The viewer is the parent, but this pointer deletes the editor when the function ends, also
    // after an exception, and Qt then drops it from the viewer's children.
    std::unique_ptr<TFAnswerEdit> editor(CreateAnswerEditor(R.Viewer));
    editor->SetEditablePartsColor(kGrey);
    editor->SetClearAnswers(!R.ShowCorrect);
    // Green takes both flags; the hint alone or the right answer alone leaves the parts grey.
    if (R.ShowAnswerHint)
        editor->SetEditablePartsColor(R.ShowCorrect ? kGreen : kGrey);
    AddRVText(R.Viewer, QStringLiteral("Ответ") + QStringLiteral(": "));
    // CreateAnswerEditor lets the width follow the parts. Here the width is given instead: the
    // viewport's while the formula loads, then 600 if the hint is shown.
    editor->SetSizingType(stHeight);
    editor->setGeometry(0, 0, R.Viewer->viewport()->width(), editor->height());
    editor->LoadFormula(field(*R.QuestionData, QStringLiteral("ANSWER")));
    if (R.ShowAnswerHint)
        editor->resize(600, editor->height());
    const QImage image = editor->renderToImage();
    QTextDocument* doc = R.Viewer->document();
    const QString name = richtext::addDocumentPicture(
        doc, image, richtext::PictureSource{richtext::PictureFormat::Wmf, ImageToPlaceableWmf(image), {}});
    QTextCursor c = richtext::beginParagraph(doc);
    c.insertImage(richtext::pictureCharFormat(name, image.size()));
}

void renderSubQuestions(TRenderRequest& R, int QID)
{
    if (!R.ShowSubQuestions || !R.SubQuestionData)
        return;
    fb::DataSet& sub = *R.SubQuestionData;
    // One dataset serves every composite in turn, so it is closed before the new parameter is set
    // and opened again.
    sub.close();
    sub.setParam(QStringLiteral("QuestionID"), QID);
    sub.open();
    struct Closer
    {
        fb::DataSet& d;
        ~Closer() { d.close(); }
    } closer{sub};
    for (int row = 0; row < sub.recordCount(); ++row) {
        sub.moveTo(row);
        // The copy keeps the viewer and the flags, while the orders computed for a sub-question
        // end with it. Its null SubQuestionData stops the nesting at one level and keeps the
        // dataset from being reopened while this loop walks it.
        TRenderRequest copy = R;
        copy.QuestionData = &sub;
        copy.SubQuestionData = nullptr;
        AddRVText(R.Viewer, QString());
        RenderQuestion(copy);
    }
}

void renderPicture(TRenderRequest& R)
{
    const fb::Value picture = R.QuestionData->value(QStringLiteral("PICTURE"));
    if (picture.isNull())
        return;
    try {
        const QByteArray bytes = picture.toBytes();
        // Bytes whose start matches no known format are passed over silently. A known format that
        // then fails to load raises below, and is reported unless Quiet is set.
        if (GetGraphicClass(bytes.left(50)) == TGraphicClass::None)
            return;
        if (!richtext::appendPictureParagraph(R.Viewer->document(), bytes))
            throw std::runtime_error("Неверный формат рисунка.");
        AddRVText(R.Viewer, QString());
        R.Viewer->format();
    } catch (const std::exception& e) {
        if (!R.Quiet)
            Err(QString::fromUtf8(e.what()));
    }
}

} // namespace

TAnswerReads::TAnswerReads(fb::Transaction& Transaction)
    : m_transaction(Transaction),
      m_rows(std::make_unique<fb::Query>(Transaction, AnswerRowsSql())),
      m_synonyms(std::make_unique<fb::Query>(Transaction, AnswerSynonymsSql()))
{
    // The same setting answerRead gives its own queries, so both ways of reading behave alike.
    m_rows->setStartsTransaction(true);
    m_synonyms->setStartsTransaction(true);
}

// Defined here because the header only declares fb::Query, and unique_ptr needs the full type to
// delete it.
TAnswerReads::~TAnswerReads() = default;

QString OneQuestionSql()
{
    auto blob = [](const char* Column) { return JxRoutines::GetBlobColumnExpr(nullptr, QString::fromLatin1(Column)); };
    return QStringLiteral("SELECT\r\n  Q.QID,\r\n  Q.QType,\r\n") + blob("Question") + QStringLiteral(",\r\n") +
           QStringLiteral("  Q.Answer,\r\n  Q.AnswerHint,\r\n  Q.CaseSensitive,\r\n  Q.IgnoreSpaces,\r\n  Q.ZunID,\r\n"
                          "  Q.Picture,\r\n  Q.Name,\r\n") +
           blob("Hint") + QStringLiteral(",\r\n") + blob("Solution") + QStringLiteral(",\r\n") +
           QStringLiteral("  Q.Sound\r\nFROM\r\n  JX_Question Q\r\nWHERE\r\n  Q.QID = ?QID\r\n");
}

// These rows go through RenderQuestion too, so a column it starts to read must be added here as
// well as to OneQuestionSql.
QString SubQuestionsSql()
{
    return QStringLiteral("SELECT QID, QType, Question, Answer, AnswerHint, ZunID, Picture, Hint, Solution "
                          "FROM jx_Question WHERE ParentID = ?QuestionID ORDER BY QID DESC");
}

// Ordering by Num fixes which row each number in a place order means.
QString AnswerRowsSql()
{
    return QStringLiteral("SELECT \r  A.AnswerID, \r  A.QuestionID, \r  A.Num, \r") +
           JxRoutines::GetBlobColumnExpr(nullptr, QStringLiteral("Variant")) + QStringLiteral(",\r\n") +
           JxRoutines::GetBlobColumnExpr(nullptr, QStringLiteral("Relation")) + QStringLiteral(",\r\n") +
           QStringLiteral("  A.IsCorrect \rFROM \r  JX_Answer A \rWHERE \r  A.QuestionID = :QID \rORDER BY \r  A.Num");
}

QString AnswerSynonymsSql()
{
    return QStringLiteral("SELECT \r  AnswerSynonymID, \r  AnswerSynonymName \rFROM \r  jx_AnswerSynonym \rWHERE \r"
                          "  QuestionID = :QID \rORDER BY \r  AnswerSynonymID");
}

void RenderQuestion(TRenderRequest& Request)
{
    TRenderRequest& R = Request;
    // Blanks around the letter would make every comparison below fail and send the question to the
    // variants.
    const QString kind = field(*R.QuestionData, QStringLiteral("QTYPE")).trimmed();
    CheckQuestionKind(kind);
    SetupRTFViewer(R.Viewer);
    const int qid = R.QuestionData->value(QStringLiteral("QID")).toInt();

    renderPicture(R);
    {
        TEditBlock edit(R.Viewer->document());
        LoadRVFromStream(R.QuestionData->value(QStringLiteral("QUESTION")).toBytes(), R.Viewer->document());
        if (kind == QLatin1String("B"))
            renderTextAnswer(R, qid);
        else if (kind == QLatin1String("F"))
            renderFormula(R);
        else if (kind != QLatin1String("C"))
            renderVariants(R, qid, kind);
    }
    // Each sub-question is formatted as it is written: outside the edit.
    if (kind == QLatin1String("C"))
        renderSubQuestions(R, qid);
    {
        TEditBlock edit(R.Viewer->document());
        if (R.ShowHintBlob)
            AddBlobSection(R.Viewer, *R.QuestionData, QStringLiteral("HINT"), QStringLiteral("Указание:"));
        if (R.ShowSolution)
            AddBlobSection(R.Viewer, *R.QuestionData, QStringLiteral("SOLUTION"), QStringLiteral("Полный ответ (решение):"));
    }

    // Runs after both edits have closed. For a composite it has already run once per sub-question,
    // on the same document.
    NormalizeRV(R.Viewer->document());
    R.Viewer->format();
}

// Edit blocks nest in Qt, so those opened by renders during the batch close inside this one. The
// viewer must outlive the batch.
TRenderBatch::TRenderBatch(TRTFViewer* Viewer) : m_viewer(Viewer), m_cursor(Viewer->document())
{
    m_cursor.beginEditBlock();
}

TRenderBatch::~TRenderBatch()
{
    m_cursor.endEditBlock();
    m_viewer->format();
}

void AddBlobSection(TRTFViewer* Viewer, fb::DataSet& Data, const QString& Field, const QString& Caption)
{
    const fb::Value blob = Data.value(Field);
    // Only null skips the section; an empty blob that is not null still gets its blank line and
    // caption.
    if (blob.isNull())
        return;
    AddRVText(Viewer, QString());
    AddRVText(Viewer, Caption);
    LoadRVFromStream(blob.toBytes(), Viewer->document());
}

void LoadHeaderText(fb::DataSet& HeaderData, QTextDocument* Document)
{
    HeaderData.open();
    // Only the first record is used. Without one nothing is appended, yet the end of the document
    // is still trimmed.
    if (!HeaderData.isEmpty())
        LoadRVFromStream(HeaderData.value(QStringLiteral("HEADER")).toBytes(), Document);
    HeaderData.close();
    TrimRVTail(Document);
}

TFAnswerEdit* CreateAnswerEditor(QWidget* Parent)
{
    auto* editor = new TFAnswerEdit(Parent);
    // If a setting raises, the editor is deleted here, or it would stay behind as a half-prepared
    // child of the parent. On success the parent owns it, or the caller when Parent is null.
    try {
        editor->move(0, 0);
        QFont font(RichDefaultFont().Name);
        font.setPointSize(RichDefaultFont().Size);
        editor->SetFont(font);
        editor->SetBkColor(editor->palette().color(QPalette::Base));
        editor->SetSizingType(stWidth);
        editor->SetOneLineAlign(atLeft);
    } catch (...) {
        delete editor;
        throw;
    }
    return editor;
}
