#pragma once

// The rights of the current user: explicit rights per resource from ACCDICT,
// the defaults of RESDICT, and the program's own resource through PROGRESID.

#include <QFlags>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace fb {
class Transaction;
}
class TAdmTable;

enum class TAdmAction : unsigned {
    Insert = 0x1,
    Update = 0x2,
    Delete = 0x4,
    View = 0x8,
};
Q_DECLARE_FLAGS(TAdmRights, TAdmAction)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAdmRights)

// Every right whose upper-case letter (I, U, D, V) the text holds; other
// characters are ignored.
TAdmRights LettersToRights(const QString& letters);
// "VIUD" in that order, "_" for a right not given.
QString RightsToLetters(TAdmRights rights);
inline constexpr TAdmRights AllRights = TAdmRights(0xF);

// The first resource id of the system tables and their fields; table i
// stands at (i + 1) times it.
inline constexpr int SysTableResourceBase = 1000000;

class TAdmActionSet : public QObject
{
    Q_OBJECT

public:
    // Reads the rights of the current user (or of the user whose rights he
    // shares) once; EditFlag stays open with protected edit while it lives.
    explicit TAdmActionSet(QObject* owner = nullptr);
    ~TAdmActionSet() override;

    TAdmRights GetRights(int resourceID) const;
    // An empty id: the running program's.
    TAdmRights GetProgramRights(const QString& programID = {}) const;
    // The field lines of a system table's right, each ";" and the name upper-cased.
    void GetTableFieldLists(int sysTableID, QStringList& lines);

    int effectiveUserID() const { return m_effectiveUser; }
    TAdmTable& editFlag() { return *m_editFlag; }

private:
    std::unique_ptr<fb::Transaction> m_transaction;
    TAdmTable* m_editFlag = nullptr;
    TAdmTable* m_accDict = nullptr;
    int m_effectiveUser = 0;
    QMap<int, TAdmRights> m_rights;
};

// The rights of the current user; made by the first access check.
extern TAdmActionSet* AdmActionSet;
void EnsureActionSet();
// Frees the set (the program's end, tests).
void FreeActionSet();
// True when the current user has any right on the running program.
bool CheckProgramAccess();
