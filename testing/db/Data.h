#pragma once

// The data module of the testing programs: the connection to the environment
// database with its transactions and datasets, the start-up check, the
// preference readers, small SQL helpers, the class and pupil datasets, the
// storage of test results and the table exports.

#include "StringGrid.h"

#include "platform/fb/DataSet.h"
#include "platform/fb/Database.h"
#include "platform/fb/Params.h"
#include "platform/fb/Query.h"
#include "platform/fb/HeldRows.h"
#include "platform/fb/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace fb {
class DataSetModel;
class Error;
} // namespace fb
namespace richtext {
class RichViewer;
}
class QMenu;
class QWidget;

// What every data module of the testing programs offers to shared code.
class IDataModuleStandart
{
public:
    virtual ~IDataModuleStandart() = default;
    virtual fb::Database& GetDatabase() = 0;
    virtual fb::Transaction& GetDefaultTransaction() = 0;
    virtual QString GetRegistryRoot() = 0;
};

// A row of a statement as a list line: the text of column 1 with the integer
// of column 0 as its object.
using TSQLList = QList<std::pair<QString, int>>;

// One learning element's percentage, as stored and as read back.
struct TZunResultRec
{
    qint32 ZunID = 0;      // ZunDict.ZID; found by CourseCode and ZunOrder when stored
    QString CourseCode;    // BaseDict.BCode of the element's course, at most 10 characters
    qint32 ZunOrder = 0;   // ZunDict.ZOrder within the course
    qint32 Percent = 0;
    QDate Date;            // ZunResult.ZRDate
};
using TZunResultList = QList<TZunResultRec>;

// One attempt at a test, handed to SaveTestResult.
struct TTestResultRec
{
    QString CourseCode;
    QString TestName;      // stored cut to 100 characters
    QString TestFileName;  // stored cut to 12 characters
    QDateTime TestDate;
    QTime ExecTime;        // the time the attempt took, as a time of day
    qint32 QuestionCount = 0;
    qint32 RightCount = 0;
    TZunResultList ZunResults;
    // Written only as the pupil's first attempt at the test: no attempt is
    // looked for, so one another program stored meanwhile fails the insert on
    // the table's unique key rather than being overwritten.
    bool NewOnly = false;
    // Output: the Tests.TID used; -1 when the course is unknown, -2 when the
    // pupil's earlier attempt was kept.
    qint32 TestsID = 0;
};
using TTestResultList = QList<TTestResultRec>;

// Progress of SaveZunResults: the position and the maximum, first (0, count),
// then after every record written.
using TProgressFunc = std::function<void(int position, int maximum)>;

class TdmStat : public IDataModuleStandart
{
public:
    TdmStat();  // the module's creation; nothing is connected yet
    ~TdmStat() override;
    TdmStat(const TdmStat&) = delete;
    TdmStat& operator=(const TdmStat&) = delete;

    // Connection, transactions and datasets, by the names the code refers to.
    fb::Database dbStat;
    fb::Transaction tDefault{dbStat, transactionOptions()};
    fb::Transaction tMaster{dbStat, transactionOptions()};
    fb::Transaction tDetail{dbStat, transactionOptions()};
    fb::Transaction tSQL{dbStat, transactionOptions()};
    fb::Transaction tChange{dbStat, transactionOptions()};
    fb::Transaction tTemp{dbStat, transactionOptions()};
    fb::Transaction tFiles{dbStat, transactionOptions()};

    fb::DataSet qForms{tMaster};
    fb::DataSet qUsers{tDetail};
    fb::DataSet qFormGroupDict{tMaster};
    fb::DataSet qUserGroupDict{tMaster};
    fb::DataSet qBaseDict{tDefault};
    fb::DataSet qUserList{tMaster};
    fb::DataSet qUFiles{tFiles};
    fb::DataSet qChildren{tDefault};

    fb::Query qGetBases{tTemp};
    fb::Query qGetBaseTopicList{tTemp};
    fb::Query qGetTopicZunList{tTemp};
    fb::Query qGetChildren{tTemp};
    fb::Query qFormUserList{tSQL};
    fb::Query qFormGroupList{tSQL};
    fb::Query qUserGroupList{tSQL};
    fb::Query qUser{tSQL};
    fb::Query qRights{tSQL};
    fb::Query pFIBQuerySchoolKindDict{tDefault};

    // IDataModuleStandart
    fb::Database& GetDatabase() override { return dbStat; }
    fb::Transaction& GetDefaultTransaction() override { return tDefault; }
    QString GetRegistryRoot() override;

    // Start-up: connect, required table, structure updates, minimum build,
    // base type and class wording. True when the program may run.
    bool ConnectAndCheck(const QString& ProgID, const QString& RequiredTable);
    bool UpdateDatabase();
    void PrepareTopicQueries();
    bool FieldExists(const QString& Table, const QString& Field);

    // Global preferences (rows of user 0).
    int GetPrefInt(const QString& Section, const QString& Name);
    void GetPrefStr(const QString& Section, const QString& Name, QString& Value);

    // One statement in the caller's transaction, which the caller starts and
    // ends; the rows affected when asked, else 0.
    int ExecWorkSQL(const QString& SQL, fb::Transaction& Transaction, bool WantRowCount,
                    const fb::Params& Params = {});
    // One statement in a transaction of its own (committed, or rolled back on
    // failure), or in the caller's transaction when one is given.
    int ExecCommonSQL(const QString& SQL, bool WantRowCount, const fb::Params& Params = {},
                      fb::Transaction* Transaction = nullptr);
    // One column of the first row as text; empty without a row.
    void GetSQLValue(const QString& SQL, int Column, QString& Value, const fb::Params& Params = {},
                     fb::Transaction* Transaction = nullptr);
    QString GetSQLValue(const QString& SQL, int Column = 0, const fb::Params& Params = {},
                        fb::Transaction* Transaction = nullptr);
    // The rows as list lines; the statement holds at most one parameter,
    // which takes Arg.
    TSQLList GetSQLList(const QString& SQL, int Arg);
    TSQLList GetSQLList(const QString& SQL, const fb::Params& Params = {});

    // ---- For the course import. The first column's text of the first row in
    // the caller's transaction; empty without a row.
    QString GetWorkSQLValue(const QString& SQL, int Column, fb::Transaction& Transaction,
                            const fb::Params& Params = {});
    // Links a learning element (ZunId) under a parent unless the link exists
    // or would close a cycle (shown as an error). A link another user's
    // program holds is waited for; held past the wait it fails with a
    // conflict (fb::HeldRowError), so that the caller rolls back. Any other
    // link that cannot be made is left out and the caller goes on.
    // Held tells how the wait is shown.
    void AddZunLink(int ZunId, int ParentId, fb::Transaction& Transaction, fb::HeldRowWait Held = {});
    // The ids of every learning element below ZunId, nearest first. A cycle
    // already stored through ZunId is shown and not followed.
    QStringList GetZunDescendants(int ZunId, fb::Transaction& Transaction);
    // New statistics for every index of the table, each committed on its own,
    // under the wait dialog.
    void RecomputeIndexStatistics(const QString& Table);
    void UpdateQuestionStatistics();

    void LoadCourseCodes(fb::Transaction* Transaction = nullptr);
    // -1 when the code is not among the courses (the imported courses have
    // negative ids, so SaveTestResult asks findCourse instead).
    int FindCourseID(const QString& Code) const;
    QDate GetServerDate();

    // Set while the test run stores an attempt: a lost connection and a
    // database's refusal reach the store, which tells the pupil itself.
    void SetReconnecting(bool Value) { m_reconnecting = Value; }
    bool Reconnecting() const { return m_reconnecting; }

    void GetRights(int ResourceID, QString& Rights) const;
    bool HasUpdateRight(int ResourceID) const;

    // Reopens the pupils of the classes' current record; the grid (when
    // given) becomes read-only without the update right.
    void OpenFormPupils(fb::DataSet& Classes, fb::DataSet& Pupils, fb::DataSetModel* Grid);
    void ShowPostError(const std::exception& E, const QString& Prefix);

    static void BeginWaitCursor();
    static void EndWaitCursor();

    // The database's error hook and lost-connection handler.
    void HandleFIBError(const fb::Error& E);
    void dbStatLostConnect(const fb::Error& E);

    // ---- Result rows. Each runs in its own transactions, or wholly in the
    // caller's transaction when one is given (then nothing is committed or
    // rolled back here, and failures reach the caller). An element the
    // database does not know is asked about before anything is written
    // (ResolveZuns); with a caller's transaction the caller asks before it
    // starts, and an element unknown meanwhile is left out without a word:
    // no question waits while a transaction holds rows.
    void SaveTestResult(int UserID, TTestResultList* Tests, bool Overwrite, fb::Transaction* Transaction = nullptr);
    TZunResultList LoadZunResults(int UserID, fb::Transaction* Transaction = nullptr);
    void SaveZunResults(int UserID, bool NoCompare, TZunResultList* Records, int& Updated, int& Inserted,
                        const TProgressFunc& Progress = {}, fb::Transaction* Transaction = nullptr);
    bool FindZunByCode(const QString& CourseCode, int ZunOrder, int& ZunID, fb::Transaction* Transaction = nullptr);
    int FindTestsRow(const QString& TestName, int CourseID, int UserID, bool Overwrite,
                     fb::Transaction* Transaction = nullptr);
    // Asks what to do about an unknown element: Abort ends the operation
    // with a silent abort, Ignore goes on.
    void ReportUnknownZun(const QString& CourseCode, int ZunOrder);
    // Finds each record's element (its ZunID) in transactions of its own,
    // asking about each unknown one: Ignore leaves it out of Records, Abort
    // ends with a silent abort.
    void ResolveZuns(TZunResultList& Records);

    // ---- Table exports. A window that offers the export menu sets these first.
    QStringList TitleLines;
    const QStringList* ColumnCaptions = nullptr; // long captions of columns 1...
    TStringGrid* ExportGrid = nullptr;
    bool VerticalHeaders = false;

    using TGridExporter = void (TdmStat::*)(TStringGrid& Grid);
    void RunGridExport(TGridExporter Exporter);
    void MicrosoftExcel1Click();
    void MicrosoftWord1Click();
    void Html1Click();
    void N1Click();
    void ExportGridToExcel(TStringGrid& Grid);
    void ExportGridToWord(TStringGrid& Grid);
    void ExportGridToHtml(TStringGrid& Grid);
    void ExportGridToText(TStringGrid& Grid);
    static void ExcelColumnName(int Column, QString& Name);
    static QString ExcelColumnName(int Column);
    // The export menu (pmExport) with its four items.
    QMenu* CreateExportMenu(QWidget* Parent);
    // Copies the viewer's document into a new text document of the office program.
    // The document's file is named after Name ("Документ" when empty).
    void ExportToWord(richtext::RichViewer& Viewer, const QString& Name = {});

    // ---- For programs and tests.
    // Opens the database in ConnectAndCheck; OpenDatabase of the connection
    // code unless replaced.
    using OpenDatabaseFunc = std::function<bool(fb::Database&, bool CheckServer, bool CheckClient)>;
    void SetOpenDatabase(OpenDatabaseFunc Open) { m_openDatabase = std::move(Open); }
    // Opens the database again after a lost connection, through the same
    // seam; True when it is connected.
    bool ReopenDatabase(bool CheckServer, bool CheckClient);
    // What a lost connection does after its message: ends the application
    // unless replaced.
    void SetLostConnectAction(std::function<void()> Action) { m_lostConnectAction = std::move(Action); }

private:
    static fb::TransactionOptions transactionOptions();
    std::optional<int> findCourse(const QString& Code) const;
    void setUpDataSets();
    void qFormsAfterPost(fb::DataSet& DataSet);
    void qFormsBeforePost(fb::DataSet& DataSet);
    void qFormsBeforeScroll(fb::DataSet& DataSet);
    void qUsersBeforeInsert(fb::DataSet& DataSet);
    void qUsersNewRecord(fb::DataSet& DataSet);
    void qUserListCalcFields(fb::DataSet& DataSet);
    int nextBaseGen();
    int testInfoID(int TestsID, int UserID, fb::Transaction* Transaction);
    void saveTestRows(int UserID, TTestResultList& Tests, fb::Transaction& Transaction);
    void saveZunRows(int UserID, bool NoCompare, TZunResultList& Records, const TZunResultList& Stored,
                     int& Updated, int& Inserted, const TProgressFunc& Progress, fb::Transaction& Transaction);

    QList<std::pair<QString, int>> m_rights; // rights letters per resource id
    bool m_reconnecting = false;
    std::unique_ptr<QList<std::pair<QString, int>>> m_courseCodes;
    OpenDatabaseFunc m_openDatabase;
    std::function<void()> m_lostConnectAction;
};

// The program's one data module; set while a TdmStat exists.
extern TdmStat* dmStat;

// The current user of the testing programs (0: all rights).
extern int CurrentUserID;

// True once the application has been told to end (a lost connection, or the
// application about to quit, which a termination signal leads to); the main
// loop stops at its next pass.
bool ApplicationTerminating();
void SetApplicationTerminating(bool Value);

// Texts of the module, for callers and tests.
namespace dmstat {
inline const QString UpdateNeededText = QStringLiteral(
    "Для работы с комплексом \"Quillon\"\rбазу данных необходимо обновить.\r\rЗакройте все программы, "
    "работающие с базой данных,\rи выполните обновление с помощью программы\rBaseUpdate_JX.exe на "
    "установочном компакт-диске.");
inline const QString NoMetadataText =
    QStringLiteral("База данных не содержит нужных метаданных.\rОбратитесь к разработчикам за обновлением.");
inline const QString BuildTooOldText =
    QStringLiteral("Для работы с текущей версией базы\rтребуется сборка программы %1 или более поздняя.");
inline const QString PupilExistsText = QStringLiteral("Ученик с таким именем существует.");
// What was not done when a change of a list is refused.
inline const QString NotSavedText = QStringLiteral("Изменения не сохранены");
inline const QString ConnectionLostText =
    QStringLiteral("Нарушено соединение с базой данных.\rПриложение будет закрыто.");
inline const QString UnknownZunText =
    QStringLiteral("Ошибка при импорте учебного элемента.\rУчебный элемент не найден: %1\rПМК: %2");
inline const QString ZunLinkCycleText = QStringLiteral("Образование цикла (%1,%2).");
inline const QString StoredCycleText =
    QStringLiteral("ZunLink cycle.\r\rParent: %1 (%2).\rChild: %3 (%4).");
inline const QString IndexStatisticsText = QStringLiteral("Обновление индексов.");
inline const QString PasswordMask = QStringLiteral("**********");
inline const QString ExcelFailedText =
    QStringLiteral("Ошибка запуска Microsoft Excel.\rВозможно, он не установлен на компьютере.");
inline const QString WordFailedText =
    QStringLiteral("Ошибка запуска Microsoft Word.\rВозможно, он не установлен на компьютере.");
inline const QString TooManyColumnsText = QStringLiteral("Возможно не более %1 столбцов.");
} // namespace dmstat
