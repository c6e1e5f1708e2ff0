#pragma once

// The parameter picker of the search definition ("Выберите параметр"): the
// searchable parameters of one type of the chain, from the definition's
// field rows, each as "[tab]: caption" over its background colour. A double
// click or Enter chooses a row and closes with OK; Esc closes with Cancel.
// Its caller shows it modally, reads the result and frees it.

#include "halvex/base/VelmorUtils.h"

#include <QDialog>

class QListWidget;

namespace velmor {

class TSearchParamPopupForm : public QDialog
{
    Q_OBJECT

public:
    TSearchParamPopupForm(QWidget* owner, const TAssociativeArrayList& fields, const QVariant& typeId,
                          const QString& typeCaption);
    ~TSearchParamPopupForm() override;

    // The index in the field-row list of the chosen row; Null when none.
    QVariant Result() const { return m_result; }
    // The field rows offered, in the grid's order.
    const QList<int>& Offered() const { return m_offered; }
    // Chooses the grid's row and closes with OK (nothing for no row).
    void ChooseRow(int row);

    QListWidget* grParams = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<int> m_offered;
    QVariant m_result;
};

} // namespace velmor
