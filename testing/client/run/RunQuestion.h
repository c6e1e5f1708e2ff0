#pragma once

// The dialog in which a composite's sub-question is answered, or looked at
// again after the run with right and wrong marked.

#include "testing/client/PlacedForm.h"

#include <memory>

namespace fb {
class DataSet;
class Transaction;
}
class QPushButton;
class QScrollArea;
class TQuest;
class TfQuest;

class TRunQuestionForm : public TPlacedForm
{
    Q_OBJECT
public:
    explicit TRunQuestionForm(QWidget* Parent = nullptr);
    ~TRunQuestionForm() override;

    // Makes the sub-question's frame; a silent abort when none can be made.
    void Prepare(TQuest* SubQuestion, bool Review, bool Show);
    // Closes the dialog as Cancel would (the run window does so when the run ends).
    void CloseAsCancel();

    QScrollArea* sb1;
    QPushButton* bOk;
    QPushButton* bCancel;
    TfQuest* Frame = nullptr;
    std::unique_ptr<fb::Transaction> tRead;
    std::unique_ptr<fb::DataSet> qOneQuestion;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int Result) override;

private:
    void UpdateOk();
};

// The dialog open at the moment, if any.
TRunQuestionForm* ActiveRunQuestionForm();
