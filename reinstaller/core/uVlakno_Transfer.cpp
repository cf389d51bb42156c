// The worker's four steps that put one table or file into a new database. Each writes one
// protocol line (pending, then completed), shows a label before and after, advances the
// progress by one and counts at most one error. Names are padded to 8 characters for the
// protocol and used trimmed for labels and files; counts are right-aligned in 6.
//
// An exception is not caught here: it leaves the step without its final label and progress,
// and the guard of the database level reports it.
//
// Calls to the window that follow each other with nothing of the worker's in between go over in
// one hand-over (the label and the pending line; the completed line, the error count, the last
// label and the progress): the window shows the same, and the worker waits twice a step, not
// five times. The error count changes on the GUI thread then, while the worker waits for it.
#include <string>

#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/HandOver.h"
#include "reinstaller/uData.h"
#include "reinstaller/uVlakno.h"
#include "uFunkcie.h"

namespace reinstaller {

namespace {

constexpr const char* kOk = "   Ok";

std::string padded(const std::string& name) { return fPadRight(name, 8); }
std::string trimmed(const std::string& paddedName) { return plat::trimSpaces(paddedName); }
std::string count6(int count) { return fPadLeft(std::to_string(count), 6); }
std::string status(bool ok, const std::string& message) { return ok ? kOk : "Chyba " + message; }
bool hasLetter(const std::string& ext, char letter) { return ext.find(letter) != std::string::npos; }

}  // namespace

void TVlakno::pReinDataExtra(TAdsConnection& ConOld, TAdsConnection& ConNew, const std::string& DirDef,
                             const std::string& SubO, const std::string& SubN, const std::string& Ext,
                             const std::string& Txt, int& Neuspesne, int& DesRec) {
    const std::string NO = padded(SubO), NN = padded(SubN);
    DesRec = 0;
    plat::runOnGuiThread([&] {
        Label(Txt + " / Súbor " + trimmed(NN) + ".adt ...");
        pProtokol(vListBox, "  " + NN + ".adt ...", "", "", true);
    });

    int SrcRec = 0;
    std::string Msg;
    const bool ok = fReinTable(DirDef, ConNew.DatabaseDirectory(), ConOld, fData->TabOld, trimmed(NO), ConNew,
                               fData->TabNew, trimmed(NN), Ext, SrcRec, DesRec, Msg, fData->Lookup);

    plat::runOnGuiThread([&] {
        pProtokol(vListBox, "  " + NO + ".adt ..." + count6(SrcRec) + " zaz =>",
                  " " + NN + ".adt ..." + count6(DesRec) + " zaz", status(ok, Msg), false);
        if (!ok) ++Neuspesne;
        Label(Txt + " / Súbor " + trimmed(NN) + ".adt ... dokončené");
        Advance(1);
    });
}

void TVlakno::pCopyDefaAdt(TAdsConnection& ConNew, const std::string& DirOd, const std::string& DirDo,
                           const std::string& SubOd, const std::string& SubDo, const std::string& Ext,
                           const std::string& Txt, int& Neuspesne) {
    const std::string NOd = padded(SubOd);
    const std::string NDo = padded(trimmed(SubDo).empty() ? SubOd : SubDo);
    const std::string nOd = trimmed(NOd), nDo = trimmed(NDo);
    plat::runOnGuiThread([&] {
        Label(Txt + " / Súbor " + nOd + ".adt ...");
        pProtokol(vListBox, "  " + NOd + ".adt ...     x zaz =>", "", "", true);
    });

    std::string Msg;
    bool ok = fCopyDefaFile(DirOd, DirDo, nOd, nDo, "adt", Msg);
    if (ok && hasLetter(Ext, 'i')) ok = fCopyDefaFile(DirOd, DirDo, nOd, nDo, "adi", Msg);
    if (ok && hasLetter(Ext, 'm')) ok = fCopyDefaFile(DirOd, DirDo, nOd, nDo, "adm", Msg);
    if (ok) {
        const std::string dir = ConNew.DatabaseDirectory() + "\\";
        if (plat::fileExists(dir + nDo + ".adt")) {
            TAdsTable& tab = fData->TabNew;
            tab.Close();
            tab.AdsConnection = &ConNew;
            tab.TableName = nDo;
            ok = fCheckTable(true, tab, DirOd, nDo, Ext, Msg);
            tab.Close();
        } else {
            Msg = "Výstupný súbor " + dir + nDo + ".adt neexistuje!";
            ok = false;
        }
    }

    plat::runOnGuiThread([&] {
        pProtokol(vListBox, "  " + NOd + ".adt ...   DEFAULT =>", " " + NDo + ".adt ...          ", status(ok, Msg),
                  false);
        if (!ok) ++Neuspesne;
        Label(Txt + " / Súbor " + nOd + ".adt ... dokončené");
        Advance(1);
    });
}

void TVlakno::pReinDataCopy(const std::string& DirOd, const std::string& DirDo, const std::string& SubO,
                            const std::string& SubN, const std::string& Ext, const std::string& Txt, int& Neuspesne,
                            int& DesRec) {
    const std::string NO = padded(SubO), NN = padded(SubN);
    const std::string ext = plat::asciiLower(Ext);
    DesRec = 0;
    plat::runOnGuiThread([&] {
        Label(Txt + " / Súbor " + trimmed(NN) + "." + ext + " ...");
        pProtokol(vListBox, "  " + NN + "." + ext + " ...", "", "", true);
    });

    const std::string source = DirOd + "\\" + trimmed(NO) + "." + ext;
    const std::string target = DirDo + "\\" + trimmed(NN) + "." + ext;
    // A missing old file is no error: the new database simply has none.
    int sourceCount = 0;
    bool ok = true;
    std::string Msg;
    if (plat::fileExists(source)) {
        sourceCount = 1;
        ok = plat::copyFile(source, target, true);
        if (ok) DesRec = 1;
        else Msg = "Kopírovanie " + source + " => " + target + " neúspešné !";
    }

    plat::runOnGuiThread([&] {
        pProtokol(vListBox, "  " + NO + "." + ext + " ..." + count6(sourceCount) + " zaz =>",
                  " " + NN + "." + ext + " ..." + count6(DesRec) + " zaz", status(ok, Msg), false);
        if (!ok) ++Neuspesne;
        Label(Txt + " / Súbor " + trimmed(NN) + "." + ext + " ... dokončené");
        Advance(1);
    });
}

void TVlakno::pCopyDefaTxt(const std::string& DirOd, const std::string& DirDo, const std::string& SubOd,
                           const std::string& SubDo, const std::string& Ext, const std::string& Txt, int& Neuspesne) {
    const std::string NOd = padded(SubOd);
    const std::string NDo = padded(trimmed(SubDo).empty() ? SubOd : SubDo);
    const std::string nOd = trimmed(NOd), nDo = trimmed(NDo);
    plat::runOnGuiThread([&] {
        Label(Txt + " / Súbor " + nOd + "." + Ext + " ...");
        pProtokol(vListBox, "  " + NOd + "." + Ext + " ...     1 zaz =>", "", "", true);
    });

    std::string Msg;
    bool ok = fCopyDefaFile(DirOd, DirDo, nOd, nDo, Ext, Msg);
    if (ok) {
        const std::string target = DirDo + "\\" + nDo + "." + Ext;
        if (!plat::fileExists(target)) {
            Msg = "Výstupný súbor " + target + " neexistuje!";
            ok = false;
        }
    }

    plat::runOnGuiThread([&] {
        pProtokol(vListBox, "  " + NOd + "." + Ext + " ...   DEFAULT =>", " " + NDo + "." + Ext + " ...          ",
                  status(ok, Msg), false);
        if (!ok) ++Neuspesne;
        Label(Txt + " / Súbor " + nOd + "." + Ext + " ... dokončené");
        Advance(1);
    });
}

}  // namespace reinstaller
