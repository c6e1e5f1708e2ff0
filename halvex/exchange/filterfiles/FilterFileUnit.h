#pragma once

// Filter files (.flr): a zip archive without password holding one XML
// document whose root is `filterdata`: the header fields of a filter, its
// conditions and its field sets with their ticked fields. Element names are
// compared without regard to case, attribute names exactly.
//
// TFilterExport writes a file from a filter and field set stored on the
// server; TFilterImport stores the filters and field sets of a file as saved
// records of the importing user and hands the last one to the window that
// started it (WM_EDITFILTERFIELDS sent, then WM_EDITFILTER posted). Every
// temporary file lives in a temporary folder of its own: the user's chosen
// file is only read (import) or replaced by a complete file (export).

#include "FilterFileData.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/threads/TesseranImportExportUnit.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace velmor {

// The file dialogs' filter of filter files.
QString FilterFileDialogFilter();

// The name the export proposes: the editor's caption, the caption of its
// object type, the date in the short date format with "-" for ".", the
// organisation's short name without double quotes, ".flr"; the parts
// joined by "_", each made fit for a file name.
QString FilterExportFileName(const QString& editorCaption, const QString& typeCaption, const QDate& today,
                             const TFormatSettings& formats, const QString& organizationShortName);

class TFilterExport : public TProgressPanelThread
{
public:
    // In the GUI thread: copies what the file says of the host and connects
    // the copy of the main database.
    TFilterExport(const fb::Database& mainDb, const QVariant& levelId, const QVariant& userId,
                  const QVariant& fieldsSetId, const QVariant& filterId, const QString& target, TStatusPanel* panel,
                  QProgressBar* bar, TEndNotification done);
    ~TFilterExport() override;

    // The clock of the packet date and the names' suffix (tests).
    TXMLWrapper& Xml() { return m_xml; }

protected:
    void Execute() override;
    void FreeResources() override;

private:
    // The steps; false when a database step failed (its error shown).
    bool writeFilter(TXMLNode root, QString& filterName);
    bool writeConditions(TXMLNode root);
    bool writeFieldsSets(TXMLNode root);
    bool writeFields(TXMLNode set, const QVariant& fieldsSetId);
    // "_", USER_ID, "_", the date and the time: what makes an exported name
    // differ from the names already stored.
    QString nameSuffix() const;

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Transaction> m_fieldsTr;
    std::unique_ptr<fb::Query> m_q;
    std::unique_ptr<fb::Query> m_fields;
    TXMLWrapper m_xml;
    TPacketSender m_sender;
    QString m_target;
    QVariant m_filterId;
    QVariant m_fieldsSetId;
    QVariant m_userId;
    QVariant m_levelId;
    QVariant m_typeId;
    QString m_hint;
    QString m_saved;
    QString m_newFilter;
    QString m_newFields;
};

// The message of a filter that names an object type the import does not
// take, made from the file's TYPE_ID (Null when it names none). Called in
// the import thread: it works on copies only.
using TWrongFilterTypeText = std::function<QString(const QVariant& typeId)>;

// The refusal with the type the file needs and the type the object window
// has focused: the import takes the types that may stand below that one.
QString WrongFilterTypeMessage(const QString& fileType, const QString& focusedType);

class TFilterImport : public TProgressPanelThread
{
public:
    // In the GUI thread: copies the allowed object types (records with
    // TYPE_ID) and the texts, connects the copy of the main database. The
    // thread owns the folder of the unpacked file; it is removed with it.
    // A file of another type is refused with wrongTypeText's message, or
    // with RES#WRONGFILTERTYPE_ID alone when there is none.
    TFilterImport(const fb::Database& mainDb, const TAssociativeArrayList& allowedTypes, QObject* window,
                  const QVariant& levelId, const QVariant& userId, const QString& xmlFile,
                  std::shared_ptr<QTemporaryDir> folder, TWrongFilterTypeText wrongTypeText, TStatusPanel* panel,
                  QProgressBar* bar, TEndNotification done);
    ~TFilterImport() override;

protected:
    void Execute() override;
    void FreeResources() override;

private:
    // The header's TYPE_ID (type INT) is one of the allowed types.
    bool CheckFilterType(const pugi::xml_node& filter) const;
    // The header's TYPE_ID of type INT; Null when there is none.
    static QVariant filterTypeId(const pugi::xml_node& filter);
    // What in the filter does not belong to its type (a field set of
    // another type, a parameter the type does not have), in words; empty
    // when all of it does.
    QString foreignContent(const pugi::xml_node& filter);
    // One filter with its conditions and field sets, in one transaction:
    // a failure rolls it all back and is shown once.
    void importFilter(const pugi::xml_node& filter);
    QVariant importFieldsSet(const pugi::xml_node& set);
    // Runs the statement with the element's `f` fields bound by name, then
    // USER_ID, LEVEL_ID and the given values (the thread's own values win
    // over a file's); the named column of the first row, Null without one.
    QVariant runStatement(const QString& sql, const pugi::xml_node& element,
                          std::initializer_list<std::pair<const char*, QVariant>> values = {},
                          const char* column = nullptr);

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Query> m_q;
    TXMLWrapper m_xml;
    TAssociativeArrayList m_allowedTypes;
    QPointer<QObject> m_window;
    QVariant m_levelId;
    QVariant m_userId;
    QString m_file;
    std::shared_ptr<QTemporaryDir> m_folder;
    QString m_wrongType;
    TWrongFilterTypeText m_wrongTypeText;
    qint64 m_filterId = 0;
    qint64 m_fieldsSetId = 0;
};

// The launchers: each inserts the progress panel and starts its thread,
// which frees itself when done. A thread that cannot be made raises here
// and leaves no panel.
void StartFilterExport(const fb::Database& mainDb, const QVariant& levelId, const QVariant& userId,
                       const QVariant& fieldsSetId, const QVariant& filterId, const QString& target);
// Reads the chosen file through a copy in a temporary folder of its own:
// its first entry is unpacked there and checked against the database's
// version. A file that is no filter file gets "Неправильный формат файла"
// in an error box; an archive without entries ends silently. True when the
// import thread was started.
bool StartFilterImport(QWidget* owner, const fb::Database& mainDb, const QString& file, const QString& databaseVersion,
                       const TAssociativeArrayList& allowedTypes, QObject* window, const QVariant& levelId,
                       const QVariant& userId, TWrongFilterTypeText wrongTypeText = {});

} // namespace velmor
