#pragma once

// One teacher's weekly lessons by class and subject, with their sum in the
// footer; read-only, "Закрыть" only.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace velmor {

class TChildDM;

// A number as the footer shows it ("##.##"): at most two decimals, no
// trailing zeros, no zero before the point, nothing at all for 0.
QString FormatOptionalDigits(double value);

class TTeacherLoadingDetailForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    enum { colGroup, colSubject, colLoading };

    explicit TTeacherLoadingDetailForm(QWidget* owner = nullptr);
    ~TTeacherLoadingDetailForm() override;

    // The caption, and the teacher's lines read into the grid; a failing
    // read is shown and leaves the grid empty.
    void Load(TChildDM& dm, const QVariant& teacherId, const QString& caption);

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    TAssociativeArrayList FLoading;
    QTreeView* grLoading = nullptr;
    QStandardItemModel* Model = nullptr;
    QLabel* lbFooterCaption = nullptr;
    QLabel* lbFooterSum = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void placeFooter();
};

} // namespace velmor
