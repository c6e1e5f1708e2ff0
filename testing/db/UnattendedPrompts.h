#pragma once

// The boxes of a program that runs where nobody answers them: tools that
// build databases at build time or set up the demo. It answers Yes to the
// boxes it was told to expect and records every other one, which then fails
// the run with its text. Installed as the process's prompts while it lives.

#include "platform/os/Prompts.h"

#include <QStringList>

class UnattendedPrompts : public os::Prompts
{
public:
    // A box whose text holds one of YesTexts is answered Yes.
    explicit UnattendedPrompts(QStringList YesTexts);
    ~UnattendedPrompts() override;
    UnattendedPrompts(const UnattendedPrompts&) = delete;
    UnattendedPrompts& operator=(const UnattendedPrompts&) = delete;

    // The texts of the boxes nobody expected, in the order they came.
    const QStringList& Unexpected() const { return m_unexpected; }
    bool Failed() const { return !m_unexpected.isEmpty(); }

    os::ModalResult message(const os::MessageRequest& request) override;
    bool password(const QString& caption, const QString& prompt, QString& value, int maxLength) override;
    bool input(const QString& caption, const QString& prompt, QString& value) override;
    QString openFile(const os::FileRequest& request) override;
    QString saveFile(const os::FileRequest& request) override;
    QString chooseFolder(const QString& caption, const QString& startFolder, QWidget* owner) override;

private:
    QStringList m_yesTexts;
    QStringList m_unexpected;
    os::Prompts* m_previous;
};
