/*
 * Writes one question record into a viewer as rich text: picture, question text, an answer part
 * chosen by the kind in QTYPE, then hint and solution. RenderQuestion drives this; the request
 * passed to it says what to show and receives the place orders drawn for the variants. Kind C
 * calls RenderQuestion again for the records of the sub-question dataset, with a copy of the
 * request. Text goes in inside edit blocks, so whatever asks for a layout has to run outside them.
 */
#include "QuestRender.h"

#include "FAnswerEdit.h"
#include "FormulaMetafile.h"
#include "JxRoutines.h"
#include "QuestRandom.h"

#include <DataSet.h>
#include <DocumentPictures.h>
#include <Query.h>
#include <RichDocument.h>
#include <RtfReader.h>
#include <Transaction.h>
#include <mDialogs.h>
#include <mGraphics.h>
#include <TestSqlHelpers.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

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
    explicit TEditBlock(QTextDocument* Doc) : m_cursor(Doc) { m_cursor.beginEditBlock(); }
    // Runs on an exception too, so a failed load does not leave the document stuck in an open
    // edit.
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
    // Turns the row's number green when correct answers are shown: the row is correct or, in kind
    // S, has a relation.
    bool Mark = false;
};

QList<TAnswerRow> readAnswerRows(fb::Transaction& Transaction, int QID, bool KindS)
{
    fb::Query q(Transaction, AnswerRowsSql());
    q.setStartsTransaction(true);
    q.setParam(QStringLiteral("QID"), QID);
    q.execute();
    QList<TAnswerRow> rows;
    // Rows past kMaxPlaces are dropped, as a place order has no room for them. A row's index in
    // this list plus one is the number the orders hold.
    while (q.next() && rows.size() < TPlaceOrder::kMaxPlaces) {
        TAnswerRow row;
        row.Variant = q.field(QStringLiteral("VARIANT")).toBytes();
        row.Relation = q.field(QStringLiteral("RELATION")).toBytes();
        row.Mark = KindS ? !row.Relation.isEmpty() : q.field(QStringLiteral("ISCORRECT")).toInt() != 0;
        rows << row;
    }
    return rows;
}

// Empty means no bytes at all: a stream with only RTF markup in it counts as filled.
QList<bool> emptiness(const QList<QByteArray>& Streams)
{
    QList<bool> empty;
    for (const QByteArray& s : Streams)
        empty << s.isEmpty();
    return empty;
}

// Blanks and line breaks at the end of a cell go, and so do the cell's
// trailing paragraphs left empty (never its first).
void trimCellTail(QTextTableCell Cell)
{
    QTextCursor c = Cell.lastCursorPosition();
    // Works backwards: each round strips the last paragraph, then stops if text is left or it is
    // the cell's first, else joins it to the one before and looks again.
    for (;;) {
        const QTextBlock b = Cell.lastCursorPosition().block();
        const QString t = b.text();
        qsizetype n = t.size();
        // Takes tabs and control characters as well as blanks; a no-break space or an inline
        // picture lies above ' ' and stays.
        while (n > 0 && (t[n - 1].unicode() <= ' ' || t[n - 1] == QChar::LineSeparator))
            --n;
        if (n < t.size()) {
            c.setPosition(b.position() + int(n));
            c.setPosition(b.position() + int(t.size()), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        if (n > 0 || b.position() <= Cell.firstPosition())
            return;
        const QTextBlock prev = b.previous();
        // A block's length counts its separator, so this selects just the paragraph break: a
        // previous block at 10 with length 6 gives 15 to 16.
        c.setPosition(prev.position() + prev.length() - 1);
        c.setPosition(b.position(), QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
}

// Order maps a place to a row number, both counted from 1, while Streams and Marks are indexed by
// row from 0. The caption is written even when no table follows.
void appendTable(TRenderRequest& R, const QString& Caption, const QList<QByteArray>& Streams,
                 const TPlaceOrder& Order, const QList<bool>& Marks, bool KindS)
{
    AddRVText(R.Viewer, Caption);
    const int n = static_cast<int>(Streams.size());
    if (n == 0)
        return;
    // Collected first because the table needs its row count. In kind S with Order 2, 1, 3 and an
    // empty third stream, places becomes 1, 2, and the line "1)" shows Streams[1].
    QList<int> places;
    for (int p = 1; p <= n; ++p) {
        const int num = Order[p];
        // A place no row was given to has nothing to show.
        if (num < 1 || num > n)
            continue;
        // Only kind S leaves out empty rows; in the other kinds such a row keeps its number beside
        // an empty cell.
        if (KindS && Streams[num - 1].isEmpty())
            continue;
        places << p;
    }
    if (places.isEmpty())
        return;

    QTextDocument* doc = R.Viewer->document();
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    tf.setCellSpacing(0);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 20),
                                  R.ShowAnswerHint ? QTextLength(QTextLength::PercentageLength, 95)
                                                   : QTextLength(QTextLength::VariableLength, 0)});
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    QTextTable* table = c.insertTable(static_cast<int>(places.size()), 2, tf);

    richtext::RichStyles* styles = R.Viewer->styles();
    const QTextCharFormat plain = styles ? styles->charFormat(0) : QTextCharFormat();
    for (int row = 0; row < places.size(); ++row) {
        const int p = places[row];
        const int num = Order[p];
        // A fresh copy for each row, so that green does not carry over to the next number.
        QTextCharFormat number = plain;
        if (R.ShowCorrect && Marks.value(num - 1))
            number.setForeground(kGreen);
        QTextCursor nc = table->cellAt(row, 0).firstCursorPosition();
        nc.insertText(QStringLiteral("%1)").arg(p), number);
        QTextCursor tc = table->cellAt(row, 1).firstCursorPosition();
        richtext::insertRtf(tc, Streams[num - 1]);
        // The cell is fetched again after the insertion; blank lines the RTF ends with would
        // otherwise stretch the row.
        trimCellTail(table->cellAt(row, 1));
    }
}

// Takes every kind but B, F and C. Variants and relations are placed by two separate draws, so in
// kind S the two tables are shuffled independently of each other.
void renderVariants(TRenderRequest& R, int QID, const QString& Kind)
{
    const bool kindS = Kind == QLatin1String("S");
    const bool kindA = Kind == QLatin1String("A");
    const QList<TAnswerRow> rows = readAnswerRows(R.QuestionData->transaction(), QID, kindS);
    QList<QByteArray> variants, relations;
    QList<bool> marks;
    for (const TAnswerRow& row : rows) {
        variants << row.Variant;
        relations << row.Relation;
        marks << row.Mark;
    }
    // Kept in the request, since the numbers on screen are places: without these orders a chosen
    // number cannot be traced back to its row. The variants draw first, and swapping the calls
    // would change which random numbers each list gets.
    R.VariantOrder = ComputePlaceOrder(emptiness(variants), kindA, kindS, R.Shuffle, randomSource());
    R.RelationOrder = ComputePlaceOrder(emptiness(relations), kindA, kindS, R.Shuffle, randomSource());
    AddRVText(R.Viewer, QString());
    appendTable(R, QStringLiteral("Варианты:"), variants, R.VariantOrder, marks, kindS);
    if (kindS)
        appendTable(R, QStringLiteral("Соответствие:"), relations, R.RelationOrder, marks, kindS);
}

// With the correct answer on, the hint is added whether or not ShowAnswerHint is set; without it,
// the hint appears alone and only on request. An answer 12 with the hint kg reads "Ответ: 12
// (kg)".
void renderTextAnswer(TRenderRequest& R, int QID)
{
    const fb::DataSet& data = *R.QuestionData;
    const QString answerHint = field(data, QStringLiteral("ANSWERHINT"));
    if (R.ShowCorrect) {
        QString line = QStringLiteral("Ответ") + QStringLiteral(": ") + field(data, QStringLiteral("ANSWER"));
        // Both arguments go in with one arg() call, so a "%2" inside the answer text is not taken
        // for a placeholder.
        if (!answerHint.isEmpty())
            line = QStringLiteral("%1 (%2)").arg(line, answerHint);
        AddRVText(R.Viewer, line);
        fb::Query q(R.QuestionData->transaction(), AnswerSynonymsSql());
        q.setStartsTransaction(true);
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
    // The viewer is only the parent; the pointer deletes the editor on leaving, which also takes
    // it off the viewer's children.
    std::unique_ptr<TFAnswerEdit> editor(CreateAnswerEditor(R.Viewer));
    editor->SetEditablePartsColor(kGrey);
    // Without ShowCorrect the answers are cleared, so the picture does not give them away. Green
    // needs both flags; ShowCorrect alone leaves the parts grey.
    editor->SetClearAnswers(!R.ShowCorrect);
    if (R.ShowAnswerHint)
        editor->SetEditablePartsColor(R.ShowCorrect ? kGreen : kGrey);
    AddRVText(R.Viewer, QStringLiteral("Ответ") + QStringLiteral(": "));
    editor->SetSizingType(stHeight);
    editor->setGeometry(0, 0, R.Viewer->viewport()->width(), editor->height());
    editor->LoadFormula(field(*R.QuestionData, QStringLiteral("ANSWER")));
    if (R.ShowAnswerHint)
        editor->resize(600, editor->height());
    // Taken after the last resize, as the picture has the editor's size at this moment.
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
    // Closed first because the parameter changes with the question; the Closer below closes it
    // again even when a sub-question throws.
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
        // The copy keeps R.QuestionData on the parent, whose hint and solution are still to come.
        // Its null SubQuestionData stops a nested kind C from reopening the dataset this loop is
        // walking.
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
        // The first 50 bytes decide: data of no known format is passed over silently, while a
        // known format that fails to load is reported through Err.
        if (GetGraphicClass(bytes.left(50)) == TGraphicClass::None)
            return;
        if (!richtext::appendPictureParagraph(R.Viewer->document(), bytes))
            throw std::runtime_error("Неверный формат рисунка.");
        AddRVText(R.Viewer, QString());
        R.Viewer->format();
    } catch (const std::exception& e) {
        Err(QString::fromUtf8(e.what()));
    }
}

} // namespace

QString OneQuestionSql()
{
    auto blob = [](const char* Column) { return JxRoutines::GetBlobColumnExpr(nullptr, QString::fromLatin1(Column)); };
    return QStringLiteral("SELECT\r\n  Q.QID,\r\n  Q.QType,\r\n") + blob("Question") + QStringLiteral(",\r\n") +
           QStringLiteral("  Q.Answer,\r\n  Q.AnswerHint,\r\n  Q.CaseSensitive,\r\n  Q.IgnoreSpaces,\r\n  Q.ZunID,\r\n"
                          "  Q.Picture,\r\n  Q.Name,\r\n") +
           blob("Hint") + QStringLiteral(",\r\n") + blob("Solution") + QStringLiteral(",\r\n") +
           QStringLiteral("  Q.Sound\r\nFROM\r\n  JX_Question Q\r\nWHERE\r\n  Q.QID = ?QID\r\n");
}

// The highest QID comes first, and the sub-questions are rendered in that order.
QString SubQuestionsSql()
{
    return QStringLiteral("SELECT QID, QType, Question, Answer, AnswerHint, ZunID, Picture, Hint, Solution "
                          "FROM jx_Question WHERE ParentID = ?QuestionID ORDER BY QID DESC");
}

// The order by Num fixes the row numbers that place orders refer to.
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
    // Blanks around the letter would defeat the comparisons below and send the question to
    // renderVariants.
    const QString kind = field(*R.QuestionData, QStringLiteral("QTYPE")).trimmed();
    CheckQuestionKind(kind);
    SetupRTFViewer(R.Viewer);
    const int qid = R.QuestionData->value(QStringLiteral("QID")).toInt();

    // Has to come before the edit opens, because it calls format() on the viewer.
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

    NormalizeRV(R.Viewer->document());
    R.Viewer->format();
}

// A NULL blob leaves out the caption too; an empty one that is not NULL still gets it.
void AddBlobSection(TRTFViewer* Viewer, fb::DataSet& Data, const QString& Field, const QString& Caption)
{
    const fb::Value blob = Data.value(Field);
    if (blob.isNull())
        return;
    AddRVText(Viewer, QString());
    AddRVText(Viewer, Caption);
    LoadRVFromStream(blob.toBytes(), Viewer->document());
}

void LoadHeaderText(fb::DataSet& HeaderData, QTextDocument* Document)
{
    HeaderData.open();
    if (!HeaderData.isEmpty())
        LoadRVFromStream(HeaderData.value(QStringLiteral("HEADER")).toBytes(), Document);
    HeaderData.close();
    TrimRVTail(Document);
}

// The caller gets a child of Parent and may delete it sooner, as renderFormula does. On failure it
// is deleted here, since the caller never receives the pointer.
TFAnswerEdit* CreateAnswerEditor(QWidget* Parent)
{
    auto* editor = new TFAnswerEdit(Parent);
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
