# Sources that a unity batch (-DCMAKE_UNITY_BUILD=ON, as ./test builds) must
# compile on their own: each keeps a name in its anonymous namespace that
# another source of its target keeps too (column names such as kVal, helpers
# such as textOf), and in one batch the two would clash. Every other source of
# these targets may share a batch with any other. A new source whose local
# name clashes in a batch goes here (or takes a name of its own).
set(SUITE_UNITY_SKIP
  halvex/browser/ChildDMEditing.cpp
  halvex/browser/ChildDMReading.cpp
  halvex/browser/ChildDMUnit.cpp
  halvex/browser/ChildMDIUnit.cpp
  halvex/browser/MDIChildTabs.cpp
  halvex/browser/ObjectsInGrid.cpp
  halvex/browser/tests/ChildCommandsTest.cpp
  halvex/browser/tests/ObjectsInGridTest.cpp
  halvex/exchange/editors/EditAddressFormUnit.cpp
  halvex/exchange/editors/EditDateTimeFormEditUnit.cpp
  halvex/exchange/editors/EditFileFormUnit.cpp
  halvex/exchange/editors/EditIntFormUnit.cpp
  halvex/exchange/editors/EditListFormUnit.cpp
  halvex/exchange/editors/EditOUListFormUnit.cpp
  halvex/exchange/editors/ListPopupFormUnit.cpp
  halvex/exchange/editors/OUSubtypeEditorFormUnit.cpp
  halvex/exchange/editors/ObjectParamEditorFormUnit.cpp
  halvex/exchange/editors/ParamEditorSteps.cpp
  halvex/exchange/editors/tests/DateTimeEditorTest.cpp
  halvex/exchange/editors/tests/EditListFormTest.cpp
  halvex/exchange/editors/tests/ParamEditorFormTest.cpp
  halvex/exchange/exchange/FilterFileUnit.cpp
  halvex/exchange/exchange/ImportTBLFormUnit.cpp
  halvex/exchange/exchange/MassExportFormUnit.cpp
  halvex/exchange/exchange/ObjectXmlExportUnit.cpp
  halvex/exchange/exchange/PacketExportThread.cpp
  halvex/exchange/exchange/PacketExportUnit.cpp
  halvex/exchange/exchange/TesseranImportExportUnit.cpp
  halvex/exchange/exchange/XmlDocumentText.cpp
  halvex/exchange/import/ExcelImportMatchFieldsFormUnit.cpp
  halvex/exchange/import/ImportRules.cpp
  halvex/exchange/import/ImportRun.cpp
  halvex/exchange/import/tests/ImportPagesTest.cpp
  halvex/exchange/office/ReportParamsFormUnit.cpp
  halvex/exchange/office/ReportValues.cpp
  halvex/exchange/office/tests/MarkerFillTest.cpp
  halvex/exchange/office/tests/OfficeFilesTest.cpp
  halvex/exchange/pickers/ListEditorFormUnit.cpp
  halvex/exchange/pickers/SelectObjectFormUnit.cpp
  halvex/exchange/tests/ImportTBLFormTest.cpp
  halvex/exchange/tests/PacketExportTest.cpp
  halvex/exchange/tests/PacketImportKillTest.cpp
  halvex/host/tests/HostFilterFileTest.cpp
  halvex/host/tests/HostPupilAcceptTest.cpp
  halvex/lists/filters/ExportParamsSelectFormUnit.cpp
  halvex/lists/filters/FilterFieldsFormUnit.cpp
  halvex/lists/filters/FilterFormUnit.cpp
  halvex/lists/filters/tests/ExportParamsSelectFormTest.cpp
  halvex/lists/filters/tests/FilterFieldsFormTest.cpp
  halvex/lists/filters/tests/FilterFormTest.cpp
  halvex/lists/filters/tests/SelectParamPopupFormTest.cpp
  halvex/lists/lists/CellValueCommands.cpp
  halvex/lists/lists/FilterLayout.cpp
  halvex/lists/lists/ObjectFilterFormUnit.cpp
  halvex/lists/lists/tests/FilterCellEditingTest.cpp
  halvex/lists/lists/tests/FilterLayoutTest.cpp
  halvex/lists/lists/tests/ObjectFilterFormTest.cpp
  halvex/lists/search/SearchDataFormUnit.cpp
  halvex/lists/search/SearchDefinition.cpp
  halvex/lists/search/SearchFieldsFormUnit.cpp
  halvex/lists/search/SearchLayout.cpp
  halvex/lists/search/Setting_VerifyFormUnit.cpp
  halvex/lists/search/VerifierWindow.cpp
  halvex/lists/search/tests/SearchCellEditingTest.cpp
  halvex/lists/search/tests/SearchDefinitionTest.cpp
  halvex/lists/users/UserAccountForm.cpp
  halvex/lists/users/UserActivitiesUnit.cpp
  halvex/lists/users/UserAdmCJAccessUnit.cpp
  halvex/lists/users/UserAdministrationListUnit.cpp
  halvex/records/CurriculumPlan.cpp
  halvex/records/CurriculumSelectorFormUnit.cpp
  halvex/records/EmployeeAcceptFormUnit.cpp
  halvex/records/EmployeeLeaveOrder.cpp
  halvex/records/EmployeeSeniorityAddFormUnit.cpp
  halvex/records/EmployeeSeniorityFormUnit.cpp
  halvex/records/EmployeeVacanciesFormUnit.cpp
  halvex/records/GradeLoadingFormUnit.cpp
  halvex/records/LoadingEditorFormUnit.cpp
  halvex/records/PupilAcceptFormUnit.cpp
  halvex/records/PupilLeaveFormUnit.cpp
  halvex/records/PupilMovement.cpp
  halvex/records/PupilTransferFormUnit.cpp
  halvex/records/RecordDialog.cpp
  halvex/records/RecordListField.cpp
  halvex/records/ScheduleCellEditor.cpp
  halvex/records/ScheduleCopyFormUnit.cpp
  halvex/records/ScheduleEditorForm2Unit.cpp
  halvex/records/ScheduleEditorFormUnit.cpp
  halvex/records/ScheduleEditorModel.cpp
  halvex/records/ScheduleTaskEditorForm2Unit.cpp
  halvex/records/SchedulerWeekCopingFormUnit.cpp
  halvex/records/SubgroupCopyFormUnit.cpp
  halvex/records/TeacherScheduleModel.cpp
  halvex/records/tests/ClassTimetableTest.cpp
  halvex/records/tests/CurriculumCopyTest.cpp
  halvex/records/tests/CurriculumPlanTest.cpp
  halvex/records/tests/EmployeeAcceptTest.cpp
  halvex/records/tests/EmployeeLeaveTest.cpp
  halvex/records/tests/LessonCellEditorTest.cpp
  halvex/records/tests/PupilAcceptTest.cpp
  halvex/records/tests/TeacherTimetableTest.cpp
  halvex/records/tests/UMKEditorTest.cpp
)
foreach(path IN LISTS SUITE_UNITY_SKIP)
  # The folder that defines the target is the property's scope.
  string(REGEX MATCH "^[^/]+/[^/]+" dir ${path})
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${path}
    DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
