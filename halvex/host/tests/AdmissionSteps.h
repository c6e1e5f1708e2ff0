#pragma once

// The admission dialog filled in as a user fills it for one newcomer, the
// pupil «Петров Иван» with his birth certificate, and confirmed.

#include "halvex/records/movement/PupilAcceptFormUnit.h"
#include "halvex/records/RecordListField.h"
#include "testsupport/SchoolSeed.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace hosttest {

// Fills the admission `modal` (any other window is closed) for an admission
// on `admittedOn`, its order dated the day before, presses OK and gives the
// dialog's result; a dialog that stays open is cancelled.
inline int admitPetrov(QWidget* modal, const QDate& admittedOn)
{
    auto* form = dynamic_cast<velmor::TPupilAcceptForm*>(modal);
    if (!form) {
        modal->close();
        return -1;
    }
    const QString format = QStringLiteral("dd.MM.yyyy");
    form->edLastName->setText(QStringLiteral("Петров"));
    form->edName->setText(QStringLiteral("Иван"));
    form->edDOB->setText(QStringLiteral("02.02.2012"));
    form->cbSex->Choose(testsupport::school::kMale, QStringLiteral("Мужской"));
    form->cbComingFrom->Choose(qlonglong(4294968403), QStringLiteral("Не обучался(ась) ранее"));
    form->edAcceptData->setText(admittedOn.toString(format));
    form->edOrderNumber->setText(QStringLiteral("21-у"));
    form->edOrderData->setText(admittedOn.addDays(-1).toString(format));
    form->cbPassType->Choose(testsupport::school::kBirthCertificate, QStringLiteral("Свидетельство о рождении"));
    form->edPassSeria->setText(QStringLiteral("II-АК"));
    form->edPassNum->setText(QStringLiteral("123456"));
    form->btnAcceptClick();
    const int result = form->result();
    if (form->isVisible())
        form->btnCancel->click();
    return result;
}

} // namespace hosttest
