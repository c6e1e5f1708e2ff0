#pragma once

// The results a .xls file keeps for its formula cells (libfreexl reads none
// of them): the compound file's workbook stream, its sheets' FORMULA records
// and the STRING records after them, with the number formats that make a
// number a date. Plain C++ without Qt: the .xls reader's child process runs
// it. Every length and sector number comes from the file and is checked; a
// malformed file gives what was read before the fault.

#include <cstddef>
#include <string>
#include <vector>

namespace office::detail {

struct BiffFormulaResult
{
    enum Kind : unsigned char
    {
        Number, // also a logical result (1 or 0)
        Text,   // a text, or an error's code ("#DIV/0!")
        Date,   // a number shown as a date: `number` is its serial
        DateTime,
        Time,
        None // the file keeps no result for the formula
    };
    unsigned row = 0; // from 0
    unsigned short col = 0;
    Kind kind = None;
    double number = 0;
    std::string text; // UTF-8
};

// The formula results of each sheet, in the order of the workbook's sheet
// list (sheets that start at the same place share theirs). A date serial
// counts from 30.12.1899, or from 1.1.1904 when `date1904` is set.
struct BiffFormulas
{
    std::vector<std::vector<BiffFormulaResult>> read;
    std::vector<size_t> sheets; // a sheet's results in `read`
    bool date1904 = false;
    // The sheet's results; none for a sheet past the list.
    const std::vector<BiffFormulaResult>* sheet(size_t index) const
    {
        return index < sheets.size() ? &read[sheets[index]] : nullptr;
    }
};

BiffFormulas readBiffFormulas(const unsigned char* data, size_t size);

} // namespace office::detail
