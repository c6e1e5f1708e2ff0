#pragma once

// The user manager's window of past years: the archived years, and the
// copy of the current users' names and passwords into one year's database.

#include "DBAdm.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QDialog>

class QAction;
class QPushButton;
class QTableView;
class TdmSrv;
namespace fb {
class DataSetModel;
}

class TOldYearsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TOldYearsForm(QWidget* parent = nullptr);
    ~TOldYearsForm() override; // frees the year data module

    // Before the window is shown: the year list, or a silent abort when
    // OldYears.fdb cannot be opened.
    void OpenYears();
    TdmSrv* yearData() const { return dmSrv; }

    // Enabled while the list has rows.
    void aResetPasswordsUpdate();
    // Every user of the selected year loses his password; the users of the
    // current database get their current name and password. All or nothing.
    void aResetPasswordsExecute();

    QTableView* DBGridEh1 = nullptr;
    QAction* aResetPasswords = nullptr;
    QPushButton* bReset = nullptr;
    QPushButton* bClose = nullptr;

    TAdmDataBase dbOld;
    fb::Transaction tWork;
    // The current users, read committed without waiting.
    fb::Transaction tRead;

private:
    void DBGridEh1DblClick();

    TdmSrv* dmSrv = nullptr;
    fb::DataSetModel* dsOldYears = nullptr;
};

namespace oldyears {
inline const QString ResetQuestion = QStringLiteral(
    "Для существующих пользователей\rбудут установлены текущие пароли.\r\rДля остальных пользователей пароли "
    "будут сброшены.\r\rВыполнить операцию?");
inline const QString DoneText = QStringLiteral("Операция завершена.");
} // namespace oldyears
