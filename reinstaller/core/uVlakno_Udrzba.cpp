// Worker step of the year maintenance: repairs the journals of a new year database and reports
// the entries found with a wrong or empty year and the entries moved, in one protocol line.
#include <exception>
#include <string>

#include "platform/HandOver.h"
#include "reinstaller/uVlakno.h"
#include "uFunkcie.h"

namespace reinstaller {

void TVlakno::pUdrzbaRok(TAdsConnection& ConRokNew, const std::string& aRok, const std::string& Txt, int& Neuspesne) {
    int Found = 0;
    int Repaired = 0;
    const auto Name = [&] { return "  Údržba " + aRok + "  ..." + fPadLeft(std::to_string(Found), 6) + " zaz =>"; };
    const auto Middle = [&] { return "     opravené ..." + fPadLeft(std::to_string(Repaired), 6) + " zaz"; };
    try {
        // Window calls with nothing of the worker's in between go over in one hand-over.
        plat::runOnGuiThread([&] {
            Label(Txt + " / Údržba súborov ...");
            pProtokol(vListBox, "  Údržba " + aRok + "  ...     x zaz =>", "", "", true);
        });

        std::string Msg;
        const bool Ok = fCheckDenRok(ConRokNew, aRok, Found, Msg, Repaired);
        std::string Status = "   Ok";
        if (!Ok) Status = "Chyba " + Msg;
        else if (Found != Repaired) Status = "Chyba Všetky záznamy neboli opravené!";
        // Counted after the line is written, so that a failure of the protocol itself, caught
        // below, still counts this step only once.
        pProtokol(vListBox, Name(), Middle(), Status, false);
        if (Status != "   Ok") ++Neuspesne;
    } catch (const std::exception& e) {
        ++Neuspesne;
        pProtokol(vListBox, Name(), Middle(), "Chyba  neznáma! " + std::string(e.what()), false);
    }
    plat::runOnGuiThread([&] {
        Label(Txt + " / Údržba súborov ... dokončené");
        Advance(1);
    });
}

}  // namespace reinstaller
