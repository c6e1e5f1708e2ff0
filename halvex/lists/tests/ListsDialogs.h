#pragma once

// The recording factory of the browser's tests with the windows of the
// lists library made as the host makes them.

#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "halvex/lists/filters/FilterFieldsFormUnit.h"

namespace liststest {

class ListsDialogs : public browsertest::RecordingDialogs
{
public:
    std::unique_ptr<QObject> CreateFilterFieldsForm(velmor::TChildDM& dm,
                                                    const QVariant& typeId) override
    {
        Created.append(QStringLiteral("TFilterFieldsForm"));
        return velmor::CreateFilterFieldsWindow(dm, typeId);
    }
};

} // namespace liststest
