/*
 * Guards the program's start with a password kept in an ini file. CheckProgramPassword reads the
 * stored value, runs the login dialog when there is one, and the dialog accepts only what
 * MatchesProgramPassword confirms. Two stored forms are understood: a salted PBKDF2 hash and an
 * older XOR form, which is replaced by a hash after the first successful login.
 */
#include "DMLogin.h"

#include "admin/users/MainData.h"
#include "common/mDialogs.h"
#include "platform/os/Cp1251.h"
#include "platform/os/IniFile.h"

#include "platform/os/Application.h"

#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPasswordDigestor>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace {

const QString HashMark = QStringLiteral("pbkdf2-sha256");
constexpr int HashIterations = 100000;
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;
// The one constant of the old stored form.
constexpr unsigned char XorKey = 0x5A;

// Hashing and checking both go through here, so they cut and encode the text alike. The cut counts
// QString units before the UTF-8 conversion, not bytes. A change to either would make existing
// hashes fail.
QByteArray deriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.left(MaxProgramPassword).toUtf8(),
                                              salt, iterations, KeyBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

// Gives mark$iterations$salt$key. Base64 has no $ among its characters, so the value splits back
// into exactly four parts. The random salt makes two hashes of one password differ.
QString HashProgramPassword(const QString& password)
{
    if (password.isEmpty())
        return {};
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    // Filled as 16 / 4 = 4 numbers of 32 bits; SaltBytes must stay a multiple of 4, or the last
    // bytes would remain uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SaltBytes / 4);
    const QByteArray key = deriveKey(password, salt, HashIterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(HashMark)
        .arg(HashIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool IsHashedProgramPassword(const QString& stored)
{
    return stored.startsWith(HashMark + QLatin1Char('$'));
}

// XOR undoes itself, so one function both encodes and decodes: byte 0x41 becomes 0x1B, and 0x1B
// becomes 0x41 again.
QString XorProgramPassword(const QString& text)
{
    QByteArray bytes = os::toCp1251(text);
    for (char& c : bytes)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ XorKey);
    return os::fromCp1251(bytes);
}

bool MatchesProgramPassword(const QString& stored, const QString& entered)
{
    if (!IsHashedProgramPassword(stored))
        return XorProgramPassword(stored.left(MaxProgramPassword)) == entered.left(MaxProgramPassword);
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    // Taken from the stored value and not from HashIterations, so that constant can be raised
    // without invalidating passwords already stored.
    const int iterations = parts.at(1).toInt(&ok);
    if (!ok || iterations <= 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts.at(3).toLatin1());
    // The key length is not stored, so changing KeyBytes would refuse every existing hash.
    if (salt.isEmpty() || key.size() != KeyBytes)
        return false;
    return sameBytes(deriveKey(entered, salt, iterations), key);
}

QString ReadStoredProgramPassword()
{
    if (Adm.AdmIniPath.isEmpty())
        return {};
    return os::IniFile(Adm.AdmIniPath).readString(dessary::PasswordSection, dessary::PasswordKey);
}

void WriteStoredProgramPassword(const QString& value)
{
    os::IniFile(Adm.AdmIniPath).writeSecret(dessary::PasswordSection, dessary::PasswordKey, value);
}

TDMLoginForm::TDMLoginForm(const QString& stored, QWidget* parent) : QDialog(parent), m_stored(stored)
{
    setWindowTitle(QStringLiteral("Вход"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Введите пароль:"), this));
    mePassword = new QLineEdit(this);
    mePassword->setEchoMode(QLineEdit::Password);
    mePassword->setMaxLength(MaxProgramPassword);
    layout->addWidget(mePassword);
    auto* buttons = new QHBoxLayout();
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    layout->addLayout(buttons);
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDMLoginForm::~TDMLoginForm() = default;

void TDMLoginForm::bOKClick()
{
    if (MatchesProgramPassword(m_stored, mePassword->text())) {
        accept();
        return;
    }
    Err(dessary::WrongPasswordText);
    mePassword->setFocus();
}

bool CheckProgramPassword()
{
    const QString stored = ReadStoredProgramPassword();
    if (stored.isEmpty())
        return true;
    QString entered;
    try {
        TDMLoginForm form(stored);
        if (form.runModal() != QDialog::Accepted)
            return false;
        // Copied out because the form is gone once the try block ends, and the conversion below
        // still needs the text.
        entered = form.mePassword->text();
    } catch (...) {
        // If the dialog fails with an exception, entry is denied.
        return false;
    }
    if (!IsHashedProgramPassword(stored)) {
        // The old form is as good as plain text: it goes at the first chance.
        try {
            // The entered text has just matched, so hashing it keeps the same password valid in
            // the new form.
            WriteStoredProgramPassword(HashProgramPassword(entered.left(MaxProgramPassword)));
        } catch (const std::exception&) {
            // The old value stays and still logs in; nothing is lost.
        }
    }
    return true;
}
