#pragma once
// The statements of the year maintenance, line by line as they are run. Shared with the tests
// that run them on real journals, so that those always test the statements the program uses.
#include <string>
#include <vector>

// The wrong-year groups of both journals (read through the view wDen_UR), each with its row
// counts in den_uct and den_roz and the counts of the same key already under the right year.
// An empty year comes back as the empty text.
inline const std::vector<std::string> cCheckDenRokSql = {
    " SELECT  ",
    "   Rok,Den,Dok,Dok2, ",
    "   (SELECT Count(*) FROM den_uct U WHERE U.Rok=X.Rok AND U.Den=X.Den AND U.Dok=X.Dok AND U.Dok2=X.Dok2) AS "
    "\"UctPoc\", ",
    "   (SELECT Count(*) FROM den_roz R WHERE R.Rok=X.Rok AND R.Den=X.Den AND R.Dok=X.Dok AND R.Dok2=X.Dok2) AS "
    "\"RozPoc\", ",
    "   (SELECT Count(*) FROM den_uct U WHERE U.Rok=:ARok AND U.Den=X.Den AND U.Dok=X.Dok AND U.Dok2=X.Dok2) AS "
    "\"UctPocNex\", ",
    "   (SELECT Count(*) FROM den_roz R WHERE R.Rok=:ARok AND R.Den=X.Den AND R.Dok=X.Dok AND R.Dok2=X.Dok2) AS "
    "\"RozPocNex\"  ",
    " FROM  ",
    " (  ",
    "   SELECT  ",
    "     IIF(Rok IS NULL, '', Rok) AS \"Rok\",Den,Dok,Dok2  ",
    "   FROM wDen_UR  ",
    "   WHERE Rok IS NULL OR Rok<>:ARok  ",
    "   GROUP BY Rok,Den,Dok,Dok2    ",
    " ) X  ",
    " ORDER BY Rok,Den,Dok,Dok2  ",
};

// The entries of one key in both journals.
inline const std::vector<std::string> cDenDokCountSql = {
    " SELECT Count(*) AS \"RecCount\" FROM wDen_UR WHERE Rok=:Rok AND Den=:Den AND Dok=:Dok AND Dok2=:Dok2",
};

// Moves one group in both journals, or in neither.
inline const std::vector<std::string> cFixDenRokSql = {
    "BEGIN TRANSACTION;",
    "TRY",
    "  UPDATE den_uct SET ",
    "    Rok  = :nRok,   ",
    "    Dok2 = :nDok2   ",
    "  WHERE Rok=:oRok AND Den=:Den AND Dok=:Dok AND Dok2=:oDok2;",
    "  UPDATE den_roz SET ",
    "    Rok  = :nRok,   ",
    "    Dok2 = :nDok2   ",
    "  WHERE Rok=:oRok AND Den=:Den AND Dok=:Dok AND Dok2=:oDok2;",
    "  COMMIT WORK;",
    "CATCH ALL",
    "  ROLLBACK WORK;",
    "  RAISE;",
    "END;",
};
