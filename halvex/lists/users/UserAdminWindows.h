#pragma once

// What the user administration windows share: the place they keep (the
// position and the W/H size, a window placed again only when all four
// are stored) and the parameter record of the class choice.

class QString;
class QWidget;

namespace velmor {

class TAssociativeArray;

void RestoreUserAdminGeometry(QWidget& window, const QString& section);
void SaveUserAdminGeometry(QWidget& window, const QString& section);

// The classes list as a list parameter, nothing chosen.
void SetUpClassChoice(TAssociativeArray& choice);

} // namespace velmor
