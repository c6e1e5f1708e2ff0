#pragma once

// "Параметры отчета": the report's parameters, one captioned editor each
// under the report's hint, asked before the report is built. OK is enabled
// only while every editor holds a value; the values are collected into the
// record the report thread binds to the report's queries.

#include "halvex/browser/seams/FrameworkWindows.h"
#include "halvex/base/VelmorUtils.h"

#include <QDate>
#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace velmor {

class IVelmorParamEditor;
class TChildDM;

// The one date format of the report parameters: the date editor writes it
// and CollectValues reads it (the connector's short date format).
QString ReportDateFormat();
QString ReportDateToText(const QDate& date);

class EReportParamValue : public os::Exception
{
public:
    using os::Exception::Exception;
};

class TReportParamsForm : public QDialog, public IReportParamsWindow, public IModalWindow
{
    Q_OBJECT

public:
    TReportParamsForm(QWidget* owner, TChildDM* dm);
    ~TReportParamsForm() override;
    static std::unique_ptr<TReportParamsForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // IReportParamsWindow
    void AddParamEditor(const TAssociativeArray& param) override;
    bool HasParams() override;
    void SetHintText(const QString& text) override;
    // A date that does not read raises EReportParamValue.
    void CollectValues(TAssociativeArray& values) override;

    // IModalWindow
    void SetCaption(const QString& caption) override;
    int ShowModal() override;

    // The timer's work: OK follows whether every editor holds a value.
    void EventTimerTimer();
    // Fits the hint's height to its text and the dialog to its content.
    void UpdateLayout();

    int EditorCount() const { return int(m_editors.size()); }
    IVelmorParamEditor* Editor(int index) const { return m_editors.at(std::size_t(index)); }
    const TAssociativeArrayList& Params() const { return m_params; }
    const TAssociativeArray& Values() const { return m_values; }
    TChildDM* DataModule() const { return m_dm; }

    QPlainTextEdit* HintMemo = nullptr;
    QWidget* lcgParams = nullptr;
    QPushButton* btnOK = nullptr;
    // Why OK is grey: the first value not taken named in words.
    QLabel* lblRefusal = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* EventTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TChildDM* m_dm = nullptr;
    QVBoxLayout* m_paramsLayout = nullptr;
    std::vector<IVelmorParamEditor*> m_editors; // child widgets of the dialog
    QStringList m_captions;                     // each editor's caption
    TAssociativeArrayList m_params;
    TAssociativeArray m_values;
};

} // namespace velmor
