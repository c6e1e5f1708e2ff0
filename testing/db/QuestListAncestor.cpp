/*
 * Counting questions throws EAbstractError unless a descendant overrides it, while answers and
 * results given to this base are dropped without a sign.
 */
#include "QuestListAncestor.h"

EAbstractError::EAbstractError()
    : os::Exception(QStringLiteral("Abstract Error"))
{
}

TBaseQuestList::~TBaseQuestList() = default;

int TBaseQuestList::CountKindA()
{
    throw EAbstractError();
}

int TBaseQuestList::CountKindB()
{
    throw EAbstractError();
}

void TBaseQuestList::SetAnswer(const QString&, int, const QString&)
{
}

void TBaseQuestList::Store(int, bool, const QDateTime&, const QTime&, bool)
{
}
