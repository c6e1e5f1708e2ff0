#pragma once

// The import window of Pellum: the courses a catalogue offers, imported one
// file after another, their information files, and the list of the courses
// already imported behind the engineer's password.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

// One catalogue entry: the file names of its section in list.ini.
struct TBaseInfo
{
    QString file;
    QString info;
    QString fileBY;
    QString fileRU;
};

namespace autoimport {
inline const QString DoneText = QStringLiteral("Операция завершена.");
// The end of an import some of whose courses were not imported.
inline QString NotImportedText(const QStringList& courses)
{
    const QString names = u'«' + courses.join(QStringLiteral("», «")) + u'»';
    if (courses.size() == 1)
        return QStringLiteral("Курс %1 не импортирован: причина названа в предыдущем сообщении. Он остался "
                              "отмечен в списке.")
            .arg(names);
    return QStringLiteral("Не импортированы курсы %1: причины названы в предыдущих сообщениях. Они остались "
                          "отмечены в списке.")
        .arg(names);
}
inline const QString PasswordCaption = QStringLiteral("Аутентификация");
inline const QString PasswordPrompt = QStringLiteral("Пароль инженера:");
inline const QString WrongPasswordText = QStringLiteral("Неверный пароль.");
} // namespace autoimport

// A path of the catalogue: "\" separates folders as "/" does, and a name
// that does not exist as written is looked up without regard to letter case,
// folder by folder. The path as written (with "/") when nothing matches.
QString CatalogueFilePath(const QString& Folder, const QString& Name);

class TAutoImportForm : public QWidget
{
    Q_OBJECT
public:
    // Imports one course file; the program's is ImportCourseFile followed by
    // the question statistics.
    using TImporter = std::function<void(const QString& FileName)>;

    explicit TAutoImportForm(QWidget* parent = nullptr);
    ~TAutoImportForm() override;

    QListWidget* lbTests;
    QPushButton* Button1;
    QPushButton* bImport;
    QPushButton* bInfo;
    QPushButton* bBases;
    QLabel* lVer;

    void SetImporter(TImporter Importer) { m_importer = std::move(Importer); }

    QString CatalogueFolder() const { return m_folder; }
    QString CountryCode() const { return m_country; }
    const TBaseInfo& BaseInfo(int Row) const;
    QString GetCourseFileName(const TBaseInfo& Info) const;
    bool EngineerChecked() const { return m_engineer; }

    // The actions.
    void UpdateActions();
    void aImportExecute();
    void aInfoExecute();
    void aBasesExecute();

private:
    void actionStarted();
    void readCatalogue();
    void widenForNames();
    bool courseFileExists(int row) const;
    QString infoFile(int row) const;

    QList<TBaseInfo> m_infos; // one per item of lbTests
    QString m_folder;
    QString m_country;
    bool m_engineer = false;
    TImporter m_importer;
    QTimer* m_updateTimer;
};
