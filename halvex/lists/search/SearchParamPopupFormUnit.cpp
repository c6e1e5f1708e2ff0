/*
 * Lists the searchable field rows of one type and hands back the index of the one chosen. The
 * constructor gets the row indexes from SearchableFieldRows and adds one list item for each, so
 * list row r stands for field row m_offered[r]. Double click and Enter both end in ChooseRow,
 * which stores that index before accept() closes the dialog.
 */
#include "SearchParamPopupFormUnit.h"

#include "SearchDefinition.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/base/ColumnFit.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace velmor {

TSearchParamPopupForm::TSearchParamPopupForm(QWidget* owner, const TAssociativeArrayList& fields,
                                             const QVariant& typeId, const QString& typeCaption)
    : QDialog(owner), m_result(VarNull())
{
    setObjectName(QStringLiteral("SearchParamPopupForm"));
    setWindowTitle(QStringLiteral("[%1]  выберите параметр").arg(typeCaption));
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    grParams = new QListWidget(this);
    grParams->setObjectName(QStringLiteral("grParams"));
    layout->addWidget(grParams);

    m_offered = SearchableFieldRows(fields, typeId);
    for (const int i : m_offered) {
        const TAssociativeArray& row = *fields.GetItem(i);
        auto* item = new QListWidgetItem(SearchParamCaption(row), grParams);
        const QString bkg = QStringLiteral("BKG_COLOR");
        if (row.HasKey(bkg))
            if (const QColor c = ColorFromVariant(row.GetValue(bkg)); c.isValid())
                item->setBackground(c);
    }
    // The placeholder has no item flags, so it can be neither selected nor activated, and
    // m_offered stays empty beside it.
    if (m_offered.isEmpty()) {
        auto* none = new QListWidgetItem(QStringLiteral("< нет параметров для выбора>"), grParams);
        none->setFlags(Qt::NoItemFlags);
    } else {
        grParams->setCurrentRow(0);
    }
    connect(grParams, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ChooseRow(grParams->row(item)); });
    if (UserSettingsForm)
        UserSettingsForm->ApplySkin(this);
    WidenWindowForRows(*grParams);
}

TSearchParamPopupForm::~TSearchParamPopupForm() = default;

void TSearchParamPopupForm::ChooseRow(int row)
{
    // Covers the -1 of a list without a current row, and row 0 of the placeholder, where m_offered
    // has size 0. With m_offered = {4, 9}, row 1 yields 9.
    if (row < 0 || row >= m_offered.size())
        return;
    m_result = m_offered[row];
    accept();
}

void TSearchParamPopupForm::keyPressEvent(QKeyEvent* event)
{
    // The form has no default button for QDialog to press, so Enter is turned into a choice here;
    // other keys, Esc among them, go to the base.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ChooseRow(grParams->currentRow());
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velmor
