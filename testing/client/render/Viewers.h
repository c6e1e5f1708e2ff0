#pragma once

// The reading aids of a test run: the question's hint, its full answer and
// the theory of its learning unit, each in a modal window. The theory window
// lists the related units below the theory; a link opens that unit's theory
// in a further window over it.

#include "testing/client/PlacedForm.h"

#include "testing/db/mRTF.h"

#include <QByteArray>

#include <memory>

namespace fb {
class Transaction;
}
class TZunsLinkList;

// The glossary of terms is attached to the viewers only while this is on;
// the testing client never turns it on.
extern bool ShowTerms;

// A window with a rich-text viewer filling it, the vertical scroll bar
// always shown; it reformats the text when resized.
class TViewerForm : public TPlacedForm
{
    Q_OBJECT
public:
    TViewerForm(const QString& FormName, const QString& Caption, QSize InitialSize, QWidget* Parent = nullptr);
    ~TViewerForm() override;

    TRTFViewer* RV;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class THintForm : public TViewerForm
{
    Q_OBJECT
public:
    explicit THintForm(QWidget* Parent = nullptr);
};

class TSolutionForm : public TViewerForm
{
    Q_OBJECT
public:
    explicit TSolutionForm(QWidget* Parent = nullptr);
};

class TTheoryForm : public TViewerForm
{
    Q_OBJECT
public:
    explicit TTheoryForm(QWidget* Parent = nullptr);
    ~TTheoryForm() override;

    std::unique_ptr<fb::Transaction> tRead;
    // The links to related units; null when there is none.
    TZunsLinkList* Links = nullptr;

protected:
    void done(int Result) override;
};

void ShowHint(int QuestionID, const QByteArray& Text);
void ShowSolution(int QuestionID, const QByteArray& Text);
// True when the window showed theory or related units.
bool ShowTheory(int ZunID);

// Qt text is Unicode: there is no character set to set on fonts. The glossary
// windows call this where the old fonts needed the Russian one.
void SetRussianCharset(QWidget* Control);
