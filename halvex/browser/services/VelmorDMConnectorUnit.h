#pragma once

// The connector data module: the framework's three connections with their
// transactions and shared statements, the resource texts, the user's records
// and the format settings every framework window reads.

#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorUtils.h"
#include "platform/fb/Database.h"
#include "platform/fb/Events.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QDate>
#include <QObject>
#include <QTime>

#include <memory>

namespace velmor {

// The number, date and time formats of the module. The fixture's value texts
// and subsystems 8 to 10 rely on these defaults.
struct TFormatSettings
{
    QChar DecimalSeparator = u'.';
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");
};

// A text read as a number with the given separator (blanks around it
// allowed); false when it is none.
bool TextToFloat(const QString& text, const TFormatSettings& fs, double& value);
// The number rounded to two decimals (halves away from zero).
double RoundTo2(double value);
// The shortest text of a number with the given separator ("2.5", "7").
QString FloatToText(double value, const TFormatSettings& fs);

class TVelmorDMConnector : public QObject
{
    Q_OBJECT

public:
    explicit TVelmorDMConnector(QObject* parent = nullptr);
    ~TVelmorDMConnector() override; // stops the alerters, then disconnects

    // The role every connection takes.
    static QString RoleName();

    // Connects dbBlob, dbBin and dbBase (role and dialect set here) and
    // starts the three SHUTDOWN alerters. A failure leaves all three closed.
    void Connect(const fb::ConnectParams& base, const fb::ConnectParams& bin, const fb::ConnectParams& blob);
    // Stops the alerters, then closes the connections (rolling back).
    void Disconnect();
    bool IsConnected() const { return dbBase.isConnected(); }

    // The resource texts shipped with the program ("RES#..." lines).
    void LoadResources();
    // The same texts into a list of a caller's own (before the host exists).
    static void LoadResources(TVelmorResourcesInterpreter& resources);

    QVariant GetUserID() const;
    QString GetDatabaseVersion();
    QString GetTypeCaption(const QVariant& typeId);
    QString DateToText(const QDate& date) const;
    QString TimeToText(const QTime& time) const;
    QString VarToText(const QVariant& value) const;
    double VarToFloat(const QVariant& value) const;

    // The password of the login the connections use, on all three of them
    // (worker threads copy the parameters of dbBase).
    void SetPassword(const QString& password);

    fb::Database dbBlob;
    fb::Database dbBin;
    fb::Database dbBase;
    fb::Transaction trBlob;
    fb::Transaction trBin;
    fb::Transaction trBase;
    std::unique_ptr<fb::EventListener> eaBlob;
    std::unique_ptr<fb::EventListener> eaBin;
    std::unique_ptr<fb::EventListener> eaBase;
    fb::Query qrBase;
    fb::Query qrBaseDS;
    fb::Query qrBinDS;
    TVelmorResourcesInterpreter StrRes;
    fb::Query qrBlob;

    TAssociativeArray Settings;
    TAssociativeArray CurrentUser;
    QString DataFolder;
    QString ExchangeFolder;
    // Where the dialogs of packets, imports and exports start: the exchange
    // folder, or the data folder where the settings name none; absolute
    // (empty when neither is set).
    QString ExchangeStartFolder() const;
    TFormatSettings FormatSettings;
    unsigned DatabaseLevel = 0;
    TAssociativeArray OrganizationInfo;

signals:
    // The server posted SHUTDOWN on one of the three connections.
    void ShutdownPosted();

private:
    void eaBaseEventAlert(const QString& name, int count);
    void stopAlerters();

    QString m_version = QStringLiteral("<none>");
};

} // namespace velmor
