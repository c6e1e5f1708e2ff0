#include "QtPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace os {

namespace {

struct ButtonInfo
{
    Button button;
    QMessageBox::ButtonRole role;
    const char* text;
    const char* objectName;
};

// The captions of the VCL's Russian resources.
const ButtonInfo kButtons[] = {
    {Button::Yes, QMessageBox::YesRole, "&Да", "Yes"},
    {Button::No, QMessageBox::NoRole, "&Нет", "No"},
    {Button::OK, QMessageBox::AcceptRole, "OK", "OK"},
    {Button::Cancel, QMessageBox::RejectRole, "Отмена", "Cancel"},
    {Button::Abort, QMessageBox::RejectRole, "&Прервать", "Abort"},
    {Button::Retry, QMessageBox::AcceptRole, "&Повторить", "Retry"},
    {Button::Ignore, QMessageBox::AcceptRole, "&Пропустить", "Ignore"},
    {Button::All, QMessageBox::AcceptRole, "&Все", "All"},
    {Button::NoToAll, QMessageBox::NoRole, "Н&ет для всех", "NoToAll"},
    {Button::YesToAll, QMessageBox::YesRole, "Д&а для всех", "YesToAll"},
    {Button::Help, QMessageBox::HelpRole, "&Справка", "Help"},
};

QString standardCaption(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QStringLiteral("Предупреждение");
    case MsgType::Error: return QStringLiteral("Ошибка");
    case MsgType::Information: return QStringLiteral("Информация");
    case MsgType::Confirmation: return QStringLiteral("Подтверждение");
    case MsgType::Custom: break;
    }
    return QApplication::applicationDisplayName();
}

QMessageBox::Icon iconOf(MsgType type)
{
    switch (type) {
    case MsgType::Warning: return QMessageBox::Warning;
    case MsgType::Error: return QMessageBox::Critical;
    case MsgType::Information: return QMessageBox::Information;
    case MsgType::Confirmation: return QMessageBox::Question;
    case MsgType::Custom: break;
    }
    return QMessageBox::NoIcon;
}

QWidget* ownerOr(QWidget* owner)
{
    return owner ? owner : QApplication::activeWindow();
}

} // namespace

ModalResult QtPrompts::message(const MessageRequest& request)
{
    QMessageBox box(ownerOr(request.owner));
    box.setIcon(iconOf(request.type));
    box.setWindowTitle(request.caption.isEmpty() ? standardCaption(request.type) : request.caption);
    // Windows texts break lines with a lone carriage return.
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);

    QList<QPair<QAbstractButton*, Button>> made;
    QAbstractButton* focus = nullptr;
    QAbstractButton* first = nullptr;
    for (const ButtonInfo& info : kButtons) {
        if (!request.buttons.testFlag(info.button))
            continue;
        QPushButton* b = box.addButton(QString::fromUtf8(info.text), info.role);
        b->setObjectName(QString::fromLatin1(info.objectName));
        made.append({b, info.button});
        if (!first)
            first = b;
        if (info.button == request.focus)
            focus = b;
        if (info.button == Button::Cancel)
            box.setEscapeButton(b);
    }
    if (made.isEmpty()) {
        QPushButton* b = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        b->setObjectName(QStringLiteral("OK"));
        made.append({b, Button::OK});
        first = b;
    }
    // The button with the focus answers Enter: make it the default as well.
    QAbstractButton* def = focus ? focus : first;
    if (auto* pb = qobject_cast<QPushButton*>(def))
        box.setDefaultButton(pb);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [b, which] : made)
        if (b == clicked)
            return resultOf(which);
    return request.buttons.testFlag(Button::Cancel) ? ModalResult::Cancel : ModalResult::None;
}

bool QtPrompts::password(const QString& caption, const QString& prompt, QString& value, int maxLength)
{
    QDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(caption);
    dlg.setObjectName(QStringLiteral("PasswordForm"));
    auto* layout = new QVBoxLayout(&dlg);
    auto* label = new QLabel(prompt, &dlg);
    auto* edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setEchoMode(QLineEdit::Password);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setText(value);
    edit->selectAll();
    auto* buttons = new QDialogButtonBox(&dlg);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}

bool QtPrompts::input(const QString& caption, const QString& prompt, QString& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                               QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

QString QtPrompts::openFile(const FileRequest& request)
{
    QFileDialog dlg(ownerOr(request.owner), request.caption, request.folder, request.filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.fileName.isEmpty())
        dlg.selectFile(request.fileName);
    if (!request.defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(request.defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString QtPrompts::saveFile(const FileRequest& request)
{
    QFileDialog dlg(ownerOr(request.owner), request.caption, request.folder, request.filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!request.fileName.isEmpty())
        dlg.selectFile(request.fileName);
    if (!request.defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(request.defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

QString QtPrompts::chooseFolder(const QString& caption, const QString& startFolder, QWidget* owner)
{
    return QFileDialog::getExistingDirectory(ownerOr(owner), caption, startFolder);
}

} // namespace os
