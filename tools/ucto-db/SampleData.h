#pragma once
// Slovak reference data of the sample installation: municipalities, firms, people, the chart
// of accounts and the budget classification of a municipality. Plain lists; no logic.
#include <string>
#include <vector>

namespace sample {

struct Municipality {
    std::string ico;     // 8 digits
    std::string name;    // "Obec Čakany"
    std::string street;  // address of the municipal office
    std::string zip;
    std::string post;  // post office
    std::string district;
};
// The organisations of a sample, in order. Entry 1 has an id outside the municipality table
// of the data-centre service; the others are ids of that table.
const std::vector<Municipality>& municipalities();

struct FirmName {
    std::string name;
    std::string city;
    std::string street;
    std::string zip;
};
const std::vector<FirmName>& firmNames();         // domestic firms
const std::vector<FirmName>& foreignFirmNames();  // Czech, Hungarian, Austrian partners

const std::vector<std::string>& firstNames();
const std::vector<std::string>& surnames();

struct Bank {
    std::string code;
    std::string name;
    std::string bic;
    std::string city;
};
const std::vector<Bank>& banks();

struct Account {
    std::string account;  // synthetic or analytic account, e.g. "221001"
    std::string name;
    std::string type;  // A assets, P liabilities, N costs, V revenues
};
const std::vector<Account>& chartOfAccounts();

struct Code {
    std::string code;
    std::string name;
};
const std::vector<Code>& budgetKinds();       // roz_dru
const std::vector<Code>& economicItems();     // roz_eko (revenues 1xx-3xx, expenditures 6xx-7xx)
const std::vector<Code>& functionalItems();   // roz_fun
const std::vector<Code>& divisions();         // roz_odd
const std::vector<Code>& fundingSources();    // roz_zdr
const std::vector<Code>& statementRows();     // roz_ria
const std::vector<Code>& costCentres();       // cis_str
const std::vector<Code>& chapters();          // roz_kap
const std::vector<Code>& programmes();        // roz_pro
const std::vector<Code>& postingPatterns();   // cis_zau (Md/Dal in the name after "|")
const std::vector<std::string>& lineTexts();  // descriptions of invoice and journal lines

}  // namespace sample
