#pragma once

// TReportThread: builds a report in a worker thread. It fetches the
// report's template from the database into the data folder's templates,
// makes a new document from it, runs the report's queries one by one and
// puts each result at its marker "##_<number>", and shows the document,
// also when the filling stopped halfway.

#include "OfficeUtilsUnit.h"
#include "ReportValues.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/exchange/threads/TesseranReportUnit.h"

#include <memory>

namespace velmor {

// The template's file name in the templates folder: TEMPL_NAME made a bare
// file name (no folder separators or characters a file name cannot hold,
// no leading dots), cut to 70 characters, and the extension; "Шаблон" when
// nothing is left of the name.
QString ReportTemplateFileName(const QString& templName, const QString& templExt);

// The bar's hint while the report is built.
QString ReportHint(const QString& caption, const QString& templateFile);

class TReportThread : public TProgressPanelThread
{
public:
    // Made in the GUI thread: copies of both connections, the transactions
    // and datasets, the office settings. Takes both records.
    TReportThread(fb::Database& base, fb::Database& bin, std::unique_ptr<TAssociativeArray> params,
                  std::unique_ptr<TAssociativeArray> values, TStatusPanel* panel, QProgressBar* bar,
                  TEndNotification done);
    ~TReportThread() override;

    // Makes the thread and starts it; the records are taken once it is made
    // (a failure leaves them with the caller).
    static TReportThread* Start(fb::Database& base, fb::Database& bin, std::unique_ptr<TAssociativeArray>& params,
                                std::unique_ptr<TAssociativeArray>& values, TStatusPanel* panel, QProgressBar* bar,
                                TEndNotification done);

    // The progress callback of the marker fill: the share of the current query.
    void ReportProgress(TCustomOfficeDocument& document, int percent);
    void ShowReportHint(const QString& caption, const QString& templateFile);

protected:
    void Execute() override;
    void FreeResources() override;

private:
    void writeTemplate(const QString& file, const QByteArray& body);
    void fill(TCustomOfficeDocument& document);
    void putQuery(TCustomOfficeDocument& document, const TAssociativeArray& row, const QString& marker);
    void putParameter(TCustomOfficeDocument& document, const TAssociativeArray& row, const QString& marker);
    bool put(TCustomOfficeDocument& document, const QString& marker, const TReportValue& value);

    std::unique_ptr<fb::Database> m_base;
    std::unique_ptr<fb::Database> m_bin;
    std::unique_ptr<fb::Transaction> m_templateTr;
    std::unique_ptr<fb::Transaction> m_listTr;
    std::unique_ptr<fb::Transaction> m_queryTr;
    std::unique_ptr<fb::Query> m_template;
    std::unique_ptr<fb::Query> m_list;
    std::unique_ptr<fb::Query> m_query;
    std::unique_ptr<TAssociativeArray> m_params;
    std::unique_ptr<TAssociativeArray> m_values;
    TOfficeSettings m_office;
};

} // namespace velmor
