#pragma once

// The views, triggers, procedures, computed columns and CHECK constraints
// that use columns a structure change must drop and add again. Firebird
// refuses to drop a column that another object uses, so such objects are
// saved from their source, taken out of the way (views and constraints
// dropped, trigger and procedure bodies emptied, computed columns given a
// stand-in) and made again once the columns are back under their names. Everything runs in the caller's
// transaction: a failure there rolls back the whole change.

#include <QList>
#include <QString>

namespace fb {
class Transaction;
}

namespace jxddl {

// A name read back from the system tables, quoted for DDL as it is stored.
QString QuotedName(const QString& name);

struct TableColumn
{
    QString table;
    QString field;
};

class DependentObjects
{
public:
    // Reads what uses the columns: every view over their tables (an
    // expression over a column is recorded against the table only), views
    // over those views, triggers, procedures, computed columns and CHECK
    // constraints that use the columns or the views. Throws os::Exception
    // naming an object that could not be made again (no stored source, a
    // parameter type it cannot write, a function or a package). A
    // procedure's BLOB SUB_TYPE 1 outputs come back as `textBlobSubType`,
    // the sub_type the columns are converted to.
    static DependentObjects save(fb::Transaction& tr, const QList<TableColumn>& columns, int textBlobSubType);

    bool isEmpty() const { return m_views.isEmpty() && m_bodies.isEmpty(); }

    // Drops the views (dependents first) and empties the bodies.
    void setAside(fb::Transaction& tr) const;
    // Makes every object again from its saved source, with the views' own
    // triggers and the privileges granted on them. Throws os::Exception
    // naming the object that the engine refused.
    void restore(fb::Transaction& tr) const;

private:
    struct View
    {
        QString name;
        QStringList columns;
        QString source;
        QStringList triggers; // CREATE TRIGGER statements of the view's own triggers
        QStringList grants;   // GRANT statements on the view
    };
    struct Body
    {
        QString name;
        QString emptied;  // the statement that takes the use of the columns away
        QString restored; // the statement that brings it back
    };
    QList<View> m_views; // in the order they can be created
    QList<Body> m_bodies;
};

} // namespace jxddl
