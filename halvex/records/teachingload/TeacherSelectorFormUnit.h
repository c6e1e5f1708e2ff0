#pragma once

// The drop-down of the teacher cells of the teaching load: the class's
// teachers in one column, "Выбрать" (OK), "Очистить значение" (Ignore) and
// "Отмена" (Cancel), and "Нагрузка", the focused teacher's weekly lessons.
// It opens under a cell as a popup; whatever closes it, Closed follows with
// the result (Cancel unless a button set another, so a click outside is
// Cancel). Typing in the list searches the captions.

#include "halvex/base/VelmorUtils.h"

#include <QFrame>

#include <functional>

class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace velmor {

class TChildDM;
class TTeacherLoadingDetailForm;

class TTeacherSelectorForm : public QFrame
{
    Q_OBJECT

public:
    // The results: a teacher chosen, the value cleared, nothing.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int mrIgnore = 5;

    explicit TTeacherSelectorForm(QWidget* owner = nullptr);
    ~TTeacherSelectorForm() override;

    // Prepares one opening: a copy of the teachers, the last one with the
    // current id focused (the first when none has it), the result Cancel.
    void Fill(TChildDM& dm, const QVariant& teacherId, const TAssociativeArrayList& teachers);
    // The focused teacher's record; none when no row is focused.
    const TAssociativeArray* GetSelected() const;
    int ModalResult() const { return m_result; }

    // Shows the drop-down under the cell (global), as wide as its buttons
    // need and within the screen: above the cell where there is no room
    // below, moved left at the screen's right edge.
    void Popup(const QRect& cell);
    bool IsOpen() const { return isVisible(); }

    // "Нагрузка": the detail window of the focused teacher, modal. Tests
    // replace how it is shown.
    void btnLoadingClick();
    std::function<void(TTeacherLoadingDetailForm&)> ShowDetail;

    TAssociativeArrayList FTeachers;
    QTreeView* grTeachers = nullptr;
    QStandardItemModel* Model = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnLoading = nullptr;

signals:
    void Closed(int result);

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeWith(int result);
    void focusedRowChanged();

    TChildDM* m_dm = nullptr;
    int m_result;
    // While the detail window is up the drop-down steps aside without
    // closing.
    bool m_inDetail = false;
    QRect m_cell;
};

} // namespace velmor
