#pragma once

// The window that adds a term, or a further form of a term, with its
// definition.

#include "testing/db/mRTF.h"

#include <QDialog>

#include <map>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TTermList;
class TfRichEditCommands;

class TTermAddForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTermAddForm(QWidget* Parent = nullptr);
    ~TTermAddForm() override;

    void Setup(TTermList* List, const QString& Text, bool FromClipboard);

    QRadioButton* RadioButtonTerm;
    QRadioButton* RadioButtonSyn;
    QLineEdit* EditTerm;
    QComboBox* DBLookupComboboxEhTerms; // term names, keyed by term id
    TRxRichEdit* RxDBRichEdit;
    TfRichEditCommands* fRichEditCommands;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;

    // The name of the term chosen in the list.
    QString ChosenTermName() const;
    // The definition of the new term (RTF).
    QByteArray GetDefinition();
    void UpdateStates();

    void accept() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TermRow
    {
        int TermIndex;
        QString Term;
        int TermId;
    };
    // Moves the definition shown to the row of the term id (0: the new one).
    void moveDefinition(int TermId);
    // Keeps the edited text in the current definition row.
    void postDefinition();

    std::vector<TermRow> m_terms;
    std::map<int, QByteArray> m_definitions;
    int m_definitionRow = 0;
    bool m_editing = false;
    bool m_loading = false;
};
