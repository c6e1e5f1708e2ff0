#pragma once

// The comma lists of answers (variant numbers, places, partners): the one
// reader every part of the test run uses.
//
// Items are separated by commas outside double quotes; blanks before an item
// are skipped. An unquoted item ends at a comma or a blank; after that blank
// further blanks are skipped and a comma that follows still belongs to the
// item just ended, while any other character starts a new item ("1 2,3" has
// three items). A quoted item may hold commas and blanks, and a doubled quote
// inside it stands for one. An empty place between two commas is an empty
// item (",2" starts with one); a comma at the very end adds none; an empty
// text has no items.

#include <QStringList>

QStringList ReadCommaList(const QString& Text);
