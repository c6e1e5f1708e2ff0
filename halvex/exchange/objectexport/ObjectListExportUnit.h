#pragma once

// The object list exports of the object list export dialog: a chosen list of
// objects of one type, with the chosen parameters of each object and of the
// objects linked under it, written by a worker thread either into an object
// XML file (TTesseranXML2Export, root "datapacket" of packet type "export",
// read back by the import wizard) or into a new spreadsheet shown to the user
// (TTesseranXLSExport).
//
// Both threads take what they need of the host (version, user, organisation,
// formats, office settings, resource texts) in the GUI thread when they are
// made, and read the database only through their own connection copies.

#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "halvex/exchange/threads/TesseranImportExportUnit.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

namespace velmor {

// head + the records' PARAM_IDs joined by "," + ")": a new SQL line ("\r") is
// started whenever the line so far and the next id would pass 200
// characters. Only integer ids go into the text; empty when there is none.
QString ParamIdInSql(const QString& head, const TAssociativeArrayList& params);
// A fractional value's text as the object XML writes it: the stored number
// in full in the formats, any other text unchanged, " " when empty.
QString FractionText(const QVariant& value, const TFormatSettings& formats);
// Its cell: the number in full, an empty text for no value, any other text
// as it stands.
QVariant FractionValue(const QVariant& value, const TFormatSettings& formats);
// Base64 in the MIME form: lines of 76 characters joined by CR LF.
QByteArray MimeBase64(const QByteArray& data);

class TTesseranXML2Export : public TProgressPanelThread
{
public:
    // In the GUI thread: copies the lists and what the header says of the
    // host, connects the copies of the main and blob databases.
    TTesseranXML2Export(const fb::Database& mainDb, const QString& target, const TAssociativeArrayList& linkedParams,
                        const TAssociativeArrayList& params, const TAssociativeArrayList& objects,
                        const QVariant& levelId, const QString& typeCaption, const fb::Database& blobDb,
                        TStatusPanel* panel, QProgressBar* bar, TEndNotification done);
    ~TTesseranXML2Export() override;

protected:
    void Execute() override;
    void FreeResources() override;

private:
    QString typeCaption(const QVariant& typeId);
    QString blobText(const QVariant& blobId);
    void addParam(TXMLNode parent, const TAssociativeArray& values, const QString& name, bool linked);
    bool writeLinked(TXMLNode objectNode, const QVariant& objId, const TAssociativeArray& typeRecord);

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Database> m_blobDb;
    std::unique_ptr<fb::Transaction> m_blobTr;
    std::unique_ptr<fb::Query> m_params;
    std::unique_ptr<fb::Query> m_linked;
    std::unique_ptr<fb::Query> m_caption;
    std::unique_ptr<fb::Query> m_blob;
    TXMLWrapper m_xml;
    TPacketSender m_sender;
    QVariant m_userId;
    QString m_target;
    TAssociativeArrayList m_linkedParams;
    TAssociativeArrayList m_paramList;
    TAssociativeArrayList m_objects;
    QVariant m_levelId;
    QString m_typeCaption;
    QHash<QString, QString> m_typeCaptions;
    QHash<qint64, QString> m_linkedCaptions;
};

class TTesseranXLSExport : public TProgressPanelThread
{
public:
    // In the GUI thread: copies the lists, the office settings and the
    // header's resource texts, connects the copy of the main database.
    TTesseranXLSExport(const fb::Database& mainDb, bool rowNumbers, const TAssociativeArrayList& linkedParams,
                       const TAssociativeArrayList& params, const TAssociativeArrayList& objects,
                       const QVariant& levelId, const QString& title, TStatusPanel* panel, QProgressBar* bar,
                       TEndNotification done);
    ~TTesseranXLSExport() override;

protected:
    void Execute() override;
    void FreeResources() override;

private:
    bool writeHeader(TCustomExcel& sheet);
    bool writeObject(TCustomExcel& sheet, int index);
    void putValue(TCustomExcel& sheet, int col, int row, const QVariant& val, const QVariant& paramType);
    // Writes the cell and widens its column to show it whole: a caption
    // (bold) or a value.
    void putCell(TCustomExcel& sheet, int col, int row, const QVariant& value, bool caption = false);
    // The cell of a value; several values of one parameter share one cell.
    QVariant cellValue(const QVariant& val, const QVariant& paramType) const;
    // The first column of the first row the query gives, empty without one;
    // false when the query failed (its error shown).
    bool readText(fb::Query& q, const QString& sql, const QString& name, const QVariant& id, QString& text);

    std::unique_ptr<fb::Database> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Query> m_params;
    std::unique_ptr<fb::Query> m_linked;
    std::unique_ptr<fb::Query> m_text;
    TOfficeSettings m_office;
    QString m_orderNumber;
    QString m_parentObject;
    QVariant m_userId;
    bool m_rowNumbers;
    TAssociativeArrayList m_linkedParams;
    TAssociativeArrayList m_paramList;
    TAssociativeArrayList m_objects;
    QVariant m_levelId;
    QString m_title;
    int m_row = 1;
    TSheetColumnWidths m_widths;
};

// The dialog's launchers: each inserts the progress panel and starts its
// thread, which frees itself when done. A thread that cannot be made (a copy
// that cannot connect) raises here and leaves no panel.
void StartObjectXmlExport(const fb::Database& mainDb, const QString& target, const TAssociativeArrayList& linkedParams,
                          const TAssociativeArrayList& params, const TAssociativeArrayList& objects,
                          const QVariant& levelId, const QString& typeCaption, const fb::Database& blobDb);
void StartObjectSpreadsheetExport(const fb::Database& mainDb, bool rowNumbers,
                                  const TAssociativeArrayList& linkedParams, const TAssociativeArrayList& params,
                                  const TAssociativeArrayList& objects, const QVariant& levelId,
                                  const QString& title);

} // namespace velmor
