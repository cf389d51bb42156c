// What the engine says reaches a person in Slovak, with Windows paths, in the protocol line.
#include "PersonText.h"
#include "ProtocolList.h"
#include "engine/AdsEngine.h"
#include "kit/TestDir.h"
#include "uFunkcie.h"

#include <gtest/gtest.h>

namespace {

// Two rewrites are checked on one message: known engine phrases become Slovak, and a host path
// becomes the Windows path of the same file. A message may need both, or neither.
TEST(PersonText, EnginePhrasesInSlovakPathsInWindowsFormTheRestAsItIs) {
    testkit::TestDir dir;
    // The test creates no such file; only the text of its host path goes into the messages.
    const std::string host = dir.host("UCTO/UCTO-D15/COMMON/uccom.add").string();
    struct Case {
        std::string engine, person;
    };
    // The first case nests one engine phrase in another, and both are translated. The one with
    // "cannot open '" keeps its English words but still gets its path rewritten, up to the closing
    // quote. "DataTable MyFile does not existence" holds "Table " and "does not exist" only as
    // parts of longer words, so a plain substring replacement would spoil it.
    const Case cases[] = {
        {"Dictionary C:\\UCTO\\COMMON\\uccom.add cannot be opened: unable to open database: " + host,
         "Dátový slovník C:\\UCTO\\COMMON\\uccom.add nie je možné otvoriť: databázu nie je možné otvoriť: "
         "C:\\UCTO\\UCTO-D15\\COMMON\\uccom.add"},
        {"Chyba č.7008 pri otváraní tabuľky C:\\UCTO\\fak_poh !! Table C:\\UCTO\\fak_poh.adt does not exist",
         "Chyba č.7008 pri otváraní tabuľky C:\\UCTO\\fak_poh !! Tabuľka C:\\UCTO\\fak_poh.adt neexistuje"},
        {"Chyba č.5005 Table C:\\X\\cis_fir.adt is opened exclusively by another user or program",
         "Chyba č.5005 Tabuľka C:\\X\\cis_fir.adt má výhradne otvorený iný používateľ alebo program"},
        {"Statement failed: database is locked", "Príkaz SQL zlyhal: databáza je zamknutá"},
        {"cannot open '" + host + "'.", "cannot open 'C:\\UCTO\\UCTO-D15\\COMMON\\uccom.add'."},
        // Our own texts pass unchanged: no path in them is a host path, no word is the engine's.
        {"Databáza 00305324 ROK-2016 / Súbor den_roz.adt ...", "Databáza 00305324 ROK-2016 / Súbor den_roz.adt ..."},
        {"Reindexovaný - oprava indexov", "Reindexovaný - oprava indexov"},
        {"DataTable MyFile does not existence", "DataTable MyFile does not existence"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fPersonText(c.engine), c.person) << c.engine;
}

// A real failure of the engine, written as the steps write it: "Chyba " + the message.
TEST(PersonText, ProtocolLineOfAnEngineFailureIsSlovak) {
    testkit::TestDir dir;
    // The content is not a database, so Connect has to fail with the engine's own wording.
    dir.writeFile("DATA/uccom.add", "this is no dictionary");
    TAdsConnection con;
    con.ConnectPath = dir.win("DATA\\uccom.add");
    std::string message;
    try {
        con.Connect();
    } catch (const EADSDatabaseError& e) {
        message = e.what();
    }
    // An empty message would mean that Connect did not throw, and the checks below would then
    // prove nothing.
    ASSERT_FALSE(message.empty());
    TMemoryProtocol protocol;
    pProtokol(&protocol, "Databáza COMMON", "", "Chyba " + message, true);
    const std::string line = protocol.Line(0);
    EXPECT_NE(line.find("Chyba Dátový slovník " + dir.win("DATA\\uccom.add")), std::string::npos) << line;
    EXPECT_EQ(line.find(dir.host().string()), std::string::npos) << line;
    for (const char* english : {"Dictionary", "damaged", "cannot", "not a"})
        EXPECT_EQ(line.find(english), std::string::npos) << line;
}

}  // namespace
