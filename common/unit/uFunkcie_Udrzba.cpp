// Year maintenance of the journals den_uct and den_roz: every entry group whose year is empty or
// names another year is moved to the database's own year, with the next free Dok2 where its key
// is already taken in that year. Each group is moved by one transaction over both journals.
#include <exception>
#include <string>
#include <vector>

#include "uFunkcie.h"
#include "uFunkcie_UdrzbaSql.h"

namespace {

// The highest Dok2 a replacement is searched up to.
constexpr int cMaxDok2 = 99999;

// The three beginnings of a message, by cause, for one function.
struct TUdrzbaTexts {
    const char* IndexError;  // the statement failed on an index of another collation
    const char* DbError;     // follows "Chyba č." and the error code
    const char* Internal;    // anything that is not a database error
};

constexpr TUdrzbaTexts cCheckTexts = {"Chyba indexov pri kontrole položky Rok!!! ", " pri kontrole položky Rok!!! ",
                                      "Interná chyba pri kontrole položky Rok!!! "};
constexpr TUdrzbaTexts cCountTexts = {"Chyba indexov pri kontrole duplikácie! ", " pri kontrole duplikácie! ",
                                      "Interná chyba pri kontrole duplikácie! "};
constexpr TUdrzbaTexts cFixTexts = {"Chyba indexov pri oprave položiek v denníkoch! ",
                                    " pri oprave položiek v denníkoch! ",
                                    "Interná chyba pri oprave položiek v denníkoch! "};

std::string fDatabaseErrorMsg(const TUdrzbaTexts& Texts, const EADSDatabaseError& e) {
    if (e.SQLErrorCode == adscode::CollationMismatch) return Texts.IndexError + std::string(e.what());
    // A failure outside a statement carries no statement code; the engine's code tells more than 0.
    const int Code = e.SQLErrorCode != 0 ? e.SQLErrorCode : e.ACEErrorCode;
    return "Chyba č." + std::to_string(Code) + Texts.DbError + e.what();
}

std::string fInternalErrorMsg(const TUdrzbaTexts& Texts, const std::exception& e) {
    return Texts.Internal + std::string(e.what());
}

}  // namespace

int fDenDokCount(TAdsConnection& Con, const std::string& Rok, const std::string& Den, const std::string& Dok, int Dok2,
                 std::string& Msg) {
    Msg.clear();
    try {
        TAdsQuery Query(Con);
        Query.SQL = cDenDokCountSql;
        Query.ParamByName("Rok").SetAsString(Rok);
        Query.ParamByName("Den").SetAsString(Den);
        Query.ParamByName("Dok").SetAsString(Dok);
        Query.ParamByName("Dok2").SetAsInteger(Dok2);
        Query.Open();
        const int Count = static_cast<int>(Query.FieldByName("RecCount").AsInteger());
        Query.Close();
        return Count;
    } catch (const EADSDatabaseError& e) {
        Msg = fDatabaseErrorMsg(cCountTexts, e);
    } catch (const std::exception& e) {
        Msg = fInternalErrorMsg(cCountTexts, e);
    }
    return -1;
}

bool fFixDenRok(TAdsConnection& Con, const std::string& nRok, const std::string& oRok, const std::string& Den,
                const std::string& Dok, int oDok2, int nDok2, std::string& Msg) {
    Msg.clear();
    try {
        TAdsQuery Query(Con);
        Query.SQL = cFixDenRokSql;
        Query.ParamByName("nRok").SetAsString(nRok);
        Query.ParamByName("nDok2").SetAsInteger(nDok2);
        Query.ParamByName("oRok").SetAsString(oRok);
        Query.ParamByName("Den").SetAsString(Den);
        Query.ParamByName("Dok").SetAsString(Dok);
        Query.ParamByName("oDok2").SetAsInteger(oDok2);
        Query.ExecSQL();
        Query.Close();
        return true;
    } catch (const EADSDatabaseError& e) {
        Msg = fDatabaseErrorMsg(cFixTexts, e);
    } catch (const std::exception& e) {
        Msg = fInternalErrorMsg(cFixTexts, e);
    }
    return false;
}

bool fCheckDenRok(TAdsConnection& Con, const std::string& aRok, int& Found, std::string& Msg, int& Repaired) {
    const TDenRokWalk Walk{
        [&](const std::string& Den, const std::string& Dok, int Dok2, std::string& CountMsg) {
            return fDenDokCount(Con, aRok, Den, Dok, Dok2, CountMsg);
        },
        [&](const std::string& oRok, const std::string& Den, const std::string& Dok, int oDok2, int nDok2, int,
            std::string& FixMsg) { return fFixDenRok(Con, aRok, oRok, Den, Dok, oDok2, nDok2, FixMsg); }};
    return fCheckDenRokWalk(Con, aRok, Found, Msg, Repaired, Walk);
}

bool fCheckDenRokWalk(TAdsConnection& Con, const std::string& aRok, int& Found, std::string& Msg, int& Repaired,
                      const TDenRokWalk& Walk) {
    Found = 0;
    Repaired = 0;
    Msg.clear();
    try {
        TAdsQuery Query(Con);
        Query.SQL = cCheckDenRokSql;
        Query.ParamByName("ARok").SetAsString(aRok);
        Query.Open();
        bool MovedAny = false;
        for (Query.First(); !Query.Eof(); Query.Next()) {
            const std::string Rok = Query.FieldByName("Rok").AsString();
            const std::string Den = Query.FieldByName("Den").AsString();
            const std::string Dok = Query.FieldByName("Dok").AsString();
            const int oDok2 = static_cast<int>(Query.FieldByName("Dok2").AsInteger());
            const int UctPoc = static_cast<int>(Query.FieldByName("UctPoc").AsInteger());
            const int UctPocNex = static_cast<int>(Query.FieldByName("UctPocNex").AsInteger());
            const int RozPoc = static_cast<int>(Query.FieldByName("RozPoc").AsInteger());
            const int RozPocNex = static_cast<int>(Query.FieldByName("RozPocNex").AsInteger());
            Found += UctPoc + RozPoc;

            // The key is taken in this year: the first Dok2 from the old one on that is free
            // (100000 when all up to 99999 are taken; a Dok2 above 99999 is kept as it is).
            // The counts of the row were taken before the walk changed anything; once a group
            // has moved, it may hold this very key, so from then on the journals are asked.
            // Otherwise two documents of different years with one key would become one group.
            int nDok2 = oDok2;
            if (UctPocNex > 0 || RozPocNex > 0 || MovedAny) {
                int Taken = 1;
                while (nDok2 <= cMaxDok2) {
                    Taken = Walk.Count(Den, Dok, nDok2, Msg);
                    if (Taken <= 0) break;
                    ++nDok2;
                }
                if (Taken < 0) break;
            }
            // The old year as read: the empty text for an empty year, which is how the engine
            // stores it, so the repair matches exactly the rows counted above.
            if (!Walk.Fix(Rok, Den, Dok, oDok2, nDok2, UctPoc + RozPoc, Msg)) break;
            Repaired += UctPoc + RozPoc;
            MovedAny = true;
        }
        Query.Close();
    } catch (const EADSDatabaseError& e) {
        Msg = fDatabaseErrorMsg(cCheckTexts, e);
    } catch (const std::exception& e) {
        Msg = fInternalErrorMsg(cCheckTexts, e);
    }
    return Msg.empty();
}
