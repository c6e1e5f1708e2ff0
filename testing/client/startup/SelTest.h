#pragma once

// The test choice: a course, a test set of it and one test of the set. The
// last test chosen is remembered per user and preselected next time.

#include "testing/client/PlacedForm.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Transaction.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
namespace fb {
class DataSetModel;
}

namespace seltest {
inline const QString Caption = QStringLiteral("Выбор теста");
inline const QString YearCaption = QStringLiteral("Только для своего %1а");
inline const QString NotAllowedText = QStringLiteral("Выполнение этого теста не разрешено.");
inline const QString LastTestName = QStringLiteral("LastTest");
inline const QString TrainingMode = QStringLiteral("тренинг");
inline const QString ControlMode = QStringLiteral("контроль");
} // namespace seltest

class TSelTestForm : public TPlacedForm
{
    Q_OBJECT

public:
    explicit TSelTestForm(QWidget* parent = nullptr);
    ~TSelTestForm() override;

    // Opens the courses, test sets and tests, with the remembered test
    // preselected where it still exists.
    void Prepare();

    // The OK command: refuses a disabled test, else remembers it and closes.
    void OKClick();
    bool CanChoose() const;
    // The test of the grid's current row; 0 without one.
    int CurrentTestID() const;

    // Set by the OK command.
    int TestID = 0;

    // One read transaction for all three (read committed, no wait).
    fb::Transaction tRead;
    fb::DataSet qBases{tRead};
    fb::DataSet qTestSets{tRead};
    fb::DataSet qTests{tRead};

    QComboBox* cbBase;
    QComboBox* cbTestSet;
    QTableView* gTests;
    QCheckBox* cbYear;
    QPushButton* bOK;
    QPushButton* bCancel;

private:
    // The current row of a box's dataset follows the box.
    void SetBase(int Row);
    void SetTestSet(int Row);
    void RebuildTests();
    void ArrangeColumns();
    void UpdateOK();
    int CurrentTestRow() const;

    fb::DataSetModel* m_tests = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
};

// True with the chosen test's TID; False when the window was cancelled.
bool SelectTest(int& TestID);
