// The field-set window as the object window's data module keeps it, made by
// the production factory, on a copy of the demo school.

#include "ChildDMUnit.h"
#include "ChildMDIUnit.h"
#include "FilterFieldsFormUnit.h"
#include "HostOnDemoSchool.h"
#include "HostProgram.h"
#include "WindowGeometryStore.h"

#include <gtest/gtest.h>

using hosttest::HostOnDemoSchool;

TEST_F(HostOnDemoSchool, TheObjectWindowsModuleKeepsTheRealFieldSetWindowAndItsAppliedSet)
{
    velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    std::unique_ptr<halvexhost::THostProgram> program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    auto* w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
    ASSERT_NE(w, nullptr);
    velmor::TChildDM& dm = *w->Module();

    QObject* window = dm.GetFilterFieldsForm();
    auto* form = dynamic_cast<velmor::TFilterFieldsForm*>(window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(dm.GetFilterFieldsForm(), window);

    // The pupil's parameters under their tab groups.
    form->SetTypeID(10);
    velmor::CheckTreeModel& fields = form->Fields();
    const int surname = fields.FindKey(QStringLiteral("55"));
    ASSERT_GE(surname, 0);
    const int tab = fields.RowOf(fields.parent(fields.IndexOfRow(surname)));
    ASSERT_GE(tab, 0);
    EXPECT_EQ(fields.Rows().GetItem(tab)->GetValue(QStringLiteral("PARAM_CAPTION")).toString(),
              QStringLiteral("Основные сведения"));

    form->actClearSelection->trigger();
    fields.SetChecked(surname, true);
    fields.SetChecked(fields.FindKey(QStringLiteral("89")), true);
    form->btnApplyClick();
    EXPECT_EQ(form->result(), velmor::TFilterFieldsForm::mrOk);

    velmor::TAssociativeArray header;
    dm.GetFilterFieldsSet(10, header);
    header.SetValue(QStringLiteral("TYPE_ID"), 10);
    velmor::TAssociativeArrayList stored;
    dm.GetFilterFields(header, stored);
    QList<qlonglong> ids;
    for (int i = 0; i < stored.GetCount(); ++i)
        ids.append(stored.GetItem(i)->GetValue(QStringLiteral("PARAM_ID")).toLongLong());
    EXPECT_EQ(ids, (QList<qlonglong>{55, 89}));
    velmor::SetGeometryFileName({});
}
