#pragma once

// The system tables of the school database (SYSTABLES, numbered 1 to 48):
// their names, which of them are in use for the kind of institution, the
// additional card of each with the current user's field access, and the
// links between the tables. Read once at start-up into process-wide state.

#include "AddObj.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class TAdmTable;

constexpr int MaxSysTable = 48;

struct TSysTableInfo
{
    QString TableName;
    QString ViewName;
    // Only when the view name differs from the table name.
    std::unique_ptr<QStringList> ViewInfo;
    QString Name;
    QString Name3;
    QString FieldCode;
    QString FieldName;
    QString FieldName2;
    QString FieldSort;
    int InheritFrom = 0;
    std::unique_ptr<TAddManObj> Card;
    QString NamesEnd; // tables 1 to 17
};

// One link of a source table to a target table, directly or through a link table.
struct TTableLink
{
    int Target = 0;
    QString SourceKey;
    QString TargetFields;
    QString Caption;
    QString CountCaption;
    QString LinkSourceField;
    QString LinkTargetField;
    QString LinkTable; // empty for a direct link
};

struct TSysTablesState
{
    std::array<TSysTableInfo, MaxSysTable + 1> Tables; // [0] is not used
    QSet<int> InUse;
    QSet<int> HasCard;
    QChar AccChar = QLatin1Char('C');
    std::array<QList<TTableLink>, MaxSysTable + 1> Links;
};
extern TSysTablesState SysTables;

// The names of table n; empty outside 1 to 48.
QString SysTableName(int n);
QString SysTableViewName(int n);
QString SysTableCodeField(int n);
QString SysTableCaption(int n);
TAddManObj* SysTableCard(int n);

// The two messages that tell other windows of a changed card or dictionary
// menu; nothing in this system listens to them.
class TAddFieldsNotifier : public QObject
{
    Q_OBJECT
signals:
    void CommonCardChange();
    void DictMenuChange();
};
TAddFieldsNotifier* AddFieldsNotifier();

// Which of the tables 1 to 48 are in use: the institution's set of 1 to 17,
// then every table from 18 on that has a row, and none without a row.
struct TInUseFlags
{
    bool SchoolLevel = false;
    bool TradeSchool = false;
    bool PreSchool = false;
    bool OnlyMovement = false;
    bool Regulation = false;
};
QSet<int> InstitutionTables(const TInUseFlags& flags);
QSet<int> InUseTables(const TInUseFlags& flags, const QSet<int>& rowsPresent);

// The access character of the running program: "/AccChar=x", else Adm.ini.
QChar ReadAccChar();

// Everything, once, after the start-up sequence.
void InitAddFields();
void LoadSysTables();
// One table; without an open table SYSTABLES is opened for it.
void LoadSysTable(int n, TAdmTable* table = nullptr);
void AddLink(int source, int target, const QString& sourceKey, const QString& targetFields, const QString& caption,
             const QString& countCaption, const QString& linkTable, const QString& linkSourceField,
             const QString& linkTargetField);
void AddFixedLinks();
void AddDictLinks();
// Frees the cards, the lists and the links.
void DoneAddFields();

namespace addfields {
inline const QString RegulationTable4Name = QStringLiteral("Учебные коллективы");
constexpr int MaxLinkText = 255;
} // namespace addfields
