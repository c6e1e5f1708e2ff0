#pragma once

// The client functions a parameter can name by DO_FUNC, the 1-based number
// of its entry in the registry. The chooser of value editors runs the
// record's function first; the function's result record tells it whether
// to open the ordinary editor as well (RC 5), whether the function put a new
// value into the record for the caller to store (RC 1), or neither
// (anything else).
//
// The host registers the functions explicitly when it sets up its dialog
// factory: "ExecuteMailAgent" (1) and "ExecuteEmployeeSeiorityEdit" (2).
//
// A length of service (PARAM_TYPE 19) uses DO_FUNC 2, 3 or 4 to say how its
// days are shown; whichever of them it holds, its value comes from the
// employee's periods, so it opens the seniority editor. A DO_FUNC that
// names no registered function runs nothing: the value is edited as its
// kind says.

#include "halvex/base/VelmorUtils.h"
#include "platform/os/Exceptions.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace velmor {

class TChildDM;

// A function takes the parameter record (none possible) and the object
// window's data module; the caller owns the result record it returns.
using TVelmorFunction = std::function<std::unique_ptr<TAssociativeArray>(TAssociativeArray* record, TChildDM& dm)>;

struct TVelmorFunctionInfo
{
    QString Name;
    TVelmorFunction Func;
};

class TVelmorFunctionRegistry
{
public:
    // Appends an entry: it answers to DO_FUNC = its position + 1.
    void RegisterVelmorFunction(const QString& name, TVelmorFunction func);
    int Count() const { return int(m_entries.size()); }
    const TVelmorFunctionInfo& Entry(int index) const { return m_entries.at(std::size_t(index)); }

    // Nothing for no record, PARAM_TYPE 17, no DO_FUNC, one not above 0 or
    // one above the registered functions; the seniority editor's function
    // for a length of service shown by DO_FUNC 2, 3 or 4; otherwise what the
    // function of DO_FUNC returns.
    std::unique_ptr<TAssociativeArray> ExecuteVelmorFunction(TAssociativeArray* record, TChildDM& dm) const;

private:
    std::vector<TVelmorFunctionInfo> m_entries;
};

// Registers the suite's functions in their fixed order.
void RegisterVelmorFunctions(TVelmorFunctionRegistry& registry);

// The "mailto:" URL of an address; every character that could make it more
// than one address is percent-encoded.
QString MailtoUrl(const QString& address);

// What the user reads when no mail program takes an address.
QString MailAgentMissingText(const QString& address);

// An e-mail address parameter: a value opens the mail program on it through
// the shell, and says so in an error box when there is none; an empty value
// opens the text editor to type one (PARAM_TYPE is
// put back afterwards, also when the editor fails). RC is 1 when an address
// was typed and confirmed (it is then the record's VAL), else 2.
std::unique_ptr<TAssociativeArray> ExecuteMailAgent(TAssociativeArray* record, TChildDM& dm);
// Opens the seniority editor of the object window's current employee; after
// OK the window's current tab is rebuilt. RC is always 2.
std::unique_ptr<TAssociativeArray> ExecuteEmployeeSeiorityEdit(TAssociativeArray* record, TChildDM& dm);

} // namespace velmor
