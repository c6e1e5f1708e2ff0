/*
 * Shows the archived years in a grid and copies the current users' names and passwords into the
 * database of the selected one. OpenYears must run before the reset can be used: it creates the
 * data module and the grid's model, and keeps the dataset on the grid's current row. The button
 * and a double click both go through the action aResetPasswords, which is enabled only while the
 * list has rows. Its handler takes the year's file from the dataset's current record, reads the
 * users through tRead and writes them through tWork.
 */
#include "OldYears.h"

#include "SrvData.h"
#include "common/mDialogs.h"
#include "testing/db/FBConnect.h"

#include "platform/fb/DataSetModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Without waiting, a lock conflict is reported at once instead of holding up the window.
fb::TransactionOptions readNoWait()
{
    fb::TransactionOptions o = fb::TransactionOptions::readCommitted();
    o.wait = false;
    o.readOnly = true;
    return o;
}

} // namespace

TOldYearsForm::TOldYearsForm(QWidget* parent)
    : QDialog(parent),
      tWork(dbOld, fb::TransactionOptions::readCommitted()),
      tRead(DefaultAdmDatabase(), readNoWait())
{
    setObjectName(QStringLiteral("OldYearsForm"));
    setWindowTitle(QStringLiteral("Прошлые годы"));
    dbOld.setDefaultTransaction(&tWork);

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list of rows: Tab goes on to the next part of the window.
    DBGridEh1->setTabKeyNavigation(false);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);

    aResetPasswords = new QAction(QStringLiteral("Сбросить пароли"), this);
    bReset = new QPushButton(aResetPasswords->text(), this);
    bClose = new QPushButton(QStringLiteral("Закрыть"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(bReset);
    buttons->addStretch();
    buttons->addWidget(bClose);
    layout->addLayout(buttons);

    connect(aResetPasswords, &QAction::triggered, this, &TOldYearsForm::aResetPasswordsExecute);
    // The button follows the action's state, so code elsewhere only has to enable or disable the
    // action.
    connect(aResetPasswords, &QAction::changed, this, [this] { bReset->setEnabled(aResetPasswords->isEnabled()); });
    connect(bReset, &QPushButton::clicked, aResetPasswords, &QAction::trigger);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGridEh1, &QTableView::doubleClicked, this, &TOldYearsForm::DBGridEh1DblClick);
    aResetPasswords->setEnabled(false);
    bReset->setEnabled(false);
}

TOldYearsForm::~TOldYearsForm()
{
    // Neither object has a parent, so both are freed here. The model goes first because it points
    // to the dataset inside dmSrv.
    delete dsOldYears;
    delete dmSrv;
    dbOld.disconnect();
}

void TOldYearsForm::OpenYears()
{
    dmSrv = new TdmSrv();
    if (!dmSrv->OpenYears())
        os::Abort();
    dmSrv->qOldYears.open();
    dsOldYears = new fb::DataSetModel(&dmSrv->qOldYears);
    dsOldYears->setReadOnly(true);
    DBGridEh1->setModel(dsOldYears);
    const int shown = dsOldYears->columnOfField(QStringLiteral("BNAME"));
    for (int c = 0; c < dsOldYears->columnCount(); ++c)
        DBGridEh1->setColumnHidden(c, c != shown);
    // setModel gives the view a new selection model, so this connection has to come after it. It
    // also has to precede selectRow(0) below, whose change of row then reaches the dataset.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.row() >= 0)
                    dsOldYears->setCurrentRow(current.row());
            });
    if (!dmSrv->qOldYears.isEmpty())
        DBGridEh1->selectRow(0);
    aResetPasswordsUpdate();
}

void TOldYearsForm::aResetPasswordsUpdate()
{
    aResetPasswords->setEnabled(dmSrv && dmSrv->qOldYears.isOpen() && !dmSrv->qOldYears.isEmpty());
}

void TOldYearsForm::DBGridEh1DblClick()
{
    aResetPasswordsUpdate();
    if (aResetPasswords->isEnabled())
        aResetPasswords->trigger();
}

void TOldYearsForm::aResetPasswordsExecute()
{
    aResetPasswordsUpdate();
    if (!aResetPasswords->isEnabled())
        return;
    // Closes the year's database on every way out, exceptions included. It is declared before the
    // guard and the query on dbOld, so these are destroyed first, while the connection still
    // exists.
    struct Disconnect
    {
        TAdmDataBase& db;
        ~Disconnect() { db.disconnect(); }
    } disconnectOld{dbOld};

    const TAdmDataBase& years = dmSrv->dbYears;
    dbOld.setDatabaseName(dmSrv->YearDatabaseName());
    dbOld.setUser(years.params().user);
    dbOld.setPassword(years.params().password);
    // The connection comes before the question, so the user is not asked about a year that cannot
    // be opened.
    if (!ConnectWithRetry(dbOld, false))
        return;
    if (!SureMsg(oldyears::ResetQuestion, true))
        return;

    // All users are read and the reading transaction is ended before the year's database is
    // changed.
    QList<fb::Row> users;
    {
        fb::TransactionGuard read(tRead);
        users = tRead.queryRows(QStringLiteral("select UserID, UserName, UserPass from UserDict"));
        read.commit();
    }
    fb::TransactionGuard work(tWork);
    // Clearing all passwords first settles the users who exist only in the year. If the current
    // users are 1 and 2 and the year has 2 and 3, then 2 gets the current name and password, 3
    // stays without a password, and the update for 1 matches no row.
    tWork.execute(QStringLiteral("update UserDict set UserPass = NULL"));
    fb::Query update(tWork, QStringLiteral("update UserDict set UserName = :NAME, UserPass = :PASS where UserID = :ID"));
    for (const fb::Row& user : users) {
        const QString name = user[1].toString();
        const QString pass = user[2].toString();
        // An empty text is passed as a default-constructed value, not as an empty string.
        update.setParam(QStringLiteral("NAME"), name.isEmpty() ? fb::Value() : fb::Value(name));
        update.setParam(QStringLiteral("PASS"), pass.isEmpty() ? fb::Value() : fb::Value(pass));
        update.setParam(QStringLiteral("ID"), user[0]);
        update.execute();
    }
    work.commit();
    Info(oldyears::DoneText);
}
