#pragma once

// A text shared by several questions (a header) is shown once, in a frame
// above the first of its questions; every question of a header can also
// open it alone in a window.

#include "testing/client/PlacedForm.h"

#include "testing/db/mRTF.h"

#include <QFrame>
#include <QList>

#include <memory>

namespace fb {
class DataSet;
class Transaction;
}
class QLabel;
class QPushButton;
class TQuest;
class TQuestList;

class TfHeader : public QFrame
{
    Q_OBJECT
public:
    explicit TfHeader(QWidget* Parent = nullptr);
    ~TfHeader() override;

    QWidget* pTop;
    QLabel* lHeader;
    QFrame* Bevel;
    QWidget* pHeader;
    TRTFViewer* RV;
    int HeaderID = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_formattedWidth = -1;
};

// Fills the frame with the header of the question; the caller has set the
// header's id on the dataset.
void LoadHeaderFrame(TfHeader* Frame, fb::DataSet& HeaderData, const TQuest& Question);
// The frame as high as its text plus its caption.
void FitHeaderHeight(TfHeader* Frame);
void ReformatHeader(TfHeader* Frame);

// The indexes of the questions that get a header frame above them: the first
// question of each header, in list order.
QList<int> HeaderFrameQuestions(const TQuestList& Questions);

// The select of one header by the parameter HeaderID.
QString HeaderSql();

class THeaderPreviewForm : public TPlacedForm
{
    Q_OBJECT
public:
    explicit THeaderPreviewForm(QWidget* Parent = nullptr);
    ~THeaderPreviewForm() override;

    TRTFViewer* RV;
    QPushButton* bClose;
    std::unique_ptr<fb::Transaction> tRead;
    std::unique_ptr<fb::DataSet> qHeader;

protected:
    void done(int Result) override;
};

// Shows the header alone in a modal window (empty when there is no such header).
void ShowHeaderPreview(int HeaderID);
