#pragma once

// "Активность пользователя": the connection log of one account, read-only.

#include "halvex/browser/seams/FrameworkWindows.h"

#include <QDialog>
#include <QVariant>

class QTableWidget;

namespace velmor {

class TUserActivitiesForm : public QDialog, public IModalWindow
{
    Q_OBJECT

public:
    explicit TUserActivitiesForm(QWidget* owner);
    ~TUserActivitiesForm() override; // keeps the geometry

    // Reads LOG_LIST of the account in the user's language.
    void LoadLog(const QVariant& userId);

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    int ShowModal() override;

    QTableWidget* grActivities = nullptr;
};

} // namespace velmor
