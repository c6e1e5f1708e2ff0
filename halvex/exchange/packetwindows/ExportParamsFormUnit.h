#pragma once

// "Экспорт данных": the choices of a full export of a data packet. The user
// picks the target file (".exp") and whether to export all data or only what
// changed since a date. The choice of documents, photographs and files is
// kept hidden, so a full export never holds them.

#include "halvex/exchange/editors/NullableDateEdit.h"

#include <QDateTime>
#include <QDialog>

class QAction;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmor {

class TChildDM;

class TExportParamsForm : public QDialog
{
    Q_OBJECT

public:
    // CreateForDM: placed where it was last closed, else centred on the
    // owner; the date starts at today minus 60 days.
    TExportParamsForm(TChildDM& dm, QWidget* owner);
    ~TExportParamsForm() override;

    static QString GeometrySection();

    QString FileName() const;
    // The second choice of documents, photographs and files.
    bool WithDocuments() const;
    // The second export type: only the data changed since ExportDate.
    bool ByDate() const;
    QDateTime ExportDate() const;

    // The name the proposed file takes where the window has no root: the
    // school the export is made for.
    void SetSchoolCaption(const QString& caption);
    // The file's ellipsis button: the save dialog in the chosen file's
    // folder on its name, or in the exchange folder on the proposed name;
    // a chosen file enables "Экспорт".
    void edFileNamePropertiesButtonClick();
    // "Экспорт": closes with OK, unless the second export type is chosen and
    // the date box holds no date (then it says so and stays open).
    void btnOkClick();
    // The date is editable exactly while the second export type is chosen.
    void rgExportFilterPropertiesChange();

    QLineEdit* edFileName = nullptr;
    QAction* edFileNameButton = nullptr;
    QGroupBox* rgBlobFilter = nullptr;
    QRadioButton* rbWithoutDocuments = nullptr;
    QRadioButton* rbWithDocuments = nullptr;
    QGroupBox* rgExportFilter = nullptr;
    QRadioButton* rbAllData = nullptr;
    QRadioButton* rbChangedSince = nullptr;
    NullableDateEdit* ExportDateEdit = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void done(int result) override;

private:
    TChildDM& m_dm;
    QString m_schoolCaption;
};

} // namespace velmor
