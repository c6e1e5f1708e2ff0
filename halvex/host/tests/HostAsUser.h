#pragma once

// The tests' way past the login window: the host started as an account of
// the ini's school database, found by its login, without its password. Only
// the test binaries hold it; the program itself always asks.

#include "halvex/host/HostAccounts.h"
#include "halvex/host/HostProgram.h"
#include "platform/fb/Database.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

namespace hosttest {

// The host on the ini the arguments name, as the account of that login, its
// main window shown with the tasks opened at start; none (and a failed
// test) when the start fails or there is no such account.
inline std::unique_ptr<halvexhost::THostProgram> StartHostAs(const QStringList& arguments, const QString& login)
{
    try {
        std::unique_ptr<halvexhost::THostIni> ini = halvexhost::ReadHostIni(halvexhost::HostIniPath(arguments));
        std::optional<halvexhost::THostAccount> account;
        {
            fb::Database db(ini->Base);
            db.connect();
            account = halvexhost::TAccountStore(db).Find(login);
        }
        if (!account) {
            ADD_FAILURE() << "No account " << login.toStdString();
            return {};
        }
        auto program = std::make_unique<halvexhost::THostProgram>(std::move(ini), std::move(*account));
        program->ShowAndOpenTasks();
        return program;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "The host did not start as " << login.toStdString() << ": " << e.what();
        return {};
    }
}

} // namespace hosttest
