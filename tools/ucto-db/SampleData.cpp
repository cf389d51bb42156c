/*
 * Supplies the fixed values from which a sample is filled. Each function builds its list on the
 * first call and returns a reference to that one list, which stays valid until the program ends,
 * so callers need no copy. Rows are filled by position and their fields are all strings, so two
 * swapped values compile without a word. Some lists refer to others by code: posting patterns name
 * accounts of the chart, functional items begin with a division, and economic items lead to a
 * budget kind. A change to one of these lists has to be carried into its partner.
 */
#include "SampleData.h"

namespace sample {

// The position in the list matters, because the entries are the organisations in order; a row put
// in front moves the special entry 1 to another place. The id is text, since as a number 00305324
// would lose its leading zeros. The post office can differ from the municipality itself: Čakany is
// served by Štvrtok na Ostrove.
const std::vector<Municipality>& municipalities() {
    static const std::vector<Municipality> list = {
        {"00305324", "Obec Čakany", "Čakany 96", "930 40", "Štvrtok na Ostrove", "Dunajská Streda"},
        {"00326798", "Obec Malá Lodina", "Malá Lodina 48", "044 21", "Kysak", "Košice - okolie"},
        {"37869531", "Obec Štitáre", "Hlavná 102", "951 01", "Nitra", "Nitra"},
        {"00312363", "Obec Dechtice", "Dechtice 310", "919 53", "Dechtice", "Trnava"},
        {"00316067", "Obec Kotmanová", "Kotmanová 12", "985 31", "Rapovce", "Lučenec"},
        {"00306223", "Obec Tomášikovo", "Tomášikovo 205", "925 06", "Tomášikovo", "Galanta"},
        {"00308145", "Obec Veľký Lapáš", "Hlavná 1", "951 04", "Veľký Lapáš", "Nitra"},
        {"00309222", "Obec Rastislavice", "Rastislavice 117", "941 21", "Rastislavice", "Nové Zámky"},
        {"00310263", "Obec Brezolupy", "Brezolupy 59", "956 18", "Bošany", "Bánovce nad Bebravou"},
        {"00311201", "Obec Uhrovec", "Uhrovec 66", "956 41", "Uhrovec", "Bánovce nad Bebravou"},
        {"00313262", "Obec Badín", "Partizánska 1", "976 32", "Badín", "Banská Bystrica"},
        {"00315095", "Obec Bešeňová", "Bešeňová 1", "034 83", "Liptovská Teplá", "Ružomberok"},
    };
    return list;
}

// The order here is name, city, street, zip. In the municipalities above the street comes straight
// after the name, so a row can't be carried over from one list to the other without reordering it.
const std::vector<FirmName>& firmNames() {
    static const std::vector<FirmName> list = {
        {"Západoslovenská distribučná, a.s.", "Bratislava", "Čulenova 6", "816 47"},
        {"Slovenský plynárenský priemysel, a.s.", "Bratislava", "Mlynské nivy 44/a", "825 11"},
        {"Slovak Telekom, a.s.", "Bratislava", "Bajkalská 28", "817 62"},
        {"Stavebniny Kováč, s.r.o.", "Galanta", "Hlavná 12", "924 01"},
        {"Poľnohospodárske družstvo Čakany", "Čakany", "Čakany 1", "930 40"},
        {"Ján Horváth - ELEKTRO", "Nitra", "Štúrova 45", "949 01"},
        {"Marius Pedersen, a.s.", "Trenčín", "Opatovská 1735", "911 01"},
        {"Kancelárske potreby Šťastný, s.r.o.", "Trnava", "Hlavná 8", "917 01"},
        {"Peter Ďurica - Autodoprava", "Lučenec", "Železničná 3", "984 01"},
        {"Vodárenská spoločnosť Ružomberok, a.s.", "Ružomberok", "Ul. K. Jánoša 8", "034 01"},
        {"Mária Šimková - účtovné služby", "Bánovce nad Bebravou", "Jesenského 17", "957 01"},
        {"Cestné stavby Žilina, a.s.", "Žilina", "Kvačalova 2", "010 01"},
        {"Tlačiareň Pálka, s.r.o.", "Dunajská Streda", "Hlavná 55", "929 01"},
        {"Lesy obce Uhrovec, s.r.o.", "Uhrovec", "Uhrovec 66", "956 41"},
        {"Ovocinárstvo Bíla, s.r.o.", "Nové Zámky", "Komárňanská 28", "940 01"},
        {"Kominárstvo Žiak", "Banská Bystrica", "Národná 11", "974 01"},
    };
    return list;
}

// Postal codes differ in form by country: the Hungarian and Austrian ones have four digits, the
// Czech ones five with a space. Code that reads zip can't assume the Slovak "000 00" shape for
// these rows.
const std::vector<FirmName>& foreignFirmNames() {
    static const std::vector<FirmName> list = {
        {"ČEZ Prodej, a.s.", "Praha", "Duhová 1/425", "140 53"},
        {"Magyar Közút Nonprofit Zrt.", "Budapest", "Fényes Elek u. 7-13", "1024"},
        {"Porr Bau GmbH", "Wien", "Absberggasse 47", "1100"},
        {"Kovo Třinec, s.r.o.", "Třinec", "Průmyslová 1000", "739 61"},
    };
    return list;
}

// Men's and women's names alternate, men's at the even positions. The surnames alternate in the
// same way, so a first name and a surname agree in gender when both positions are even or both are
// odd. The number of entries is even (14), which keeps this true for an index that wraps around.
// Add names in pairs.
const std::vector<std::string>& firstNames() {
    static const std::vector<std::string> list = {"Ján",      "Mária",   "Peter",    "Anna",   "Jozef",
                                                  "Zuzana",   "Ľubomír", "Katarína", "Štefan", "Eva",
                                                  "Miroslav", "Jana",    "Dušan",    "Ľudmila"};
    return list;
}

// Masculine forms stand at even positions and feminine ones at odd positions, in step with the
// first names. With 12 entries here and 14 there, one counter wrapped around both lists gives 84
// different pairs before it repeats.
const std::vector<std::string>& surnames() {
    static const std::vector<std::string> list = {"Novák", "Kováčová",  "Horváth", "Tóthová",  "Varga",  "Balážová",
                                                  "Szabó", "Molnárová", "Šimko",   "Lukáčová", "Ďurica", "Žiaková"};
    return list;
}

// The code is the four-digit bank code that also opens the BBAN in a Slovak IBAN, so "0200" must
// keep its leading zero. Each BIC has eight characters, with the country SK in the fifth and sixth
// place. The rows aren't sorted by code.
const std::vector<Bank>& banks() {
    static const std::vector<Bank> list = {
        {"0200", "Všeobecná úverová banka, a.s.", "SUBASKBX", "Bratislava"},
        {"0900", "Slovenská sporiteľňa, a.s.", "GIBASKBX", "Bratislava"},
        {"1100", "Tatra banka, a.s.", "TATRSKBX", "Bratislava"},
        {"5600", "Prima banka Slovensko, a.s.", "KOMASK2X", "Žilina"},
        {"6500", "Poštová banka, a.s.", "POBNSKBA", "Bratislava"},
        {"7500", "Československá obchodná banka, a.s.", "CEKOSKBX", "Bratislava"},
        {"8180", "Štátna pokladnica", "SPSRSKBA", "Bratislava"},
        {"0720", "Národná banka Slovenska", "NBSBSKBX", "Bratislava"},
    };
    return list;
}

// Accounts have six digits, and buildCommonDatabase takes the first three as the synthetic
// account, so a shorter number would give a wrong group. The type follows the leading digit for
// costs (5, type N) and revenues (6, type V); for the other rows it has to be set by hand, as with
// 311001 (A) and 321001 (P). Accounts named in postingPatterns must stay in this list.
const std::vector<Account>& chartOfAccounts() {
    static const std::vector<Account> list = {
        {"013001", "Softvér", "A"},
        {"021001", "Stavby - budova obecného úradu", "A"},
        {"022001", "Samostatné hnuteľné veci", "A"},
        {"031001", "Pozemky", "A"},
        {"211001", "Pokladnica", "A"},
        {"221001", "Bankový účet - bežný", "A"},
        {"221002", "Bankový účet - dotačný", "A"},
        {"311001", "Odberatelia", "A"},
        {"315001", "Ostatné pohľadávky", "A"},
        {"318001", "Pohľadávky z nedaňových príjmov", "A"},
        {"321001", "Dodávatelia", "P"},
        {"325001", "Ostatné záväzky", "P"},
        {"331001", "Zamestnanci", "P"},
        {"336001", "Zúčtovanie s orgánmi sociálneho poistenia", "P"},
        {"343001", "Daň z pridanej hodnoty", "P"},
        {"428001", "Nevysporiadaný výsledok hospodárenia", "P"},
        {"501001", "Spotreba materiálu", "N"},
        {"502001", "Spotreba energie", "N"},
        {"511001", "Opravy a udržiavanie", "N"},
        {"518001", "Ostatné služby", "N"},
        {"521001", "Mzdové náklady", "N"},
        {"524001", "Zákonné sociálne poistenie", "N"},
        {"632001", "Daňové výnosy samosprávy", "V"},
        {"633001", "Výnosy z poplatkov", "V"},
        {"693001", "Výnosy z bežných transferov zo štátneho rozpočtu", "V"},
    };
    return list;
}

// buildCommonDatabase writes "P" or "V" into each economic item, so these two codes have to
// remain. No economic item of the sample leads to "F".
const std::vector<Code>& budgetKinds() {
    static const std::vector<Code> list = {{"P", "Príjmy"}, {"V", "Výdavky"}, {"F", "Finančné operácie"}};
    return list;
}

// The first digit carries meaning: the eight items from 1 to 3 are revenues and the twelve from 6
// to 7 expenditures, and buildCommonDatabase derives the kind from it. These numbers are a series
// of their own, apart from the chart of accounts: 632001 is energy here but a tax revenue account
// there.
const std::vector<Code>& economicItems() {
    static const std::vector<Code> list = {
        {"111003", "Výnos dane z príjmov poukázaný územnej samospráve"},
        {"121001", "Daň z nehnuteľností - z pozemkov"},
        {"121002", "Daň z nehnuteľností - zo stavieb"},
        {"133001", "Daň za psa"},
        {"133013", "Za komunálne odpady a drobné stavebné odpady"},
        {"212003", "Príjmy z prenajatých budov, priestorov a objektov"},
        {"223001", "Za predaj výrobkov, tovarov a služieb"},
        {"312001", "Zo štátneho rozpočtu"},
        {"611000", "Tarifný plat, osobný plat, základný plat"},
        {"621000", "Poistné do Všeobecnej zdravotnej poisťovne"},
        {"632001", "Energie"},
        {"632002", "Vodné, stočné"},
        {"632003", "Poštové služby a telekomunikačné služby"},
        {"633006", "Všeobecný materiál"},
        {"634001", "Palivo, mazivá, oleje, špeciálne kvapaliny"},
        {"635006", "Údržba budov, priestorov a objektov"},
        {"637004", "Všeobecné služby"},
        {"637005", "Špeciálne služby"},
        {"642006", "Transfer na členské príspevky"},
        {"717001", "Realizácia nových stavieb"},
    };
    return list;
}

// The first two digits are the division: 04510 belongs to 04 and 10202 to 10. Each of these
// prefixes has its row in divisions, so an item from a new division needs a row there too.
const std::vector<Code>& functionalItems() {
    static const std::vector<Code> list = {
        {"01116", "Výkonné a zákonodarné orgány - obce"},
        {"01700", "Transakcie verejného dlhu"},
        {"04510", "Cestná doprava"},
        {"05100", "Nakladanie s odpadmi"},
        {"06200", "Rozvoj obcí"},
        {"06400", "Verejné osvetlenie"},
        {"08100", "Rekreačné a športové služby"},
        {"08209", "Ostatné kultúrne služby"},
        {"09111", "Predprimárne vzdelávanie s bežnou starostlivosťou"},
        {"10202", "Zariadenia sociálnych služieb"},
    };
    return list;
}

// Holds just the divisions that the functional items use; 02, 03 and 07 are absent because no item
// begins with them.
const std::vector<Code>& divisions() {
    static const std::vector<Code> list = {
        {"01", "Všeobecné verejné služby"},
        {"04", "Ekonomická oblasť"},
        {"05", "Ochrana životného prostredia"},
        {"06", "Bývanie a občianska vybavenosť"},
        {"08", "Rekreácia, kultúra a náboženstvo"},
        {"09", "Vzdelávanie"},
        {"10", "Sociálne zabezpečenie"},
    };
    return list;
}

// The codes vary in length and one ends in a letter (72c), so they can't be read as numbers.
// Sorted as text, "111" comes before "41".
const std::vector<Code>& fundingSources() {
    static const std::vector<Code> list = {
        {"41", "Zdroje obce"},
        {"111", "Zo štátneho rozpočtu"},
        {"46", "Z rezervného fondu obce"},
        {"72c", "Sponzorské dary"},
        {"52", "Z úveru"},
    };
    return list;
}

// The codes run from 001 to 005 and are padded to three digits, so text order equals number order.
const std::vector<Code>& statementRows() {
    static const std::vector<Code> list = {
        {"001", "Bežné príjmy spolu"},       {"002", "Kapitálové príjmy spolu"},    {"003", "Bežné výdavky spolu"},
        {"004", "Kapitálové výdavky spolu"}, {"005", "Príjmové finančné operácie"},
    };
    return list;
}

// These codes look like those of divisions but are independent of them: 04 is the cemetery here
// and the economic area there.
const std::vector<Code>& costCentres() {
    static const std::vector<Code> list = {
        {"01", "Obecný úrad"},           {"02", "Materská škola"},      {"03", "Kultúrny dom"},
        {"04", "Cintorín a dom smútku"}, {"05", "Miestne komunikácie"},
    };
    return list;
}

// Chapters have two digits and programmes one, so "01" and "1" are different keys although both
// rows carry the same name. The numbers don't run in parallel either: waste management is chapter
// 03 but programme 6.
const std::vector<Code>& chapters() {
    static const std::vector<Code> list = {
        {"01", "Plánovanie, manažment a kontrola"},
        {"02", "Služby občanom"},
        {"03", "Odpadové hospodárstvo"},
        {"04", "Komunikácie"},
        {"05", "Vzdelávanie"},
        {"06", "Kultúra a šport"},
    };
    return list;
}

// The codes have no leading zero, which sorts correctly as text only up to "9"; a tenth programme
// would come right after "1".
const std::vector<Code>& programmes() {
    static const std::vector<Code> list = {
        {"1", "Plánovanie, manažment a kontrola"},
        {"2", "Propagácia a marketing"},
        {"3", "Interné služby obce"},
        {"4", "Služby občanom"},
        {"5", "Bezpečnosť, právo a poriadok"},
        {"6", "Odpadové hospodárstvo"},
        {"7", "Komunikácie"},
        {"8", "Vzdelávanie"},
    };
    return list;
}

// The name packs three values, "description|debit|credit", which buildCommonDatabase takes apart
// at the bars, so a description can't hold a bar itself. The accounts have to exist in
// chartOfAccounts. Invoice and payment patterns mirror each other: FAP credits the supplier
// account 321001, and UHRFAP debits it again against the bank account 221001.
const std::vector<Code>& postingPatterns() {
    static const std::vector<Code> list = {
        {"FAP", "Došlá faktúra|518001|321001"},
        {"FAV", "Odoslaná faktúra|311001|633001"},
        {"UHRFAP", "Úhrada došlej faktúry|321001|221001"},
        {"UHRFAV", "Úhrada odoslanej faktúry|221001|311001"},
        {"POKV", "Výdavok z pokladnice|501001|211001"},
        {"POKP", "Príjem do pokladnice|211001|633001"},
        {"DOT", "Dotácia zo štátneho rozpočtu|221002|693001"},
    };
    return list;
}

// Mixes expenditures (energy, repairs, fuel) with incomes (rent, fees, taxes), and no entry
// carries a code or an account. A text alone therefore doesn't tell how its line is posted.
const std::vector<std::string>& lineTexts() {
    static const std::vector<std::string> list = {
        "Elektrická energia - verejné osvetlenie",
        "Plyn - budova obecného úradu",
        "Vývoz odpadu",
        "Oprava miestnej komunikácie",
        "Kancelárske potreby",
        "Telefónne poplatky",
        "Nájomné - kultúrny dom",
        "Poplatok za komunálny odpad",
        "Daň z nehnuteľností",
        "Dotácia na prenesený výkon - matrika",
        "Údržba zelene",
        "Čistiace prostriedky pre materskú školu",
        "Pohonné hmoty - traktor",
        "Členský príspevok ZMOS",
        "Prenájom sály - svadba",
        "Revízia elektroinštalácie",
    };
    return list;
}

}  // namespace sample
