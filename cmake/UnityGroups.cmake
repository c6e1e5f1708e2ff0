# How a unity build (-DCMAKE_UNITY_BUILD=ON, as ./test builds) batches the
# sources. Most of a source's compile time goes to the headers it shares with
# its neighbours (the precompiled header alone costs seconds to load), so
# fewer, larger batches build faster.
#
# Some sources keep a name in their anonymous namespace that another source
# of the same target keeps too (column names such as kVal, helpers such as
# textOf, a test's Cell struct): in one batch the two would clash. Each
# target below lists such sources in groups whose members share no name; a
# group is compiled as one batch, and the target's other sources, which may
# share a batch with any other, are batched as usual. The groups were found
# by compiling each group, and the rest of the target, as one translation
# unit. A source added with such a clash breaks only the unity build: put it
# into a group of its target where it clashes with nothing (or alone), or
# give the name one of its own.

# Sources per batch where a target's sources are known to compile as one
# translation unit; the others keep CMake's batches of eight, under which
# they were checked.
set(SUITE_UNITY_BATCH 16)
set(SUITE_UNITY_SMALL_BATCH_TARGETS suite_fb suite_testingdb suite_testingclient suite_adminusers)
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${SUITE_UNITY_BATCH})

# suite_unity_groups(<target> GROUP <source>... [GROUP <source>...]...):
# paths from the top of the tree.
function(suite_unity_groups target)
  get_target_property(dir ${target} SOURCE_DIR)
  set(grouped)
  set(n 0)
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "GROUP")
      math(EXPR n "${n} + 1")
    else()
      set(path ${CMAKE_SOURCE_DIR}/${arg})
      if(NOT EXISTS ${path})
        message(FATAL_ERROR "cmake/UnityGroups.cmake: no source ${arg}")
      endif()
      set_source_files_properties(${path} DIRECTORY ${dir} PROPERTIES UNITY_GROUP ${target}_group${n})
      list(APPEND grouped ${path})
    endif()
  endforeach()
  # A target in group mode compiles every source without a group alone: the
  # rest go in batches here.
  get_target_property(sources ${target} SOURCES)
  set(i 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cxx|cc|c)$" OR source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    if(path IN_LIST grouped)
      continue()
    endif()
    math(EXPR batch "${i} / ${SUITE_UNITY_BATCH}")
    set_source_files_properties(${path} DIRECTORY ${dir} PROPERTIES UNITY_GROUP ${target}_batch${batch})
    math(EXPR i "${i} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# Called once every folder has made its targets.
function(suite_unity_apply)
  foreach(target IN LISTS SUITE_UNITY_SMALL_BATCH_TARGETS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 8)
  endforeach()

  suite_unity_groups(suite_browser
    GROUP halvex/browser/ChildDMReading.cpp
          halvex/browser/ObjectsInGrid.cpp
    GROUP halvex/browser/ChildDMUnit.cpp
          halvex/browser/ChildMDIUnit.cpp
          halvex/browser/MDIChildTabs.cpp
    GROUP halvex/browser/ChildDMEditing.cpp
    GROUP halvex/browser/ObjectsBufferUnit.cpp
  )
  suite_unity_groups(browser_tests
    GROUP halvex/browser/tests/ChildCommandsTest.cpp
          halvex/browser/tests/ObjectsInGridTest.cpp
  )
  suite_unity_groups(suite_exchange
    GROUP halvex/exchange/editors/EditAddressFormUnit.cpp
          halvex/exchange/exchange/ImportTBLFormUnit.cpp
          halvex/exchange/exchange/PacketExportThread.cpp
          halvex/exchange/exchange/PacketExportUnit.cpp
          halvex/exchange/exchange/XmlDocumentText.cpp
          halvex/exchange/import/ImportRules.cpp
          halvex/exchange/import/ImportRun.cpp
          halvex/exchange/office/ReportParamsFormUnit.cpp
    GROUP halvex/exchange/editors/ListPopupFormUnit.cpp
          halvex/exchange/exchange/ObjectXmlExportUnit.cpp
          halvex/exchange/exchange/TesseranImportExportUnit.cpp
          halvex/exchange/import/ExcelImportMatchFieldsFormUnit.cpp
    GROUP halvex/exchange/editors/EditDateTimeFormEditUnit.cpp
          halvex/exchange/exchange/FilterFileUnit.cpp
          halvex/exchange/exchange/MassExportFormUnit.cpp
    GROUP halvex/exchange/editors/EditFileFormUnit.cpp
          halvex/exchange/pickers/SelectObjectFormUnit.cpp
    GROUP halvex/exchange/editors/EditIntFormUnit.cpp
    GROUP halvex/exchange/pickers/ListEditorFormUnit.cpp
    GROUP halvex/exchange/editors/EditListFormUnit.cpp
    GROUP halvex/exchange/editors/EditOUListFormUnit.cpp
    GROUP halvex/exchange/editors/OUSubtypeEditorFormUnit.cpp
    GROUP halvex/exchange/editors/ObjectParamEditorFormUnit.cpp
    GROUP halvex/exchange/editors/ParamEditorSteps.cpp
    GROUP halvex/exchange/office/ReportValues.cpp
  )
  suite_unity_groups(exchange_tests
    GROUP halvex/exchange/editors/tests/EditListFormTest.cpp
          halvex/exchange/editors/tests/ParamEditorFormTest.cpp
          halvex/exchange/import/tests/ImportPagesTest.cpp
          halvex/exchange/office/tests/MarkerFillTest.cpp
          halvex/exchange/office/tests/OfficeFilesTest.cpp
          halvex/exchange/tests/ImportTBLFormTest.cpp
          halvex/exchange/tests/PacketExportTest.cpp
    GROUP halvex/exchange/editors/tests/DateTimeEditorTest.cpp
          halvex/exchange/tests/PacketImportKillTest.cpp
  )
  suite_unity_groups(suite_lists
    GROUP halvex/lists/filters/FilterFieldsFormUnit.cpp
          halvex/lists/lists/FilterLayout.cpp
          halvex/lists/users/UserAdmCJAccessUnit.cpp
    GROUP halvex/lists/search/SearchDataFormUnit.cpp
          halvex/lists/search/SearchDefinition.cpp
          halvex/lists/users/UserActivitiesUnit.cpp
          halvex/lists/users/UserAdministrationListUnit.cpp
    GROUP halvex/lists/filters/FilterFormUnit.cpp
          halvex/lists/lists/ObjectFilterFormUnit.cpp
          halvex/lists/search/SearchFieldsFormUnit.cpp
    GROUP halvex/lists/filters/ExportParamsSelectFormUnit.cpp
          halvex/lists/search/SearchLayout.cpp
          halvex/lists/search/Setting_VerifyFormUnit.cpp
          halvex/lists/users/UserAccountForm.cpp
    GROUP halvex/lists/lists/CellValueCommands.cpp
          halvex/lists/search/VerifierWindow.cpp
  )
  suite_unity_groups(lists_tests
    GROUP halvex/lists/filters/tests/ExportParamsSelectFormTest.cpp
          halvex/lists/lists/tests/FilterLayoutTest.cpp
          halvex/lists/search/tests/SearchCellEditingTest.cpp
    GROUP halvex/lists/filters/tests/FilterFieldsFormTest.cpp
          halvex/lists/lists/tests/FilterCellEditingTest.cpp
    GROUP halvex/lists/lists/tests/ObjectFilterFormTest.cpp
          halvex/lists/search/tests/SearchDefinitionTest.cpp
    GROUP halvex/lists/filters/tests/FilterFormTest.cpp
    GROUP halvex/lists/filters/tests/SelectParamPopupFormTest.cpp
  )
  suite_unity_groups(suite_records
    GROUP halvex/records/GradeLoadingFormUnit.cpp
          halvex/records/PupilMovement.cpp
    GROUP halvex/records/CurriculumSelectorFormUnit.cpp
          halvex/records/EmployeeSeniorityFormUnit.cpp
          halvex/records/ScheduleEditorModel.cpp
    GROUP halvex/records/LoadingEditorFormUnit.cpp
          halvex/records/RecordDialog.cpp
    GROUP halvex/records/CurriculumPlan.cpp
          halvex/records/ScheduleEditorForm2Unit.cpp
    GROUP halvex/records/EmployeeSeniorityAddFormUnit.cpp
          halvex/records/ScheduleEditorFormUnit.cpp
          halvex/records/TeacherScheduleModel.cpp
    GROUP halvex/records/PupilAcceptFormUnit.cpp
    GROUP halvex/records/SchedulerWeekCopingFormUnit.cpp
    GROUP halvex/records/RecordListField.cpp
          halvex/records/ScheduleTaskEditorForm2Unit.cpp
    GROUP halvex/records/EmployeeAcceptFormUnit.cpp
          halvex/records/EmployeeVacanciesFormUnit.cpp
    GROUP halvex/records/EmployeeLeaveOrder.cpp
          halvex/records/ScheduleCellEditor.cpp
    GROUP halvex/records/PupilLeaveFormUnit.cpp
    GROUP halvex/records/PupilTransferFormUnit.cpp
    GROUP halvex/records/ScheduleCopyFormUnit.cpp
    GROUP halvex/records/SubgroupCopyFormUnit.cpp
  )
  suite_unity_groups(records_tests
    GROUP halvex/records/tests/CurriculumPlanTest.cpp
          halvex/records/tests/EmployeeAcceptTest.cpp
    GROUP halvex/records/tests/LessonCellEditorTest.cpp
    GROUP halvex/records/tests/CurriculumCopyTest.cpp
          halvex/records/tests/EmployeeLeaveTest.cpp
    GROUP halvex/records/tests/PupilAcceptTest.cpp
          halvex/records/tests/UMKEditorTest.cpp
    GROUP halvex/records/tests/ClassTimetableTest.cpp
    GROUP halvex/records/tests/TeacherTimetableTest.cpp
  )
  suite_unity_groups(halvexhost_tests
    GROUP halvex/host/tests/HostFilterFileTest.cpp
          halvex/host/tests/HostPupilAcceptTest.cpp
  )
endfunction()
