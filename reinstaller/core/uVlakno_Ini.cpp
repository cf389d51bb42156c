// Worker steps that migrate the settings file of an organisation (ucico.ini) and of a year
// (ucicorok.ini): one protocol line each, written before the work and completed after it.
#include <string>

#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/HandOver.h"
#include "platform/WinPath.h"
#include "reinstaller/uVlakno.h"
#include "uFunkcie.h"

namespace reinstaller {

namespace {

using TIniMigration = bool (*)(const std::string&, const std::string&, std::string&);

// The file name of a path without its extension, in the protocol's 8-character column.
std::string fIniBaseName(const std::string& Path) {
    std::string Name = plat::winFileName(Path);
    const auto Dot = Name.rfind('.');
    if (Dot != std::string::npos) Name.erase(Dot);
    return fPadRight(Name, 8);
}

// The frame both settings steps share; the migration function does the work.
void pReinDataIni(TVlakno& Vlakno, TIniMigration Migrate, const std::string& DatSubOld, const std::string& DatSubNew,
                  const std::string& Txt, int& Neuspesne) {
    const std::string OldName = fIniBaseName(DatSubOld);
    const std::string NewName = fIniBaseName(DatSubNew);

    // Window calls with nothing of the worker's in between go over in one hand-over.
    plat::runOnGuiThread([&] {
        Vlakno.Label(Txt + " / Súbor " + plat::trimControls(NewName) + " ...");
        pProtokol(Vlakno.vListBox, "  " + NewName + " ...", "", "", true);
    });

    std::string Msg;
    const bool Ok = Migrate(DatSubOld, DatSubNew, Msg);

    const std::string Name = "  " + OldName + ".ini ..." + fPadLeft("1", 6) + " zaz =>";
    const std::string Middle = " " + NewName + ".ini ..." + fPadLeft(Ok ? "1" : "0", 6) + " zaz";
    plat::runOnGuiThread([&] {
        pProtokol(Vlakno.vListBox, Name, Middle, Ok ? "   Ok" : "Chyba " + Msg, false);
        if (!Ok) ++Neuspesne;
        Vlakno.Label(Txt + " / Súbor " + plat::trimControls(NewName) + ".ini ... dokončené");
        Vlakno.Advance(1);
    });
}

}  // namespace

void TVlakno::pReinData_UcIcoIni(const std::string& DatSubOld, const std::string& DatSubNew, const std::string& Txt,
                                 int& Neuspesne) {
    pReinDataIni(*this, fUcIcoIni, DatSubOld, DatSubNew, Txt, Neuspesne);
}

void TVlakno::pReinData_UcIcoRokIni(const std::string& DatSubOld, const std::string& DatSubNew, const std::string& Txt,
                                    int& Neuspesne) {
    pReinDataIni(*this, fUcIcoRokIni, DatSubOld, DatSubNew, Txt, Neuspesne);
}

}  // namespace reinstaller
