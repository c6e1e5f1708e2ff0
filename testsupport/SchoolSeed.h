#pragma once

// Ids of the school-management fixture's seed (sql/fixtures/school/base/90-seed.sql).
// Object, link and list-value ids lie above 2^32; a link id is its object's id
// plus 1000. The types, parameters and lists the client names by number keep
// those numbers (sql/fixtures/school/README.md, "Fixed ids"); the seed's own
// examples of every kind live from 3100 up.

#include <QtGlobal>

namespace testsupport::school {

constexpr int kBrowserLevel = 1;  // the school tree
constexpr int kCriteriaLevel = 7; // the criteria window

// Users with full names in FX_USER.
constexpr qint64 kAdminUser = 1;
constexpr qint64 kSeedUser = 2; // wrote every seed value
constexpr qint64 kOtherUser = 3;

constexpr qint64 kSchool = 4294967301;   // type 2, top object of the browser level
constexpr qint64 kStage = 4294967302;    // 77
constexpr qint64 kClass5A = 4294967303;  // 8, three pupils and employee 2
constexpr qint64 kClass5B = 4294967304;  // 8, no pupils
constexpr qint64 kPupil1 = 4294967305;   // 10, "Иванов Пётр", with an identity document
constexpr qint64 kPupil2 = 4294967306;   // 10, "Смирнова Анна"
constexpr qint64 kPupil3 = 4294967307;   // 10, "Кузнецов Илья", no patronymic
constexpr qint64 kIdentityDoc = 4294967308; // 79, shown in the pupil's grid on tab 4
constexpr qint64 kStaff = 4294967309;    // 84
constexpr qint64 kWorker1 = 4294967310;  // 14
constexpr qint64 kWorker2 = 4294967311;  // 14, also linked under class 5А
constexpr qint64 kAuction = 4294967312;  // 6, BUILD_AUCTION, top of the criteria level
constexpr qint64 kLot = 4294967313;      // kLotType, BUILD_LOT
constexpr qint64 kCriterion1 = 4294967314; // kCriterionType, weight 60
constexpr qint64 kCriterion2 = 4294967315; // kCriterionType, weight 40
constexpr qint64 kOffer = 4294967316;    // kOfferType, BUILD_OFFER with parameter 59
constexpr qint64 kRegionalBody = 4294967317;  // 112
constexpr qint64 kDistrictBody = 4294967318;  // 111
constexpr qint64 kSchool2 = 4294967319;  // 2 under 111, from another database (IS_REPL 1)
constexpr qint64 kTimetable = 4294967325; // 59 under the school

constexpr qint64 linkOf(qint64 objId) { return objId + 1000; }
constexpr qint64 kWorker2ClassLink = 4294968396; // employee 2 under class 5А

// Post assignments (FX_POST_ASSIGNMENT, MOVEMENT_ID) of the employees.
constexpr qint64 kWorker1MathPost = 4294970001;   // "Учитель математики", 1 rate, base
constexpr qint64 kWorker1DeputyPost = 4294970002; // "Заместитель директора", 0.5, additional
constexpr qint64 kWorker2Post = 4294970003;       // "Учитель русского языка", 1.25, base
// Lessons of the class-based timetables (31-lesson-cells.sql): 5А is taught
// whole or in two English groups, 5Б has no division.
constexpr qint64 kMath = 4294970101;           // "Математика", "Мат."
constexpr qint64 kRussian = 4294970102;        // "Русский язык", "Рус."
constexpr qint64 kEnglish = 4294970103;        // "Английский язык", "Англ."
constexpr qint64 kInformatics = 4294970104;    // "Информатика", "Инф."
constexpr qint64 kGeometry = 4294970105;       // "Геометрия", "Геом.", counts for kMath
constexpr qint64 k5AWhole = 4294970201;        // division "Весь класс"
constexpr qint64 k5AEnglishGroups = 4294970202; // division "Английский язык по группам", GROUP_SUBJECT_ID kEnglish
constexpr qint64 k5AWholeSubgroup = 4294970201;  // "5А", the whole class: its division's id
constexpr qint64 k5AGroup1 = 4294970302;       // "1 группа"
constexpr qint64 k5AGroup2 = 4294970303;       // "2 группа"
constexpr qint64 kRoom12 = 4294970401;         // "Кабинет 12"
constexpr qint64 kRoom21 = 4294970402;         // "Кабинет 21"
constexpr qint64 kStaffRoom = 4294970403;      // "Учительская", a service room
constexpr qint64 kMathLine = 4294970501;       // whole class, kWorker1, 5 hours over 2 weeks
constexpr qint64 kRussianLine = 4294970502;    // whole class, kWorker2, 7 over 2
constexpr qint64 kGeometryLine = 4294970503;   // whole class, kWorker1, 2 over 2
constexpr qint64 kEnglish1Line = 4294970504;   // group 1, kWorker1
constexpr qint64 kEnglish2Line = 4294970505;   // group 2, kWorker2
constexpr qint64 kInformatics1Line = 4294970506; // group 1, no teacher
// The template's days and lessons (32-class-timetable.sql).
constexpr qint64 kMonday = 4294970601;         // "Понедельник", DAY_INDEX 1
constexpr qint64 kTuesday = 4294970602;        // "Вторник", 2
constexpr qint64 kLesson1 = 4294970701;        // 1, 08:30 - 09:15
constexpr qint64 kLesson2 = 4294970702;        // 2, 09:25 - 10:10
// Dismissal basis [128] and reason [130].
constexpr qint64 kBasisOrder = 4294968415;        // "Приказ руководителя"
constexpr qint64 kReasonOwnWish = 4294968417;     // "По собственному желанию"

// List values (LISTVALS), list in brackets.
constexpr qint64 kMale = 4294968297;              // [30]
constexpr qint64 kFemale = 4294968298;            // [30]
// The school's kind and type: small ids, since the environment database of
// the synchronisation keeps them in INTEGER columns.
constexpr qint64 kSecondarySchool = 3145;   // [6] under the group 4294968306
constexpr qint64 kMunicipalBudget = 3146;   // [4]
constexpr qint64 kGeneralClass = 4294968326;      // [25]
constexpr qint64 kForeignClassKind = 4294968328;  // [25], from another database
constexpr qint64 kHealthGroup1 = 4294968337;      // [kHealthGroups] under the group 4294968336
constexpr qint64 kBirthCertificate = 4294968346;  // [143]

// The seed's examples of the kinds, off the ids the client names: parameters
// (kind, type and tab in brackets), with captions kept for the tests that look
// them up by caption.
constexpr int kPersonalFileNo = 3100;   // 1 "Номер личного дела" [10, tab 3, read-only]
constexpr int kAverageMark = 3101;      // 2 "Средний балл" with SIZE_CAPTION [10, tab 5]
constexpr int kEnrolledAt = 3102;       // 3 "Дата и время зачисления" [10, tab 5]
constexpr int kArrivalTime = 3103;      // 5 "Время прихода" [10, tab 5]
constexpr int kHealthGroup = 3104;      // 7 over kHealthGroups [10, tab 5]
constexpr int kInsuranceNo = 3105;      // 9 "СНИЛС" with a REXP mask [10, tab 5]
constexpr int kPersonalFile = 3106;     // 11 "Личное дело (файл)" [10, tab 5]
constexpr int kPhoto = 3107;            // 12 "Фотография" [10, tab 5]
constexpr int kClassTeacher = 3108;     // 13 "Классный руководитель" [10, tab 5]
constexpr int kContactsHeader = 3109;   // 14 "Адрес и контакты" [10, tab 5]
constexpr int kRegionalCode = 3110;     // 17 "Код в региональной базе" [10, tab 5, EDIT_TYPE -1]
constexpr int kTeachingSeniority = 3111; // 19 with DO_FUNC 3 [14, tab 6]
constexpr int kAuctionName = 3112;      // 8, the auction's caption [6, tab 8]
constexpr int kTimetableName = 3113;    // 8, a timetable's description [59 and 63]
constexpr int kWeekStart = 3114;        // 4 [63]
// Lists, types and tabs.
constexpr int kHealthGroups = 3100;     // the health groups (groups and values)
constexpr qint64 kLotType = 3100;       // BUILD_LOT, level 7
constexpr qint64 kCriterionType = 3101; // level 7
constexpr qint64 kOfferType = 3102;     // BUILD_OFFER, level 7
constexpr int kLotTab = 3100;
constexpr int kMovementTab = 13;        // the pupil's last tab: the grid of the movement records (76)

} // namespace testsupport::school
