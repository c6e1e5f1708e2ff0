#pragma once

// The frame of one question in the run window or in the sub-question dialog:
// a title bar with the question's caption and tool buttons, the question's
// text, and the answer controls of its kind. The answer logic itself is in
// QuestAnswers.h; the frames read their controls and paint the result.

#include "testing/client/attempt/PlaceOrder.h"

#include "testing/db/mRTF.h"

#include <QByteArray>
#include <QFrame>
#include <QLineEdit>
#include <QList>

#include <functional>
#include <memory>
#include <unordered_map>

namespace fb {
class DataSet;
}
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTextDocument;
class QToolBar;
class TAnswerReads;
class TFAnswerEdit;
class TQuest;

class TfQuest : public QFrame
{
    Q_OBJECT
public:
    explicit TfQuest(QWidget* Parent = nullptr);
    ~TfQuest() override;

    // The operations of every kind, in this order.
    virtual void LoadQuestion(bool ShuffleVariants);
    virtual void BuildAnswer();
    virtual void LockAnswer();
    virtual void ShowResult(bool Show);
    virtual void RestoreAnswer();
    virtual bool HasAnswer();
    virtual void CreateHelpers();
    virtual void FreeHelpers();

    void Setup(fb::DataSet* Dataset, bool ShowEditButton, bool ShuffleVariants, int Mode);
    // The title bar's tools: the edit button and what the mode hides; the
    // header's and the sound's buttons of the question.
    void ShowModeTools(bool ShowEditButton);
    void ShowQuestionTools(bool HasHeader, bool HasSound);
    // Height: the text or the answer controls, whichever is higher, and the title.
    void FitHeight();
    void Reformat();
    // The answer's first control the Tab key stops at (an option, a field,
    // a sub-question's button); none when the answer has no such control.
    QWidget* FirstAnswerControl() const;

    QWidget* pTitle;
    QLabel* lQuest;
    QToolBar* tb1;
    QWidget* pQuest;
    TRTFViewer* RichViewQuestion;
    QWidget* pAnswer;
    QMenu* PopupMenu;
    QAction* aHint;
    QAction* aSolution;
    QAction* aZunTheory;
    QAction* aStartSound;
    QAction* aStopSound;
    QAction* aEdit;
    QAction* aHeader;
    QAction* aQuestInfo;

    TQuest* Question = nullptr;
    fb::DataSet* Dataset = nullptr;
    // The window's answer reads prepared once, when it has them.
    TAnswerReads* AnswerReads = nullptr;
    int Mode = 0;
    bool CanEdit = false;
    TPlaceOrder VariantOrder;
    TPlaceOrder RelationOrder;
    QByteArray HintText;
    QByteArray SolutionText;
    QByteArray SoundData;
    int AnswerHeight = 0;
    bool ResultShown = false;

signals:
    // The pupil changed the answer (the dialog's OK follows HasAnswer).
    void AnswerChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Scores the answer text (the sub-questions' own answers for a composite).
    void Score(const QString& Answer);
    // The toolbar shows its visible buttons only.
    void FitToolbar();

private:
    int m_formattedWidth = -1;
};

// A one-character edit of kinds M and S: it takes keys only through the
// frame's rule.
class TPlaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TPlaceEdit(QWidget* Parent = nullptr);
    std::function<bool(int Key, const QString& Text)> OnPlaceKey;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TfQuestA : public TfQuest
{
    Q_OBJECT
public:
    explicit TfQuestA(QWidget* Parent = nullptr);
    void BuildAnswer() override;
    void ShowResult(bool Show) override;
    void RestoreAnswer() override;
    bool HasAnswer() override;

    QWidget* pMultipleSelect;
    QList<QCheckBox*> cb;
    QList<QLabel*> l;

private:
    QList<bool> ticked() const;
};

class TfQuestB : public TfQuest
{
    Q_OBJECT
public:
    explicit TfQuestB(QWidget* Parent = nullptr);
    void BuildAnswer() override;
    void ShowResult(bool Show) override;
    void RestoreAnswer() override;
    bool HasAnswer() override;

    QLabel* lAnswerHint;
    QLabel* lCorrectAnswer;
    QLineEdit* eAnswer;
    QLineEdit* eCorrectAnswer;
};

// Kinds M and S share the one-digit edits.
class TfQuestPlaces : public TfQuest
{
    Q_OBJECT
public:
    explicit TfQuestPlaces(QWidget* Parent, const QString& EditHint, bool AnswerLabel);
    bool HasAnswer() override;

    QList<QLabel*> l;
    QList<TPlaceEdit*> e;
    QList<QLineEdit*> ecor;

protected:
    // Shows the first Count places.
    void ShowPlaces(int Count);
    QStringList edits() const;
    void setEdits(const QStringList& Texts);
    int m_places = 0;
};

class TfQuestM : public TfQuestPlaces
{
    Q_OBJECT
public:
    explicit TfQuestM(QWidget* Parent = nullptr);
    void BuildAnswer() override;
    void ShowResult(bool Show) override;
    void RestoreAnswer() override;
};

class TfQuestS : public TfQuestPlaces
{
    Q_OBJECT
public:
    explicit TfQuestS(QWidget* Parent = nullptr);
    void BuildAnswer() override;
    void ShowResult(bool Show) override;
    void RestoreAnswer() override;
};

class TfQuestF : public TfQuest
{
    Q_OBJECT
public:
    explicit TfQuestF(QWidget* Parent = nullptr);
    void LoadQuestion(bool ShuffleVariants) override;
    void BuildAnswer() override;
    void LockAnswer() override;
    void ShowResult(bool Show) override;
    void RestoreAnswer() override;
    bool HasAnswer() override;
    void CreateHelpers() override;
    void FreeHelpers() override;

    QLabel* lCorrectAnswer;
    QWidget* pUserAnswer;
    QScrollArea* sbAnswer;
    QWidget* pCorrAnswer;
    QScrollArea* sbCorr;
    TFAnswerEdit* AnswerEdit = nullptr;
    TFAnswerEdit* CorrectEdit = nullptr;

private:
    void ShowCorrectAnswer();
    void FitAnswerPanels();
};

class TfQuestC : public TfQuest
{
    Q_OBJECT
public:
    explicit TfQuestC(QWidget* Parent = nullptr);
    void BuildAnswer() override;
    void LockAnswer() override;
    void ShowResult(bool Show) override;
    void RestoreAnswer() override;
    bool HasAnswer() override;
    void FreeHelpers() override;
    void UpdateButtons();
    void OpenSubQuestion(QPushButton* Button);

    bool ShowArg = false;
    QList<QPushButton*> Buttons;
};

// The frame of the question's kind, or none after an error box (a kind of no
// frame, or a composite where composites are not allowed).
TfQuest* CreateQuestionFrame(TQuest* Question, bool AllowComposite, QWidget* Owner);
// Whether CreateQuestionFrame makes a frame for the question; the same error
// box when it does not.
bool QuestionHasFrame(const TQuest* Question, bool AllowComposite);

// The height of a question's frame at a width, found without building the
// frame: the question's text laid out as wide as the frame's viewer, the
// answer controls of its kind and the title bar with the question's tools.
// A column of many questions measures them all with one of these.
class TFrameHeights
{
public:
    // The question rows are read on the reads' transaction; Mode is the run's.
    TFrameHeights(TAnswerReads& Reads, int Mode);
    ~TFrameHeights();
    TFrameHeights(const TFrameHeights&) = delete;
    TFrameHeights& operator=(const TFrameHeights&) = delete;

    int Height(const TQuest& Question, int Width);

private:
    // A question measured once: its text, kept to be laid out again at
    // another width, and the heights that do not follow the width.
    struct TMeasured
    {
        std::unique_ptr<QTextDocument> Text;
        int AnswerWidth = 0;
        int AnswerHeight = 0;
        int TitleHeight = 0;
    };

    // The width the frame's viewer lays its text out at.
    int textWidth(int Width, int AnswerWidth);

    TAnswerReads& m_reads;
    std::unique_ptr<fb::DataSet> m_data;
    std::unordered_map<int, TMeasured> m_measured;
    // A frame of no kind, never on screen: its viewer lays the text out and
    // its title bar gives the title's height. It goes before the texts.
    std::unique_ptr<TfQuest> m_frame;
    QLabel* m_hint = nullptr;
};

// Opens the sub-question in the dialog; True when it was closed with OK.
bool RunSubQuestion(TQuest* SubQuestion, bool Review, bool Show);
