#pragma once

// The courses made by imports (negative ids), with deletion.

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace fb {
class Transaction;
}

class TBaseListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBaseListForm(QWidget* parent = nullptr);
    ~TBaseListForm() override;

    QTableWidget* gBase;
    QPushButton* bClose;
    QPushButton* bDelete;

    // The course ids of the rows, in the grid's order.
    QList<int> Ids() const { return m_ids; }
    // Asks before the current course goes; where pupils' results go with
    // it, the question counts them.
    void aDelExecute();
    // "Вы уверены?", after the count of the results that go with the course
    // where there are any.
    static QString DeleteQuestion(const QString& courseName, qint64 attempts, qint64 pupils);

private:
    void reload();
    void updateActions();

    QList<int> m_ids;
};
