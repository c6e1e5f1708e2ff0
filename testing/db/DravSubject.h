#pragma once

// Names of courses from the settings of the maker's older product: its
// DRAV2.INI (in the system folder) lists subjects by code with their data
// files, whose enciphered header holds the subject's title.

#include <QByteArray>
#include <QFlags>
#include <QString>

#include <functional>
#include <optional>

enum class TDravKind { Kind0 = 0x1, Kind1 = 0x2, Kind2 = 0x4 };
Q_DECLARE_FLAGS(TDravKinds, TDravKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDravKinds)
inline constexpr TDravKinds AllDravKinds = TDravKinds(TDravKind::Kind0) | TDravKind::Kind1 | TDravKind::Kind2;

// True when Code is one of the subjects (the stored codes lower-cased,
// Code as given); Name is then the title from the subject's data file,
// empty when its header cannot be read. False leaves Name unchanged.
bool DravSubjectName(const QString& Code, QString& Name);

// The title of a subject data file (OEM bytes turned into text); empty when
// no allowed kind's key deciphers the header. A file that cannot be opened
// gets the error box "Не могу открыть файл: ".
void ReadDravFileHeader(const QString& FileName, TDravKinds AllowedKinds, QString& Title);

// The deciphering of the header by one kind's key: the title's OEM bytes when
// the deciphered header carries the signature, nothing otherwise. The older
// product's keys do not come with this system; a site that has them installs
// the three routines at start-up. Without them every header reads as unknown.
using TDravHeaderDecoder = std::function<std::optional<QByteArray>(const QByteArray& Header)>;
void SetDravHeaderDecoder(TDravKind Kind, TDravHeaderDecoder Decoder);

// The settings file: DRAV2.INI in the system folder (found whatever the
// letter case of its name).
QString DravIniFileName();
