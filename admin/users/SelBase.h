#pragma once

// The choice of one database from a list (the archived years).

#include <QDialog>

#include <functional>

class QPushButton;
class QTableView;
namespace fb {
class DataSet;
class DataSetModel;
} // namespace fb

class TSelBaseForm : public QDialog
{
    Q_OBJECT

public:
    // Shows the dataset's BNAME column; OK only when there are rows.
    explicit TSelBaseForm(fb::DataSet& dataSet, QWidget* parent = nullptr);
    ~TSelBaseForm() override;

    // How the dialog is run modally; tests replace it (nullptr: exec()).
    using ModalRunner = std::function<int(TSelBaseForm&)>;
    static void setModalRunner(ModalRunner runner);
    int runModal();

    // The row of the grid becomes the dataset's current record.
    void choose(int row);

    QTableView* DBGrid1 = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;

private:
    void DBGrid1DblClick();

    fb::DataSet& m_dataSet;
    fb::DataSetModel* dsBases = nullptr;
};

// True when the user confirmed a row; the dataset stands on it.
bool SelectBase(fb::DataSet& dataSet);
