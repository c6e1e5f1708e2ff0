/*
 * Asks for a new user's name, password and the user whose rights he shares, and checks the answers
 * before it closes. FillUsers has to run before the dialog is shown: it loads the names that
 * btnOkClick compares with and the length a name may have. Nothing is written to the database
 * here; the caller reads the name field, parentID and storedPassword after acceptance and may show
 * the same form again.
 */
#include "AddUser.h"

#include "CorrantMainForm.h"
#include "DBAdm.h"
#include "Login.h"
#include "MainData.h"
#include "common/mDialogs.h"

#include "platform/os/Application.h"
#include "platform/os/TitleFit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TAddUserForm::TAddUserForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(adduser::Caption);
    auto* grid = new QGridLayout(this);
    etName = new QLineEdit(adduser::DefaultName, this);
    // The proposed name is selected: what the user types replaces it.
    etName->selectAll();
    cbAs = new QComboBox(this);
    etPass1 = new QLineEdit(this);
    etPass2 = new QLineEdit(this);
    etPass1->setEchoMode(QLineEdit::Password);
    etPass2->setEchoMode(QLineEdit::Password);
    const std::pair<const char*, QWidget*> rows[] = {
        {"Имя:", etName}, {"Права:", cbAs}, {"Пароль:", etPass1}, {"Повтор пароля:", etPass2}};
    int r = 0;
    for (const auto& [label, widget] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
        grid->addWidget(widget, r++, 1);
    }
    auto* buttons = new QHBoxLayout();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnHelp = new QPushButton(QStringLiteral("Помощь"), this);
    buttons->addStretch();
    for (QPushButton* b : {btnOk, btnCancel, btnHelp})
        buttons->addWidget(b);
    grid->addLayout(buttons, r, 0, 1, 2);
    // An exception must not leave a Qt slot; shown here, it leaves the dialog open because accept
    // was not reached.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        try {
            btnOkClick();
        } catch (...) {
            os::showException(std::current_exception());
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [] { ShowAdmHelp(corrant::HelpFile, adduser::HelpContext); });
}

void TAddUserForm::FillUsers()
{
    cbAs->clear();
    cbAs->addItem(adduser::OwnRights, -1);
    for (const auto& [name, id] :
         GetSQLList(QStringLiteral("SELECT UserID, UserName FROM UserDict WHERE UserID > 0 ORDER BY UserName")))
        cbAs->addItem(name, id);
    cbAs->setCurrentIndex(0);
    // The length comes from Firebird's system tables; a null or zero answer leaves the default of
    // 50.
    const fb::Value length = GetSQLValue(QStringLiteral(
        "SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = 'USERDICT' AND RF.RDB$FIELD_NAME = 'USERNAME'"));
    if (!length.isNull() && length.toInt() > 0)
        m_nameLength = length.toInt();
    os::fitToTitle(this);
}

void TAddUserForm::btnOkClick()
{
    const QString name = etName->text().toUpper();
    // The typed text is measured, not the upper-cased one, which can be longer: «ß» becomes «SS».
    if (etName->text().size() > m_nameLength) {
        Err(adduser::NameTooLongText.arg(m_nameLength).arg(etName->text().size()));
        etName->setFocus();
        return;
    }
    // Both sides are upper-cased, so «Иванов» collides with «ИВАНОВ». The entry for own rights is
    // in the list too, which makes its text a refused name.
    for (int i = 0; i < cbAs->count(); ++i)
        if (cbAs->itemText(i).toUpper() == name) {
            Err(adduser::NameTakenText);
            return;
        }
    if (etPass1->text() != etPass2->text()) {
        Err(adduser::PasswordMismatchText);
        return;
    }
    // Enciphered also when empty; a password the cipher refuses keeps the dialog.
    m_stored = EncryptPassword(etPass1->text(), 0);
    accept();
}

int TAddUserForm::parentID() const
{
    // A box without entries has no valid data and counts as -1.
    return cbAs->currentData().isValid() ? cbAs->currentData().toInt() : -1;
}

