/*
 * Asks in a modal dialog which folder holds the next part of an archive, reusing one form for
 * successive questions. ask() stores its arguments in the form, showModal() copies them into the
 * widgets, and bOKClick() puts the accepted path into m_folder, from which ask() hands it back.
 * After a cancelled run the caller's folder keeps its value. A function in g_runner, shared by the
 * forms of the process, takes the place of exec().
 */
#include "NextPart.h"

#include "common/mDialogs.h"
#include "platform/os/PathText.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TNextPartForm* NextPartForm = nullptr;

namespace {
TNextPartForm::ModalRunner g_runner;
}

TNextPartForm::TNextPartForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NextPartForm"));
    setWindowTitle(QStringLiteral("Сборка архива"));

    lInfo = new QLabel(this);
    lInfo->setObjectName(QStringLiteral("lInfo"));
    eFolder = new os::PathEdit(this);
    eFolder->setObjectName(QStringLiteral("eFolder"));
    eFolder->setMinimumWidth(360);
    aBrowse = eFolder->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    aBrowse->setObjectName(QStringLiteral("aBrowse"));
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lInfo);
    layout->addWidget(eFolder);
    layout->addLayout(buttons);

    connect(aBrowse, &QAction::triggered, this, &TNextPartForm::eFolderButtonClick);
    connect(bOK, &QPushButton::clicked, this, &TNextPartForm::bOKClick);
    connect(bCancel, &QPushButton::clicked, this, &TNextPartForm::reject);
}

TNextPartForm::~TNextPartForm()
{
    // The global is cleared only by the form it points to, so destroying another instance leaves
    // it valid. AskNextPartFolder() then creates a new form instead of using a dead one.
    if (NextPartForm == this)
        NextPartForm = nullptr;
}

int TNextPartForm::showModal()
{
    lInfo->setText(QStringLiteral("Введите путь к части архива номер %1").arg(m_partNumber));
    eFolder->setText(m_folder);
    // The form is reused, so an Accepted left from the previous run is reset before a runner can
    // read result().
    setResult(QDialog::Rejected);
    if (g_runner)
        return g_runner(*this);
    return exec();
}

bool TNextPartForm::ask(int partNumber, QString& folder)
{
    setPartNumber(partNumber);
    setFolder(folder);
    if (showModal() != QDialog::Accepted)
        return false;
    folder = m_folder;
    return true;
}

void TNextPartForm::setModalRunner(ModalRunner runner)
{
    g_runner = std::move(runner);
}

void TNextPartForm::reject()
{
    // When the answer is no, the base reject() isn't called and the dialog stays open with the
    // text typed so far.
    if (SureMsg(QStringLiteral("Прервать сборку архива?"), true))
        QDialog::reject();
}

void TNextPartForm::eFolderButtonClick()
{
    os::FileRequest r;
    r.caption = QStringLiteral("Выберите любой файл в нужной папке");
    r.folder = eFolder->text();
    r.filter = QStringLiteral("Все файлы (*)");
    r.owner = this;
    const QString file = os::prompts().openFile(r);
    if (!file.isEmpty())
        eFolder->setText(QFileInfo(file).absolutePath() + QLatin1Char('/'));
}

void TNextPartForm::bOKClick()
{
    QString folder = eFolder->text();
    // The separator is added before the check, so "/mnt/a" is tested and stored as "/mnt/a/". A
    // path that fails leaves the dialog open and m_folder unchanged.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // An empty text names no folder (QDir would take it for the current one).
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Err(QStringLiteral("Некорректный каталог: ") + folder);
        return;
    }
    m_folder = folder;
    accept();
}

bool AskNextPartFolder(int partNumber, QString& folder)
{
    if (!NextPartForm)
        NextPartForm = new TNextPartForm;
    return NextPartForm->ask(partNumber, folder);
}
