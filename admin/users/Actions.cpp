/*
 * Answers what the current user may do with a numbered resource. The constructor reads the user's
 * own rows and the resource defaults into one map, and GetRights answers from that map after its
 * fixed rules; program rights take the same path once the program id has been turned into a
 * resource number. The set is one process-wide object, made on first need, so rights changed later
 * show only after FreeActionSet and a new EnsureActionSet.
 */
#include "Actions.h"

#include "DBAdm.h"
#include "MainData.h"

#include "platform/fb/Transaction.h"

#include <QRegularExpression>

TAdmActionSet* AdmActionSet = nullptr;

namespace {

// Both conversions walk this list, so its order is the order of the letters in RightsToLetters.
const QList<std::pair<QChar, TAdmAction>> kLetters = {
    {u'V', TAdmAction::View}, {u'I', TAdmAction::Insert}, {u'U', TAdmAction::Update}, {u'D', TAdmAction::Delete}};

// Resources on which everybody has every right.
constexpr int OpenRangeFirst = 10001;
constexpr int OpenRangeLast = 11000;

} // namespace

TAdmRights LettersToRights(const QString& letters)
{
    // "VU" gives 0x8 | 0x2 = 0xA; an empty text gives no right at all.
    TAdmRights rights;
    for (const auto& [letter, action] : kLetters) {
        if (letters.contains(letter))
            rights |= action;
    }
    return rights;
}

QString RightsToLetters(TAdmRights rights)
{
    QString text;
    for (const auto& [letter, action] : kLetters)
        text += rights.testFlag(action) ? letter : QChar(u'_');
    return text;
}

TAdmActionSet::TAdmActionSet(QObject* owner)
    : QObject(owner)
{
    fb::TransactionOptions options = fb::TransactionOptions::readCommitted();
    options.wait = false; // a second editor of EditFlag is refused at once
    m_transaction = std::make_unique<fb::Transaction>(DefaultAdmDatabase(), options);

    m_editFlag = new TAdmTable(this, m_transaction.get());
    m_editFlag->setObjectName(QStringLiteral("tEditFlag"));
    m_editFlag->setTableName(QStringLiteral("EditFlag"));
    m_editFlag->setProtectedEdit(true);
    m_editFlag->open();

    m_effectiveUser = Adm.CurrentUserID;
    // The column is looked up first because a select naming a missing ParentID would fail; a
    // result of 0 leaves the user with his own rights.
    if (IsFieldExists(QStringLiteral("USERDICT"), QStringLiteral("PARENTID"))) {
        const int parent = GetSQLInt(QStringLiteral("select ParentID from UserDict where UserID = :ID"), 0,
                                     {{QStringLiteral("ID"), Adm.CurrentUserID}});
        if (parent != 0)
            m_effectiveUser = parent;
    }

    m_accDict = CreateAdmTable(this, QStringLiteral("AccDict"));
    m_accDict->setObjectName(QStringLiteral("tAccDict"));
    m_accDict->setFilter(QStringLiteral("UserID=") + QString::number(m_effectiveUser));
    m_accDict->setFiltered(true);
    m_accDict->open();

    TAdmQuery rights(this);
    rights.setObjectName(QStringLiteral("qRights"));
    // The user's own rows come first, then the defaults of resources for which he has no row. An
    // own row with an empty AAction still hides the default and gives no rights.
    rights.setSQL({QStringLiteral("select A1.ResID, A1.AAction"),
                   QStringLiteral("from AccDict A1"),
                   QStringLiteral("where A1.UserID=:USERID"),
                   QStringLiteral("union"),
                   QStringLiteral("select R.ResID, R.DefAction as AAction"),
                   QStringLiteral("from ResDict R"),
                   QStringLiteral("where (R.AAction<>'') and (R.Exist is not null) and"),
                   QStringLiteral("not exists (select 1"),
                   QStringLiteral("from AccDict A2"),
                   QStringLiteral("where A2.UserID=:USERID and A2.ResID=R.ResID)")});
    rights.setParam(QStringLiteral("USERID"), m_effectiveUser);
    rights.open();
    // A resource listed twice: the later row wins.
    for (int row = 0; row < rights.recordCount(); ++row)
        m_rights.insert(rights.value(row, 0).toInt(), LettersToRights(rights.value(row, 1).toString()));
    rights.close();
}

TAdmActionSet::~TAdmActionSet()
{
    // The tables go before the transaction they read in.
    delete m_accDict;
    // Left to QObject, the children would be deleted after the member m_transaction had gone.
    delete m_editFlag;
}

TAdmRights TAdmActionSet::GetRights(int resourceID) const
{
    // The open range is tested before the user, so even user -1 gets every right there. Users -1
    // and 0 are then answered without the map.
    if (resourceID >= OpenRangeFirst && resourceID <= OpenRangeLast)
        return AllRights;
    if (Adm.CurrentUserID == -1)
        return TAdmAction::View;
    if (Adm.CurrentUserID == 0)
        return AllRights;
    const auto it = m_rights.constFind(resourceID);
    if (it != m_rights.constEnd())
        return it.value();
    // No row and no default: a plain resource is closed, while one from SysTableResourceBase up is
    // open.
    return resourceID < SysTableResourceBase ? TAdmRights() : AllRights;
}

TAdmRights TAdmActionSet::GetProgramRights(const QString& programID) const
{
    const QString id = programID.isEmpty() ? Adm.ProgramID : programID;
    const QString text = GetSQLStr(QStringLiteral("select RESID from PROGRESID where UPPER(PROGID COLLATE PXW_CYRL) = :ID"),
                                   {{QStringLiteral("ID"), id.toUpper()}});
    bool ok = false;
    // An unknown program, or a text that is no number, becomes resource -1, which gives an
    // ordinary user nothing unless the map has that number.
    const int resource = text.trimmed().toInt(&ok);
    return GetRights(ok ? resource : -1);
}

void TAdmActionSet::GetTableFieldLists(int sysTableID, QStringList& lines)
{
    lines.clear();
    m_accDict->open();
    // Table 3 is looked up as 4000000, within the rows the filter leaves for the effective user.
    if (m_accDict->locate(QStringLiteral("RESID"), (sysTableID + 1) * SysTableResourceBase)) {
        const QString info = m_accDict->value(QStringLiteral("ADDINFO")).toString();
        if (!info.isEmpty())
            lines = info.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        // A text that ends with a line break has no further line.
        if (!lines.isEmpty() && lines.last().isEmpty() && info.endsWith(QLatin1Char('\n')))
            lines.removeLast();
    }
    // The position of a line matters to TAddManObj::ApplyUserAccess, so empty lines are kept. The
    // leading ";" lets it find the first name too: "a;b;" becomes ";A;B;".
    for (QString& line : lines)
        line = QLatin1Char(';') + line.toUpper();
}

void EnsureActionSet()
{
    if (!AdmActionSet)
        AdmActionSet = new TAdmActionSet();
}

void FreeActionSet()
{
    delete AdmActionSet;
    AdmActionSet = nullptr;
}

bool CheckProgramAccess()
{
    EnsureActionSet();
    return AdmActionSet->GetProgramRights(Adm.ProgramID) != TAdmRights();
}
