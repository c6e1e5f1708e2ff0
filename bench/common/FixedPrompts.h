#pragma once

// The prompts of a benchmark's unattended run: every box answered with one
// answer, every other question cancelled.

#include "platform/os/Prompts.h"

class FixedPrompts : public os::Prompts
{
public:
    explicit FixedPrompts(os::ModalResult answer) : m_answer(answer) {}

    os::ModalResult message(const os::MessageRequest&) override { return m_answer; }
    bool password(const QString&, const QString&, QString&, int) override { return false; }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const os::FileRequest&) override { return {}; }
    QString saveFile(const os::FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&, QWidget*) override { return {}; }

private:
    os::ModalResult m_answer;
};
