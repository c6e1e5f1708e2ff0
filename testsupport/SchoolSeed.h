#pragma once

// Ids of the school-management fixture's seed (sql/fixtures/school/base/90-seed.sql).
// Object, link and list-value ids lie above 2^32; a link id is its object's id
// plus 1000.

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
constexpr qint64 kLot = 4294967313;      // 9, BUILD_LOT
constexpr qint64 kCriterion1 = 4294967314; // 81, weight 60
constexpr qint64 kCriterion2 = 4294967315; // 81, weight 40
constexpr qint64 kOffer = 4294967316;    // 82, BUILD_OFFER with parameter 59
constexpr qint64 kRegionalBody = 4294967317;  // 112
constexpr qint64 kDistrictBody = 4294967318;  // 111
constexpr qint64 kSchool2 = 4294967319;  // 2 under 111, from another database (IS_REPL 1)
constexpr qint64 kTimetable = 4294967325; // 59 under the school

constexpr qint64 linkOf(qint64 objId) { return objId + 1000; }
constexpr qint64 kWorker2ClassLink = 4294968396; // employee 2 under class 5А

// List values (LISTVALS), list in brackets.
constexpr qint64 kMale = 4294968297;              // [30]
constexpr qint64 kFemale = 4294968298;            // [30]
constexpr qint64 kSecondarySchool = 4294968307;   // [6] under the group 4294968306
constexpr qint64 kGeneralClass = 4294968326;      // [25]
constexpr qint64 kForeignClassKind = 4294968328;  // [25], from another database
constexpr qint64 kHealthGroup1 = 4294968337;      // [38] under the group 4294968336
constexpr qint64 kBirthCertificate = 4294968346;  // [49]

} // namespace testsupport::school
