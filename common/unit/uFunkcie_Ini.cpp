// Migration of the organisation settings (ucico.ini) and the year settings (ucicorok.ini) into
// the new data version. The new file gets its keys from a fixed list, in order: most keys are
// carried over, some get the new version's fixed values, and a few follow a rule of their own.
// Keys of the old file that are not listed are dropped.
#include <exception>
#include <string>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

namespace {

enum class TIniRule {
    Copy,           // the old value, or "" when the old file lacks the key
    Fixed,          // Value, whatever the old file holds
    CopyOrDefault,  // the old value, or Value when the old file lacks the key
    CopyIfPresent,  // the old value, only when the old file has the key
    Binary,         // hexadecimal bytes: upper case, only when at least one byte is held
    DcoPok          // kept between "31" and "49" (ordinal), otherwise "31"
};

struct TIniKey {
    const char* Section;
    const char* NewKey;
    const char* OldKey;
    TIniRule Rule;
    const char* Value;
};

constexpr TIniKey cUcIcoKeys[] = {
    {"OPTIONS", "Dic", "Dic", TIniRule::Copy, ""},
    {"OPTIONS", "Icd", "Icd", TIniRule::Copy, ""},
    {"OPTIONS", "Obc", "Obd", TIniRule::Copy, ""},  // the municipality moves to a new key name
    {"OPTIONS", "Uli", "Uli", TIniRule::Copy, ""},
    {"OPTIONS", "Cis", "Cis", TIniRule::Copy, ""},
    {"OPTIONS", "Psc", "Psc", TIniRule::Copy, ""},
    {"OPTIONS", "Pst", "Pst", TIniRule::Copy, ""},
    {"OPTIONS", "Typ", "Typ", TIniRule::Copy, ""},
    {"OPTIONS", "Pfk", "Pfk", TIniRule::Copy, ""},
    {"OPTIONS", "Pfn", "Pfn", TIniRule::Copy, ""},
    {"OPTIONS", "Sid", "Sid", TIniRule::Copy, ""},
    {"OPTIONS", "Nac", "Nac", TIniRule::Copy, ""},
    {"OPTIONS", "Tel", "Tel", TIniRule::Copy, ""},
    {"OPTIONS", "Fax", "Fax", TIniRule::Copy, ""},
    {"OPTIONS", "Ema", "Ema", TIniRule::Copy, ""},
    {"OPTIONS", "Orz", "Orz", TIniRule::Copy, ""},
    {"OPTIONS", "DanOk", "DanOk", TIniRule::Copy, ""},
    {"OPTIONS", "DanSu", "DanSu", TIniRule::Copy, ""},
    {"OPTIONS", "DanAu", "DanAu", TIniRule::Copy, ""},
    {"OPTIONS", "PrgRox", "PrgRox", TIniRule::Copy, ""},
    {"OPTIONS", "fSpl", "fSpl", TIniRule::Copy, ""},
    {"OPTIONS", "fOs1", "fOs1", TIniRule::Copy, ""},
    {"OPTIONS", "fTe1", "fTe1", TIniRule::Copy, ""},
    {"OPTIONS", "fOs2", "fOs2", TIniRule::Copy, ""},
    {"OPTIONS", "fTe2", "fTe2", TIniRule::Copy, ""},
    {"OPTIONS", "fOs3", "fOs3", TIniRule::Copy, ""},
    {"OPTIONS", "fTe3", "fTe3", TIniRule::Copy, ""},
    {"OPTIONS", "PokFin", "", TIniRule::Fixed, "1"},
    {"OPTIONS", "FapLik", "", TIniRule::Fixed, "1"},
    {"OPTIONS", "FavLik", "", TIniRule::Fixed, "0"},
    {"OPTIONS", "DopLik", "", TIniRule::Fixed, "1"},
    {"OPTIONS", "DovLik", "", TIniRule::Fixed, "0"},
    {"OPTIONS", "FapFin", "", TIniRule::Fixed, "1"},
    {"OPTIONS", "FavFin", "FinKox", TIniRule::CopyOrDefault, "1"},
    {"OPTIONS", "DopFin", "", TIniRule::Fixed, "1"},
    {"OPTIONS", "DovFin", "FinKox", TIniRule::CopyOrDefault, "1"},
    {"OPTIONS", "FapOk", "", TIniRule::Fixed, "321"},
    {"OPTIONS", "FapSu", "FapSu", TIniRule::Copy, ""},
    {"OPTIONS", "FapAu", "FapAu", TIniRule::Copy, ""},
    {"OPTIONS", "FavOk", "", TIniRule::Fixed, "311,315555,318555"},
    {"OPTIONS", "FavSu", "FavSu", TIniRule::Copy, ""},
    {"OPTIONS", "FavAu", "FavAu", TIniRule::Copy, ""},
    {"OPTIONS", "DopOk", "", TIniRule::Fixed, "321,315555"},
    {"OPTIONS", "DopSu", "DopSu", TIniRule::Copy, ""},
    {"OPTIONS", "DopAu", "DopAu", TIniRule::Copy, ""},
    {"OPTIONS", "DovOk", "", TIniRule::Fixed, "311,315555,318555,325555"},
    {"OPTIONS", "DovSu", "DovSu", TIniRule::Copy, ""},
    {"OPTIONS", "DovAu", "DovAu", TIniRule::Copy, ""},
    {"OPTIONS", "DcoDat", "DcoDat", TIniRule::Copy, ""},
    {"OPTIONS", "ObdLim", "ObdLim", TIniRule::Copy, ""},
    // The organisation's name: the organisation lists of both programs show it, so it must
    // survive the migration. Written only when there is one, to add nothing to files without it.
    {"OPTIONS", "Naz", "Naz", TIniRule::CopyIfPresent, ""},
    {"UPOMIENKY", "UpoVec", "UpoVec", TIniRule::Copy, ""},
    {"UPOMIENKY", "UpoVym", "UpoVym", TIniRule::Copy, ""},
    {"UPOMIENKY", "UpoVyt", "UpoVyt", TIniRule::Copy, ""},
    {"UPOMIENKY", "UpoTh", "UpoTh", TIniRule::Binary, ""},
    {"UPOMIENKY", "UpoTd", "UpoTd", TIniRule::Binary, ""},
    {"INVENTAR", "InvVec", "InvVec", TIniRule::Copy, ""},
    {"INVENTAR", "InvVym", "InvVym", TIniRule::Copy, ""},
    {"INVENTAR", "InvVyt", "InvVyt", TIniRule::Copy, ""},
    {"INVENTAR", "InvTh", "InvTh", TIniRule::Binary, ""},
    {"INVENTAR", "InvTd", "InvTd", TIniRule::Binary, ""},
};

constexpr TIniKey cUcIcoRokKeys[] = {
    {"OPTIONS", "PrgRoz", "PrgRoz", TIniRule::Copy, ""},
    {"OPTIONS", "DcoPok", "DcoPok", TIniRule::DcoPok, ""},
};

// A binary value holds whole bytes of two hexadecimal digits each; a text of fewer than two
// characters holds none and is not written. A text that is not hexadecimal is carried over
// as it is, so that nothing the old file held is lost or altered.
template <class TOld, class TNew>
void pMigrateBinary(const TOld& IniOld, TNew& IniNew, const TIniKey& Key) {
    if (!IniOld.hasKey(Key.Section, Key.OldKey)) return;
    const std::string Text = IniOld.readString(Key.Section, Key.OldKey, "");
    if (plat::utf8Length(Text) < 2) return;
    const auto Bytes = IniOld.readBinary(Key.Section, Key.OldKey);
    if (!Bytes) IniNew.writeString(Key.Section, Key.NewKey, Text);
    else if (!Bytes->empty()) IniNew.writeBinary(Key.Section, Key.NewKey, *Bytes);
}

// Ordinal comparison of texts: std::string compares byte by byte as unsigned values, which for
// UTF-8 is the order of the characters' codes, a text being smaller than any longer one it starts.
std::string fCheckDcoPok(const std::string& Old) {
    if (Old < "31") return "31";
    if (Old > "49") return "31";
    return Old;
}

// The old and the new file are files on disk in a run, documents in memory in a preview.
template <class TOld, class TNew>
void pMigrateKey(const TOld& IniOld, TNew& IniNew, const TIniKey& Key) {
    switch (Key.Rule) {
    case TIniRule::Copy:
        IniNew.writeString(Key.Section, Key.NewKey, IniOld.readString(Key.Section, Key.OldKey, ""));
        break;
    case TIniRule::Fixed: IniNew.writeString(Key.Section, Key.NewKey, Key.Value); break;
    case TIniRule::CopyOrDefault:
        IniNew.writeString(Key.Section, Key.NewKey, IniOld.readString(Key.Section, Key.OldKey, Key.Value));
        break;
    case TIniRule::CopyIfPresent:
        if (IniOld.hasKey(Key.Section, Key.OldKey))
            IniNew.writeString(Key.Section, Key.NewKey, IniOld.readString(Key.Section, Key.OldKey, ""));
        break;
    case TIniRule::Binary: pMigrateBinary(IniOld, IniNew, Key); break;
    case TIniRule::DcoPok:
        IniNew.writeString(Key.Section, Key.NewKey, fCheckDcoPok(IniOld.readString(Key.Section, Key.OldKey, "")));
        break;
    }
}

template <std::size_t N>
bool fMigrateIni(const TIniKey (&Keys)[N], const std::string& OldPath, const std::string& NewPath, std::string& Msg) {
    Msg.clear();
    if (plat::winFileName(OldPath).empty()) {
        Msg = "Názov zdrojového súboru nie je zadaný !";
        return false;
    }
    if (plat::winFileName(NewPath).empty()) {
        Msg = "Názov cieľového súboru nie je zadaný !";
        return false;
    }
    // Without an old file there is nothing to carry over, and no new file is made.
    if (!plat::fileExists(OldPath)) return true;
    try {
        // Both files are read once and the new one is written once, with every key changed as
        // the profile functions would change it one key at a time: the same text, without a
        // read of both files and a rewrite of the new one per key.
        const plat::IniDocument IniOld = plat::IniFile(OldPath).load();
        plat::IniFile NewFile(NewPath);
        plat::IniDocument IniNew = NewFile.loadForChange();
        for (const TIniKey& Key : Keys) pMigrateKey(IniOld, IniNew, Key);
        NewFile.save(IniNew);
        return true;
    } catch (const std::exception&) {
        // Written one key at a time instead: the keys written before a failure stay in the new
        // file, and the message is the failed key's.
    }
    try {
        const plat::IniFile IniOld(OldPath);
        plat::IniFile IniNew(NewPath);
        for (const TIniKey& Key : Keys) pMigrateKey(IniOld, IniNew, Key);
    } catch (const std::exception& e) {
        // Keys written before the failure stay in the new file.
        Msg = e.what();
        return false;
    }
    return true;
}

}  // namespace

std::vector<TIniKeyPlan> fIniKeyPlan(bool YearFile) {
    std::vector<TIniKeyPlan> Plan;
    const auto add = [&](const auto& Keys) {
        for (const TIniKey& Key : Keys)
            Plan.push_back({Key.Section, Key.OldKey, Key.NewKey, Key.Rule == TIniRule::Fixed});
    };
    if (YearFile) add(cUcIcoRokKeys);
    else add(cUcIcoKeys);
    return Plan;
}

plat::IniDocument fMigratedIni(bool YearFile, const plat::IniDocument& Old) {
    plat::IniDocument New;
    const auto migrate = [&](const auto& Keys) {
        for (const TIniKey& Key : Keys) pMigrateKey(Old, New, Key);
    };
    if (YearFile) migrate(cUcIcoRokKeys);
    else migrate(cUcIcoKeys);
    return New;
}

bool fUcIcoIni(const std::string& OldPath, const std::string& NewPath, std::string& Msg) {
    return fMigrateIni(cUcIcoKeys, OldPath, NewPath, Msg);
}

bool fUcIcoRokIni(const std::string& OldPath, const std::string& NewPath, std::string& Msg) {
    return fMigrateIni(cUcIcoRokKeys, OldPath, NewPath, Msg);
}
