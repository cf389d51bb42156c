#pragma once
// The shared unit: functions compiled into both programs. Paths are Windows-form texts
// (see platform/WinPath.h); texts are UTF-8. Implementations are split by topic into the
// *.cpp files of this folder.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "ProtocolList.h"
#include "engine/AdsEngine.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

// ---- constants shared by both programs ----
inline constexpr const char* cDirInst = "MIRTEK";

// ---- paths, settings and file helpers (uFunkcie_Paths.cpp, uFunkcie_Files.cpp) ----
std::string fDrivePrefix();  // first two characters of the program's folder (its own, or UCTO_INSTALLATION)
std::string fDirInst();      // <drive>\QUARN\MIRTEK when it exists, else ""
std::string fDirDefa();      // <drive>\QUARN\MIRTEK\DEFA when it exists, else ""
std::string fDirDat();       // PathDat of [OPTIONS] in ucto.ini, one trailing "\" removed
// 0 both read, 1 a value missing, 2 no version block, 3 no file.
unsigned fVersionInfo(const std::string& FileName, std::string& Description, std::string& Version);
void pDeleteIndXP(const std::string& DirDat);
bool pWriteIndXP(const std::string& DirDat);

bool fFileInUse(const std::string& FileName);
// The question of the in-use wait while the file cannot be opened for exclusive reading and
// writing: "Databázu účtovníctva práve niekto používa! ..." while someone holds a lock on it;
// when it cannot be written at all, a text of its own that names the file and the cause (waiting
// for the other user would not help). "" when the file is free.
std::string fFileInUseText(const std::string& FileName);
// "Databázu účtovníctva práve niekto používa! ..." (the question while the data are held).
std::string fInUseQuestion();
// Enough: the caller only asks whether the total reaches it (1: "is anything there?"); the
// count stops there and the result is then at least Enough.
std::uint64_t fDirSize(const std::string& Path, bool Recursive, std::uint64_t Enough = UINT64_MAX);
std::string fStripExt(const std::string& FileName);
bool fDirExists(const std::string& Path);
std::string fIncludeBackslash(const std::string& Path);
// Why a path names nothing, for a message: "neexistuje", or, for a path the system cannot
// handle at all, "nie je platná cesta" / "je príliš dlhá cesta".
std::string fNotFoundText(const std::string& Path);
// A table whose file (<Dir>\<Table>.adt) is missing while its index or memo file is there is
// damaged, not empty: the message says so and names the missing file. "" when the table file is
// there, or when none of the three files is (a table the database does not have).
std::string fMissingTableFile(const std::string& Dir, const std::string& Table);
// An organisation directory's name: exactly 8 characters lying, in plain character-code order,
// between "00000000" and "99999999" (so 1234567A qualifies, A1234567 does not).
bool fIsIcoDirName(const std::string& Name);
// Names that cannot both exist on Windows (they differ only in letter case) are never merged:
// the database whose folder holds them is reported and left as it is.
// A year folder's name as a program may reach it: "ROK-" in any letter case and 4 characters.
bool fIsYearDirCandidate(const std::string& Name);
// A name a program reaches in a database folder: a year folder, a dictionary, table, index, memo,
// settings or text file.
bool fIsDatabaseEntryName(const std::string& Name);
// The groups of entries, among those Used accepts, whose names differ only in letter case.
std::vector<std::vector<std::string>> fCaseTwins(const std::vector<plat::DirEntry>& Entries,
                                                 const std::function<bool(const std::string&)>& Used);
// The same groups among the entries of the folder Dir (empty also when it cannot be listed).
std::vector<std::vector<std::string>> fCaseTwinsOfDir(const std::string& Dir,
                                                      const std::function<bool(const std::string&)>& Used);
// The protocol text naming such a group found in the folder Dir.
std::string fCaseTwinsText(const std::string& Dir, const std::vector<std::string>& Twins);
// The protocol texts of every such group among the database entries of the folder Dir (one
// listing), joined by a blank; "" when there is none.
std::string fCaseTwinsInDir(const std::string& Dir);

// ---- protocol text (uFunkcie_Protokol.cpp) ----
std::string fPadRight(const std::string& Text, int Width);
std::string fPadLeft(const std::string& Text, int Width);
std::string fIfStr(bool Condition, const std::string& TrueText, const std::string& FalseText);
int fIfInt(bool Condition, int TrueValue, int FalseValue);
std::string fReplicate(const std::string& Piece, int Count);
// The formatted line of each program's protocol (pure).
std::string fProtokolLine(const std::string& Name, const std::string& Middle, const std::string& Status);
std::string fProtokolTypLine(const std::string& Typ, const std::string& Name, const std::string& Middle,
                             const std::string& Status);
// Write or complete a line, show it and save the log; from a worker the call is carried to the
// GUI thread and waited for. Errors of the log file reach the caller.
void pProtokol(TProtocolList* List, const std::string& Name, const std::string& Middle, const std::string& Status,
               bool NewLine);
void pProtokolTyp(TProtocolList* List, const std::string& Typ, const std::string& Name, const std::string& Middle,
                  const std::string& Status, bool NewLine);
// The log file: every line followed by CR LF, Windows-1250, no byte-order mark.
void pSaveLog(const std::vector<std::string>& Lines, const std::string& FileName);  // throws std::runtime_error
bool fLoadLog(const std::string& FileName, std::vector<std::string>& Lines);
// Line colouring.
enum class TLineStyle { Normal, Bold, BoldRed };
TLineStyle fLineStyleRein(const std::string& Line);   // "Rok " makes bold
TLineStyle fLineStyleIndex(const std::string& Line);  // "ROK-" makes bold

// ---- database creation from templates (uFunkcie_Create.cpp) ----
bool fCreateDatabase(const std::string& DirDefa, const std::string& DictPath, std::string& Msg);
bool fCopyDefaFile(const std::string& DirOd, const std::string& DirDo, const std::string& SubOd,
                   const std::string& SubDo, const std::string& Ext, std::string& Msg);

// ---- table check and reindex (uFunkcie_Check.cpp) ----
// Whether copies from the templates are allowed in the reindexer; set by its main window before
// a run, read during it.
extern bool AcceptCopyDef;
// Reindexer variant.
bool fCheckTable(bool Complet, TAdsTable& Tab, const std::string& DirDefa, const std::string& TabNaz,
                 const std::string& AdiAdm, int& Rei, int& Opr, std::string& Stav, std::string& Chyba);
// Reinstaller variant.
bool fCheckTable(bool CopyDef, TAdsTable& Tab, const std::string& DirDefa, const std::string& TabNaz,
                 const std::string& AdiAdm, std::string& Chyba);
bool fReindexTable(TAdsTable& Tab, std::string& Chyba);
bool fEmptyTable(TAdsTable& Tab, std::string& Chyba);
// The same check and emptying for a table that is used right after them (the transfer): a table
// that passes stays open, so that it is neither closed nor opened again in between; a table that
// fails is left closed. The results and messages are those of fCheckTable and fEmptyTable.
bool fCheckTableKeepOpen(bool CopyDef, TAdsTable& Tab, const std::string& DirDefa, const std::string& TabNaz,
                         const std::string& AdiAdm, std::string& Chyba);
bool fEmptyTableKeepOpen(TAdsTable& Tab, std::string& Chyba);

// ---- municipal data-centre settings (uFunkcie_Dco.cpp) ----
std::string fDcoConnection(const std::string& DcoTen, const std::string& DcoHos, const std::string& DcoPor);
std::string fDcoAccount(const std::string& PE, const std::string& DcoUse, const std::string& DcoPas);
std::string fDcoUserName(const std::string& Ico);
std::string fDcoDefaultHost();  // UCTO_DCO_HOST, with our documented default
// The municipality table behind fDcoUserName, ascending by organisation id.
struct TDcoMunicipality {
    std::int64_t Id;
    const char* Name;
};
std::span<const TDcoMunicipality> fDcoMunicipalities();

// ---- record conversion (uFunkcie_Rein.cpp, uFunkcie_Rules.cpp) ----
// The connections the conversion lookups query: the old organisation and the old year database
// of the run (the reinstaller's data module holds them). A lookup through a null connection
// fails the table with a message.
struct TLookupConnections {
    TAdsConnection* ConIcoOld = nullptr;
    TAdsConnection* ConRokOld = nullptr;
};
bool fReinTable(const std::string& DirDef, const std::string& DirNew, TAdsConnection& ConOld, TAdsTable& TabOld,
                const std::string& SubO, TAdsConnection& ConNew, TAdsTable& TabNew, const std::string& SubN,
                const std::string& Ext, int& SrcRec, int& DesRec, std::string& Msg, const TLookupConnections& Lookup);
bool fRozOsnExists(TAdsConnection& ConRokOld, const std::string& Id);
std::string fFirIban(TAdsConnection& ConIcoOld, const std::string& Ico);
std::string fFakVyk1(TAdsConnection& Con, const std::string& Fak, const std::string& Dok, double Dph, int dSad);
// The converted Vyk1 of one old fak_poh line: the section code for a line of kind "FaP" with VAT,
// the empty text for every other line.
std::string fFakPohVyk1(TAdsConnection& ConOld, const std::string& Fak, const std::string& Dok, double Dph, int dSad);
std::string fVyk1Code(const std::string& Fak, int dSad, double Dph, bool Domestic, bool HasDic, bool LongIcd);

// ---- settings files migration (uFunkcie_Ini.cpp) ----
bool fUcIcoIni(const std::string& OldPath, const std::string& NewPath, std::string& Msg);
bool fUcIcoRokIni(const std::string& OldPath, const std::string& NewPath, std::string& Msg);
// The keys either migration writes, in order: section, old key ("" for a fixed value), new key.
struct TIniKeyPlan {
    std::string Section, OldKey, NewKey;
    bool Fixed = false;  // the new version's value, whatever the old file holds
};
std::vector<TIniKeyPlan> fIniKeyPlan(bool YearFile);
// The new file the migration would write from an old one, built in memory by the same rules.
plat::IniDocument fMigratedIni(bool YearFile, const plat::IniDocument& Old);

// ---- year maintenance (uFunkcie_Udrzba.cpp) ----
bool fCheckDenRok(TAdsConnection& Con, const std::string& aRok, int& Found, std::string& Msg, int& Repaired);
// The walk of fCheckDenRok with the search for a free Dok2 and the move of a group given as
// functions: the run asks and changes the journals of Con; a preview reads an old year's
// journals and only keeps the moves it would make.
struct TDenRokWalk {
    // fDenDokCount of the database's year with this key: -1 (and Msg) after an error.
    std::function<int(const std::string& Den, const std::string& Dok, int Dok2, std::string& Msg)> Count;
    // fFixDenRok of one group of Rows rows from oRok to the database's year.
    std::function<bool(const std::string& oRok, const std::string& Den, const std::string& Dok, int oDok2, int nDok2,
                       int Rows, std::string& Msg)>
        Fix;
};
bool fCheckDenRokWalk(TAdsConnection& Con, const std::string& aRok, int& Found, std::string& Msg, int& Repaired,
                      const TDenRokWalk& Walk);
int fDenDokCount(TAdsConnection& Con, const std::string& Rok, const std::string& Den, const std::string& Dok, int Dok2,
                 std::string& Msg);
bool fFixDenRok(TAdsConnection& Con, const std::string& nRok, const std::string& oRok, const std::string& Den,
                const std::string& Dok, int oDok2, int nDok2, std::string& Msg);
