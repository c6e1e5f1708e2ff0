#pragma once

// Writing a question into a rich-text viewer: its picture, its text and the
// answer part of its kind, with the hint and the solution when asked. The
// question frames show a question this way with the answer parts hidden;
// the export of a finished run shows every question with its right answers.

#include "testing/client/attempt/PlaceOrder.h"

#include "testing/db/mRTF.h"

#include <QString>
#include <QTextCursor>
#include <QTextFormat>

#include <memory>

namespace fb {
class DataSet;
class Query;
class Transaction;
}
class QTextDocument;
class QWidget;
class TFAnswerEdit;

// The answer rows and the synonyms of a question, prepared once for a run of
// renders on one transaction (the question data's): a window that renders
// many questions keeps one and hands it to every request.
class TAnswerReads
{
public:
    explicit TAnswerReads(fb::Transaction& Transaction);
    ~TAnswerReads();
    TAnswerReads(const TAnswerReads&) = delete;
    TAnswerReads& operator=(const TAnswerReads&) = delete;

    fb::Transaction& Transaction() const { return m_transaction; }
    fb::Query& Rows() { return *m_rows; }
    fb::Query& Synonyms() { return *m_synonyms; }

private:
    fb::Transaction& m_transaction;
    std::unique_ptr<fb::Query> m_rows, m_synonyms;
};

// What to render and how; the orders come back filled for the variant kinds.
struct TRenderRequest
{
    TRTFViewer* Viewer = nullptr;
    // The question row (QID, QType, Picture, Question, Answer, AnswerHint,
    // Hint, Solution), open on its record. Its transaction reads the answer
    // rows and synonyms too.
    fb::DataSet* QuestionData = nullptr;
    // The sub-questions of a composite, by the parameter QuestionID.
    fb::DataSet* SubQuestionData = nullptr;
    // Optional: the reads prepared once; used when they are on the question
    // data's transaction.
    TAnswerReads* Reads = nullptr;
    bool ShowSubQuestions = false;
    bool ShowCorrect = false;
    bool ShowAnswerHint = false;
    bool ShowHintWithAnswer = false;
    bool ShowHintBlob = false;
    bool ShowSolution = false;
    bool Shuffle = false;
    // A picture that cannot be shown is left out without a box (a render
    // that only measures the text, before the one the pupil sees).
    bool Quiet = false;
    TPlaceOrder VariantOrder;
    TPlaceOrder RelationOrder;
};

void RenderQuestion(TRenderRequest& Request);

// Many renders into one viewer, as the export of a run makes them: the
// document takes them as one edit and is laid out once, when the batch
// ends, instead of after every question (a document laid out piece by piece
// costs half as much again as one laid out whole).
class TRenderBatch
{
public:
    explicit TRenderBatch(TRTFViewer* Viewer);
    ~TRenderBatch();
    TRenderBatch(const TRenderBatch&) = delete;
    TRenderBatch& operator=(const TRenderBatch&) = delete;

private:
    TRTFViewer* m_viewer;
    QTextCursor m_cursor;
};

// Block property of a variant's or a relation's paragraphs: the place number
// on the row's first paragraph, 0 on the paragraphs that continue it.
constexpr int kAnswerPlaceProperty = QTextFormat::UserProperty + 0x40;

// An empty line, the caption and the blob's rich text, unless the blob is null.
void AddBlobSection(TRTFViewer* Viewer, fb::DataSet& Data, const QString& Field, const QString& Caption);

// Opens the header dataset (its parameter set by the caller), appends its
// text to the document, closes it and trims the document's end.
void LoadHeaderText(fb::DataSet& HeaderData, QTextDocument* Document);

// A formula answer editor at 0,0 in the parent: the default rich-text font,
// the window colour behind it, its width following its parts, left aligned.
TFAnswerEdit* CreateAnswerEditor(QWidget* Parent);

// The one-question select of the run window and the dialogs (parameter QID)
// and the sub-questions of a composite (parameter QuestionID), QID descending.
QString OneQuestionSql();
QString SubQuestionsSql();

// The select list of the answer rows and of the synonyms of a question, by
// the parameter QID.
QString AnswerRowsSql();
QString AnswerSynonymsSql();
