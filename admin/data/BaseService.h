#pragma once

// The service window of one database of the data folder: its caption,
// country, level and school type, the structure versions of the programs
// that use it and the time its dictionaries last changed; the caption
// change and the maintenance pass over the index statistics.

#include "admin/users/AdmModal.h"

#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "platform/os/PathText.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class TBaseServiceForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBaseServiceForm(QWidget* parent = nullptr);
    ~TBaseServiceForm() override;

    // Connects to the database (the settings' credentials, the switches
    // apply) and fills the window. False when it did not connect (the
    // connection dialogs said why) or is no environment database (warned).
    bool OpenBase(const QString& path);
    // The caption change: an input box, then the stored caption.
    void eBaseEditButtons0Click();
    // Maintenance: the statistics of every index computed anew.
    void bRunClick();

    // A global preference as text: empty for NULL or a missing row.
    QString prefStr(const QString& key);
    QString prefInt(const QString& key);
    // The latest UpdateTime of the dictionary tables; invalid when none.
    QDateTime LastDictChange();

    using ModalRunner = TModalRunner<TBaseServiceForm>::Runner;
    static void setModalRunner(ModalRunner runner) { TModalRunner<TBaseServiceForm>::set(std::move(runner)); }
    int runModal() { return TModalRunner<TBaseServiceForm>::run(*this); }

    fb::Database db;
    fb::Transaction trRead;
    fb::Transaction trDefault;

    QLineEdit* eBase = nullptr;
    QPushButton* bChangeCaption = nullptr;
    os::PathLabel* lName = nullptr;
    QTableWidget* gVersions = nullptr;
    QLabel* lCountry = nullptr;
    QLabel* lLevel = nullptr;
    QLabel* lType = nullptr;
    QLabel* lLastChange = nullptr;
    QPlainTextEdit* mInfo = nullptr;
    QPushButton* bRun = nullptr;
    QPushButton* bClose = nullptr;

private:
    // The table under its stored name; the field upper-cased.
    bool hasField(const QString& table, const QString& field);
    QString pref(const QString& column, const QString& key);
    void showCaption(const QString& caption);
};

// Opens the window modally for the database; nothing when it cannot open.
void ShowBaseService(const QString& path, QWidget* parent = nullptr);

// The labels of the preferences' values.
QString CountryLabel(const QString& country);
QString LevelLabel(const QString& level);
QString TypeLabel(const QString& type);

namespace dessary {
inline const QString NotOrreryText = QStringLiteral("Выбранная база не является базой данных Orrery.");
inline const QString MaintenanceCaption = QStringLiteral("Профилактика базы данных");
inline const QString MaintenanceDoneText = QStringLiteral("Профилактика завершена.");
inline const QString LastChangeText = QStringLiteral("Последнее изменение справочников: ");
inline const QString NoDataText = QStringLiteral("нет данных");
inline const QString CaptionKey = QStringLiteral("COMMON.BASECAPT");
} // namespace dessary
