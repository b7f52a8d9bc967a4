#include "host/xlsx/formula_shift.h"

#include <gtest/gtest.h>

namespace {

TEST(FormulaShift, RelativeReferencesMoveAndTheRestStays) {
    struct Case {
        const char* formula;
        int rows, columns;
        const char* moved;
    };
    for (const Case& c : {
             Case{"A1*2", 1, 0, "A2*2"},
             Case{"$A$1+A$1+$A1", 2, 3, "$A$1+D$1+$A3"},
             Case{"SUM(A1:B2)", 1, 1, "SUM(B2:C3)"},
             Case{"Sheet2!B3+'My Sheet'!C4", 1, 0, "Sheet2!B4+'My Sheet'!C5"},
             Case{"\"A1\"&A1", 1, 0, "\"A1\"&A2"},
             Case{"LOG10(A1)+ATAN2(B1,C1)", 1, 0, "LOG10(A2)+ATAN2(B2,C2)"},
             Case{"SUM(A:A)+SUM(1:1)", 1, 1, "SUM(B:B)+SUM(2:2)"},
             Case{"Table1[[#This Row],[A1]]*2", 1, 0, "Table1[[#This Row],[A1]]*2"},
             Case{"1.5E+3*A1+TRUE", 0, 1, "1.5E+3*B1+TRUE"},
             Case{"A1-1", -1, 0, "#REF!-1"},
             Case{"XFD1", 0, 1, "#REF!"},
             Case{"#REF!+A1", 1, 0, "#REF!+A2"},
             Case{"'It''s'!A1", 1, 0, "'It''s'!A2"},
         }) {
        EXPECT_EQ(host::xlsx::ShiftFormula(c.formula, c.rows, c.columns), c.moved) << c.formula;
    }
}

}  // namespace
