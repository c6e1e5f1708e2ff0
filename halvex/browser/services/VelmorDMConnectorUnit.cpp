/*
 * Opens and closes three database connections together and turns stored values into display text
 * and numbers. Connect starts from a closed state, sets parameters, opens the databases and then
 * starts one listener on each; Disconnect undoes this and also serves a failed Connect and the
 * destructor. Server events from the three listeners meet in eaBaseEventAlert and leave as one
 * signal. The value methods share FormatSettings, so a changed separator affects both what is read
 * as a number and how it is written.
 */
#include "VelmorDMConnectorUnit.h"

#include "halvex/base/VelmorSysUtils.h"
#include "platform/os/ScreenCursor.h"

#include <QFileInfo>
#include <QFile>

#include <cmath>

namespace velmor {

namespace {

const QString kShutdownEvent = QStringLiteral("SHUTDOWN");

// Plain reads leave trBase running; read committed lets it still see what
// others commit, and the lock timeout keeps a write from waiting for ever:
// short, for the user waits with the window under the busy cursor, and the
// conflict's message asks for another try.
constexpr int kLockTimeoutSeconds = 3;

// Every write of the windows shows that the program works, a write held
// up by another user's row among them.
void showWritesWait()
{
    // The function-local static runs its lambda once per process, so creating further connectors
    // does not install the hooks again.
    static const bool installed = [] {
        fb::setGuardWaitHooks({[] { os::showDatabaseWait(true); }, [] { os::showDatabaseWait(false); }});
        return true;
    }();
    (void)installed;
}

} // namespace

// value is written only on success, so a caller's default survives a text that is no number.
bool TextToFloat(const QString& text, const TFormatSettings& fs, double& value)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    if (fs.DecimalSeparator != u'.') {
        if (s.contains(u'.'))
            return false;
        s.replace(fs.DecimalSeparator, u'.');
    }
    for (const QChar c : s)
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return false;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double RoundTo2(double value)
{
    // For example 1.006 gives 100.6, then 101, then 1.01.
    return std::round(value * 100.0) / 100.0;
}

QString FloatToText(double value, const TFormatSettings& fs)
{
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 shows as 0.3. The 'g' form drops
    // trailing zeros and changes to an exponent for large values: 1e15 becomes "1e+15".
    QString s = QString::number(value, 'g', 15);
    if (fs.DecimalSeparator != u'.')
        s.replace(u'.', fs.DecimalSeparator);
    return s;
}

// Members are built in the order of their declaration: databases, then transactions, then queries.
// Each reference passed on here therefore names a finished object, and destruction runs the other
// way.
TVelmorDMConnector::TVelmorDMConnector(QObject* parent)
    : QObject(parent)
    , trBlob(dbBlob, fb::TransactionOptions::readCommitted(kLockTimeoutSeconds))
    , trBin(dbBin, fb::TransactionOptions::readCommitted(kLockTimeoutSeconds))
    , trBase(dbBase, fb::TransactionOptions::readCommitted(kLockTimeoutSeconds))
    , qrBase(trBase)
    , qrBaseDS(trBase)
    , qrBinDS(trBin, QStringLiteral("SELECT * FROM TEMPLATE_GET(:TEMPL_ID,:LANG_CODE)"))
    , qrBlob(trBlob)
{
    showWritesWait();
}

TVelmorDMConnector::~TVelmorDMConnector()
{
    // The body runs before any member is destroyed, so the listeners and queries end while their
    // databases still exist.
    Disconnect();
}

QString TVelmorDMConnector::RoleName()
{
    return QStringLiteral("KESTROVA_ROLE");
}

void TVelmorDMConnector::Connect(const fb::ConnectParams& base, const fb::ConnectParams& bin,
                                 const fb::ConnectParams& blob)
{
    Disconnect();
    // The parameters come by value, so role and dialect replace whatever the caller gave without
    // changing the caller's structure.
    const auto prepare = [](fb::Database& db, fb::ConnectParams p) {
        p.role = RoleName();
        p.dialect = 3;
        db.setParams(p);
    };
    prepare(dbBlob, blob);
    prepare(dbBin, bin);
    prepare(dbBase, base);
    try {
        dbBlob.connect();
        dbBin.connect();
        dbBase.connect();
        // Listeners are made only once all three databases are open, and inside the try, so a
        // listener that fails to start also closes everything.
        const QStringList names{kShutdownEvent};
        eaBlob = std::make_unique<fb::EventListener>(dbBlob, names);
        eaBin = std::make_unique<fb::EventListener>(dbBin, names);
        eaBase = std::make_unique<fb::EventListener>(dbBase, names);
        for (fb::EventListener* ea : {eaBlob.get(), eaBin.get(), eaBase.get()}) {
            connect(ea, &fb::EventListener::eventPosted, this, &TVelmorDMConnector::eaBaseEventAlert);
            ea->start();
        }
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TVelmorDMConnector::stopAlerters()
{
    // Resetting an empty pointer does nothing, so this may run before the first Connect or twice
    // in a row.
    eaBase.reset();
    eaBin.reset();
    eaBlob.reset();
}

void TVelmorDMConnector::Disconnect()
{
    // The listeners were built on the databases and go first; the shared queries close next,
    // before the connections under them.
    stopAlerters();
    for (fb::Query* q : {&qrBase, &qrBaseDS, &qrBinDS, &qrBlob})
        q->close();
    dbBase.disconnect();
    dbBin.disconnect();
    dbBlob.disconnect();
}

void TVelmorDMConnector::LoadResources()
{
    LoadResources(StrRes);
}

void TVelmorDMConnector::LoadResources(TVelmorResourcesInterpreter& resources)
{
    QFile file(QStringLiteral(":/velmor/StrRes.txt"));
    if (!file.open(QIODevice::ReadOnly))
        throw os::Exception(QStringLiteral("Не найден список ресурсов программы"));
    resources.LoadText(QString::fromUtf8(file.readAll()));
}

void TVelmorDMConnector::eaBaseEventAlert(const QString& name, int count)
{
    // Each connection has its own listener, so one shutdown can emit the signal several times, and
    // receivers must cope with repeats.
    if (name == kShutdownEvent && count > 0)
        emit ShutdownPosted();
}

QVariant TVelmorDMConnector::GetUserID() const
{
    if (!CurrentUser.HasKey(QStringLiteral("USER_ID")))
        return 0;
    return CurrentUser.GetValue(QStringLiteral("USER_ID"));
}

QString TVelmorDMConnector::GetDatabaseVersion()
{
    if (m_version == QStringLiteral("<none>")) {
        int major = 0, minor = 0, release = 0, build = 0;
        fb::Query q(trBase);
        ReadDatabaseVersion(q, major, minor, release, build);
        m_version = QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
    }
    return m_version;
}

QString TVelmorDMConnector::GetTypeCaption(const QVariant& typeId)
{
    fb::Query q(trBase, QStringLiteral("SELECT TYPE_CAPTION FROM TYPES_LIST(:LANG_CODE) WHERE TYPE_ID=:TYPE_ID"));
    q.setParam(QStringLiteral("LANG_CODE"), fb::Value::fromVariant(Settings.GetValue(QStringLiteral("LANG"))));
    q.setParam(QStringLiteral("TYPE_ID"), fb::Value::fromVariant(typeId));
    trBase.start();
    q.execute();
    // Only the first row counts, and a type without a row gives an empty caption, not an error.
    const QString caption = q.next() ? q.field(0).toString() : QString();
    q.close();
    return caption;
}

QString TVelmorDMConnector::DateToText(const QDate& date) const
{
    return date.toString(FormatSettings.ShortDateFormat);
}

QString TVelmorDMConnector::TimeToText(const QTime& time) const
{
    return time.toString(FormatSettings.LongTimeFormat);
}

// A numeric text is rounded but a real double is not: the text "1.239" gives "1.24", the double
// 1.239 gives "1.239". Bytes and values whose conversion throws give "?".
QString TVelmorDMConnector::VarToText(const QVariant& value) const
{
    QString text;
    try {
        double number = 0;
        if (VarIsText(value) && TextToFloat(value.toString(), FormatSettings, number))
            text = FloatToText(RoundTo2(number), FormatSettings);
        else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            text = FloatToText(value.toDouble(), FormatSettings);
        else if (value.typeId() == QMetaType::QByteArray)
            return QStringLiteral("?");
        else
            text = VarKeyText(value);
    } catch (const std::exception&) {
        return QStringLiteral("?");
    }
    // An empty result becomes one space, so callers never receive an empty string.
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// Here doubles are rounded as well as texts, and other types, integers among them, give 0.
double TVelmorDMConnector::VarToFloat(const QVariant& value) const
{
    double number = 0;
    if (VarIsText(value))
        return TextToFloat(value.toString(), FormatSettings, number) ? RoundTo2(number) : 0.0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return RoundTo2(value.toDouble());
    return 0.0;
}

void TVelmorDMConnector::SetPassword(const QString& password)
{
    dbBase.setPassword(password);
    dbBin.setPassword(password);
    dbBlob.setPassword(password);
}

QString TVelmorDMConnector::ExchangeStartFolder() const
{
    const QString folder = ExchangeFolder.isEmpty() ? DataFolder : ExchangeFolder;
    // A relative folder is resolved against the process's current directory at the time of the
    // call.
    return folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
}

} // namespace velmor
