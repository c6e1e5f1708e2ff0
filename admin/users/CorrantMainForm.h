#pragma once

// The user manager's main window: the users with whose rights they share,
// and the rights tree of the resources and of the system tables' card
// fields, with every user's rights on the selected node. The rights are kept
// in memory and written back to ACCDICT when the window closes.

#include "DBAdm.h"
#include "MainRights.h"

#include "platform/fb/Transaction.h"

#include <QHash>
#include <QIcon>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
namespace fb {
class DataSetModel;
}

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Reads the users, builds the tree and reads everyone's rights.
    void FormCreate();
    // Writes the rights back when they changed; False (after the error box)
    // keeps the window open.
    bool FormCloseQuery();

    TRightsModel& rights() { return m_rights; }
    bool Modified = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

    // The rights tab's pieces.
    void pc1Change();
    void FillUserList();
    void tvAccChange();
    void lvUserChange();
    void cbIClick(int tag, bool checked);
    void cbAllClick();
    void lvUserDblClick();
    void UpdateCheckBoxes();
    void UpdateAllBox();
    // The users tab's pieces.
    void btnAddUserClick();
    void btnDelUserClick();
    void cbChPassClick();
    void cbParentChange(int index);
    // The description typed into the memo, as a pending edit of the user.
    void DBMemo1Change();
    // Posts a pending edit of the users' grid or memo; False after the error box.
    bool PostPendingUser();
    void aOldYearsExecute();
    void RefreshParents();

    // The tree item of a node.
    QTreeWidgetItem* nodeItem(int node) const { return m_items.value(node); }
    int selectedNode() const;
    int selectedUser() const;

    QTabWidget* pc1 = nullptr;
    QWidget* tsUsers = nullptr;
    QWidget* tsAccess = nullptr;
    QTableView* gUsers = nullptr;
    QComboBox* cbParent = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QPushButton* btnAddUser = nullptr;
    QPushButton* btnDelUser = nullptr;
    QPushButton* cbChPass = nullptr;
    QPushButton* bOldYears = nullptr;
    QLabel* lVersion = nullptr;
    QTreeWidget* tvAcc = nullptr;
    QTreeWidget* lvUser = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* cbI = nullptr;
    QCheckBox* cbU = nullptr;
    QCheckBox* cbD = nullptr;
    QCheckBox* cbV = nullptr;
    QCheckBox* cbAll = nullptr;
    QLineEdit* etPath = nullptr;

    fb::Transaction tWork;
    TAdmDataSet* tUser = nullptr;
    TAdmTable* tAccDict = nullptr;
    fb::DataSetModel* dsUser = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTree();
    void readRights();
    void tUserAfterScroll();
    void tUserBeforePost();
    void tUserAfterPost();
    QCheckBox* box(int tag) const;
    QTreeWidgetItem* selectedUserItem() const;
    void setSubItems(QTreeWidgetItem* item, int node);

    TRightsModel m_rights;
    QList<QTreeWidgetItem*> m_items;
    QList<QIcon> m_images; // ilTree
    QHash<int, QString> m_userNames; // the lookup of the shared rights' owner
    TAdmRights m_allowed;
    bool m_oldYears = false;
    bool m_hasParentColumn = false;
};

namespace corrant {
inline const QString Title = QStringLiteral("Диспетчер пользователей");
inline const QString VersionText = QStringLiteral("версия: %1");
inline const QString Yes = QStringLiteral("Да");
inline const QString No = QStringLiteral("Нет");
inline const QString NotAllowed = QStringLiteral("---");
inline const QString SelfParentText = QStringLiteral("Нельзя выбрать этого же пользователя.");
inline const QString DeleteQuestion = QStringLiteral("Удалить пользователя \"%1\"?");
inline const QString SavedText =
    QStringLiteral("Новые параметры безопасности вступят в силу\r\nтолько после перезапуска соответствующих программ.");
inline const QString HelpFile = QStringLiteral("Help/Corrant.hlp");
inline const QString ReservedName = QStringLiteral("Reserved");
constexpr int MainHelpContext = 1;
constexpr int DeleteHelpContext = 10;
} // namespace corrant
