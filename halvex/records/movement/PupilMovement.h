#pragma once

// What the pupil movement windows share apart from any window: the pupil's
// last movement date and out-in flag as the server tells them, the target
// lists of a transfer, and the cancel of the last movement.

#include "halvex/base/VelmorUtils.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace velmor {

class IBrowserCalls;
class TChildDM;

// The list value ids of the movement kinds the dialogs tell apart.
enum : int
{
    kMovementReturn = 806,
    kMovementTransfer = 807,
    kMovementLeave = 811,
    kMovementNextLevel = 812
};

// The date of the pupil's last movement; 1 January 1900 when the pupil has
// none. Read in a transaction of its own (a pending one committed first).
QDate ReadLastMovementDate(TChildDM& dm, const QVariant& pupilId);
// The pupil's out-in flag: true only for 1.
bool ReadOutInFlag(TChildDM& dm, const QVariant& pupilId);

// The RUN_SQL of the transfer's target list by the reason: 0 (admission to
// a level), 812 (the next level of education) or any other.
QString TransferTargetSql(const QVariant& reasonId, const QVariant& pupilId);
// The RUN_SQL of the departure kinds, whose list and user the popup binds.
QString LeaveTypesSql(const QVariant& pupilId);

// After a movement done on the server: every browser window drops the
// pupil's node and reloads the branch he left and the one he joined (the
// class he went to; after a departure, or a move that names no class, his
// place as the server tells it, such as the folder of those who left), their
// open branches open again. After a transfer or a return the window then
// selects the pupil at his new place, opening the branches down to it when
// they are closed, else that class; else, and after a departure, the class
// he left, so that it shows a live page instead of the removed pupil's.
void ShowPupilMovedTo(IBrowserCalls& calls, const TAssociativeArray& pupilRecord, const QVariant& leftClassId,
                      const std::optional<QVariant>& newClassId);

// "Отменить последнее движение": asks, then undoes the pupil's last movement
// on the server and shows where the pupil went back; the browser follows
// him there (ShowPupilMovedTo). A failure is
// rolled back and shown once. The browser calls default to the module's.
void RevertPupilMovement(TChildDM& dm, QWidget* window, IBrowserCalls* calls = nullptr);

} // namespace velmor
