#pragma once

// A glossary term as the tests put it into a term list.

#include "testing/client/glossary/TermList.h"

#include <QString>
#include <QStringList>

#include <memory>

inline std::unique_ptr<TTerm> term(int Id, const QString& Name, const QStringList& Forms = {})
{
    auto t = std::make_unique<TTerm>();
    t->TermID = Id;
    t->Name = Name;
    t->Synonyms = Forms;
    return t;
}
