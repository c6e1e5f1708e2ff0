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
  if(NOT TARGET ${target})
    return()  # a test binary of a build without the tests (./run's)
  endif()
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

  # Query.cpp and Transaction.cpp each keep a usage() of their own.
  suite_unity_groups(suite_fb
    GROUP platform/fb/Query.cpp
  )
  suite_unity_groups(suite_browser
    GROUP halvex/browser/datamodule/ChildDMReading.cpp
          halvex/browser/objectwindow/ObjectsInGrid.cpp
    GROUP halvex/browser/datamodule/ChildDMUnit.cpp
          halvex/browser/objectwindow/ChildMDIUnit.cpp
          halvex/browser/objectwindow/MDIChildTabs.cpp
    GROUP halvex/browser/datamodule/ChildDMEditing.cpp
    GROUP halvex/browser/objectwindow/ObjectsBufferUnit.cpp
  )
  suite_unity_groups(browser_tests
    GROUP halvex/browser/objectwindow/tests/ChildCommandsTest.cpp
          halvex/browser/objectwindow/tests/ObjectsInGridTest.cpp
  )
  suite_unity_groups(suite_exchange
    GROUP halvex/exchange/editors/EditAddressFormUnit.cpp
          halvex/exchange/packetwindows/ImportTBLFormUnit.cpp
          halvex/exchange/packetwindows/PacketExportThread.cpp
          halvex/exchange/packetwindows/PacketExportUnit.cpp
          halvex/exchange/threads/XmlDocumentText.cpp
          halvex/exchange/import/ImportRules.cpp
          halvex/exchange/import/ImportRun.cpp
          halvex/exchange/office/ReportParamsFormUnit.cpp
    GROUP halvex/exchange/editors/ListPopupFormUnit.cpp
          halvex/exchange/objectexport/ObjectXmlExportUnit.cpp
          halvex/exchange/threads/TesseranImportExportUnit.cpp
          halvex/exchange/import/ExcelImportMatchFieldsFormUnit.cpp
    GROUP halvex/exchange/editors/EditDateTimeFormEditUnit.cpp
          halvex/exchange/filterfiles/FilterFileUnit.cpp
          halvex/exchange/packetwindows/MassExportFormUnit.cpp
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
          halvex/exchange/packetwindows/tests/ImportTBLFormTest.cpp
          halvex/exchange/packetwindows/tests/PacketExportTest.cpp
    GROUP halvex/exchange/editors/tests/DateTimeEditorTest.cpp
          halvex/exchange/packetwindows/tests/PacketImportKillTest.cpp
  )
  suite_unity_groups(suite_lists
    GROUP halvex/lists/filters/FilterFieldsFormUnit.cpp
          halvex/lists/windows/FilterLayout.cpp
          halvex/lists/users/UserAdmCJAccessUnit.cpp
    GROUP halvex/lists/search/SearchDataFormUnit.cpp
          halvex/lists/search/SearchDefinition.cpp
          halvex/lists/users/UserActivitiesUnit.cpp
          halvex/lists/users/UserAdministrationListUnit.cpp
    GROUP halvex/lists/filters/FilterFormUnit.cpp
          halvex/lists/windows/ObjectFilterFormUnit.cpp
          halvex/lists/search/SearchFieldsFormUnit.cpp
    GROUP halvex/lists/filters/ExportParamsSelectFormUnit.cpp
          halvex/lists/search/SearchLayout.cpp
          halvex/lists/search/Setting_VerifyFormUnit.cpp
          halvex/lists/users/UserAccountForm.cpp
    GROUP halvex/lists/windows/CellValueCommands.cpp
          halvex/lists/search/VerifierWindow.cpp
  )
  suite_unity_groups(lists_tests
    GROUP halvex/lists/filters/tests/ExportParamsSelectFormTest.cpp
          halvex/lists/windows/tests/FilterLayoutTest.cpp
          halvex/lists/search/tests/SearchCellEditingTest.cpp
    GROUP halvex/lists/filters/tests/FilterFieldsFormTest.cpp
          halvex/lists/windows/tests/FilterCellEditingTest.cpp
    GROUP halvex/lists/windows/tests/ObjectFilterFormTest.cpp
          halvex/lists/search/tests/SearchDefinitionTest.cpp
    GROUP halvex/lists/filters/tests/FilterFormTest.cpp
    GROUP halvex/lists/filters/tests/SelectParamPopupFormTest.cpp
  )
  suite_unity_groups(suite_records
    GROUP halvex/records/teachingload/GradeLoadingFormUnit.cpp
          halvex/records/movement/PupilMovement.cpp
    GROUP halvex/records/teachingload/CurriculumSelectorFormUnit.cpp
          halvex/records/staff/EmployeeSeniorityFormUnit.cpp
          halvex/records/timetables/ScheduleEditorModel.cpp
    GROUP halvex/records/teachingload/LoadingEditorFormUnit.cpp
          halvex/records/RecordDialog.cpp
    GROUP halvex/records/teachingload/CurriculumPlan.cpp
          halvex/records/timetables/ScheduleEditorForm2Unit.cpp
    GROUP halvex/records/staff/EmployeeSeniorityAddFormUnit.cpp
          halvex/records/timetables/ScheduleEditorFormUnit.cpp
          halvex/records/timetables/TeacherScheduleModel.cpp
    GROUP halvex/records/movement/PupilAcceptFormUnit.cpp
    GROUP halvex/records/timetables/SchedulerWeekCopingFormUnit.cpp
    GROUP halvex/records/RecordListField.cpp
          halvex/records/timetables/ScheduleTaskEditorForm2Unit.cpp
    GROUP halvex/records/staff/EmployeeAcceptFormUnit.cpp
          halvex/records/staff/EmployeeVacanciesFormUnit.cpp
    GROUP halvex/records/staff/EmployeeLeaveOrder.cpp
          halvex/records/timetables/ScheduleCellEditor.cpp
    GROUP halvex/records/movement/PupilLeaveFormUnit.cpp
    GROUP halvex/records/movement/PupilTransferFormUnit.cpp
    GROUP halvex/records/timetables/ScheduleCopyFormUnit.cpp
    GROUP halvex/records/teachingload/SubgroupCopyFormUnit.cpp
  )
  suite_unity_groups(records_tests
    GROUP halvex/records/teachingload/tests/CurriculumPlanTest.cpp
          halvex/records/staff/tests/EmployeeAcceptTest.cpp
    GROUP halvex/records/timetables/tests/LessonCellEditorTest.cpp
    GROUP halvex/records/teachingload/tests/CurriculumCopyTest.cpp
          halvex/records/staff/tests/EmployeeLeaveTest.cpp
    GROUP halvex/records/movement/tests/PupilAcceptTest.cpp
          halvex/records/teachingload/tests/UMKEditorTest.cpp
    GROUP halvex/records/timetables/tests/ClassTimetableTest.cpp
    GROUP halvex/records/timetables/tests/TeacherTimetableTest.cpp
  )
  suite_unity_groups(halvexhost_tests
    GROUP halvex/host/tests/HostFilterFileTest.cpp
          halvex/host/tests/HostPupilAcceptTest.cpp
  )
endfunction()
