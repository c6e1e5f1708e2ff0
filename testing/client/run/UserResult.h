#pragma once

// The points of a finished run per question: the question's caption beside
// the points earned and the most it could give, with both sums below.

#include "testing/client/PlacedForm.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TQuestList;

class TUserResultForm : public TPlacedForm
{
    Q_OBJECT
public:
    explicit TUserResultForm(QWidget* Parent = nullptr);

    // One row per top-level question, in list order; the caption's colour
    // says right (green), some points (blue) or none (red).
    void Load(const TQuestList& Questions);

    QTableView* Grid;
    // The corner above the captions, headed "Задание".
    QAbstractButton* Corner;
    QStandardItemModel* Model;
    QLabel* lSumPoints;
    QLabel* lSumMax;
    QPushButton* bClose;
};

// Shows the table of the run modally.
void ShowUserResult(const TQuestList& Questions, QWidget* Parent);
