#pragma once
// Inside the sample generator: what one organisation looks like, shared by the parts that
// write the common database, the organisations and their years.
#include <string>
#include <utility>
#include <vector>

#include "Catalogue.h"
#include "Sample.h"
#include "SampleData.h"
#include "SampleRandom.h"

namespace sample {

struct Firm {
    std::string ico, icd, dic, name, street, city, zip, country;
    std::string bank, account, iban;  // iban empty: the firm has no bank account on record
};

struct Organisation {
    int index = 0;  // 0-based position in the sample
    Municipality municipality;
    std::vector<Firm> firms;
    std::string unknownPartnerIco;  // an Ico on invoices that the register of firms lacks
    bool emptyKoe = false;          // cis_koe without records (1.4: organisation database)
};

struct SampleContext {
    const SampleOptions& options;
    const catalogue::DataVersion& version;
    bool v15 = false;
    std::string versionDirWin;
    int years() const { return options.lastYear - options.firstYear + 1; }
};

// Which special situations a year database holds.
struct YearPlan {
    int year = 0;
    int yearIndex = 0;
    bool emptyKniZoz = false;
    bool emptyFakEvi = false;
    bool emptyPokEvi = false;
    bool emptyRozOsn = false;
};
YearPlan planYear(const SampleContext& ctx, const Organisation& org, int yearIndex);

Organisation makeOrganisation(const SampleContext& ctx, int index);

void buildCommonDatabase(const SampleContext& ctx);
void buildOrganisationDatabase(const SampleContext& ctx, const Organisation& org);
// Returns the journal rows written (den_uct + den_roz).
long long buildYearDatabase(const SampleContext& ctx, const Organisation& org, const YearPlan& plan);

// A Slovak IBAN with valid check digits for a bank code and an account number.
std::string slovakIban(const std::string& bank, const std::string& prefix, const std::string& account);

// INI text built key by key, written in Windows-1250 with CR LF.
class IniText {
public:
    void set(const std::string& section, const std::string& key, const std::string& value);
    std::string text() const;
    void write(const std::string& pathWin) const;

private:
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections_;
};

// Year of a settings value etc.: "2016".
inline std::string yearText(int year) { return std::to_string(year); }

}  // namespace sample
