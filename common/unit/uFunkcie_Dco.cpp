// Settings blocks of the municipal data-centre service and the user names of its accounts.
//
// A block is one INI section held inside a database field: the header "[OPTIONS]", then one
// "key=value" line per key in the order written, lines joined by CR LF and no line break after
// the last. The block is built in memory: an INI scratch file in the working directory would
// carry keys left by a crashed run into every converted record, and a scratch file that is a
// link would make us overwrite and delete another file.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/System.h"
#include "uFunkcie.h"

namespace {

// Organisation id of a municipality -> the name its data-centre user carries after "kox.".
// Ascending by id (looked up by binary search); no id and no name occurs twice.
constexpr TDcoMunicipality kMunicipalities[] = {
    {305324, "cakany"},
    {305626, "novy-zivot"},
    {305871, "cierna-voda"},
    {306223, "tomasikovo"},
    {306240, "trnovec-nad-vahom"},
    {306321, "vozokany-ga"},
    {306339, "zemianske-sady"},
    {306428, "dedina-mladeze"},
    {306444, "dulovce"},
    {306461, "chotin"},
    {306550, "marcelova"},
    {306568, "martovce"},
    {306592, "mudronovo"},
    {306673, "srobarova"},
    {306746, "vrbova-nad-vahom"},
    {306827, "brhlovce"},
    {307157, "krskany"},
    {307190, "ket"},
    {307602, "tura"},
    {307700, "zemberovce"},
    {307831, "celadice"},
    {307891, "dolne-obdokovce"},
    {308081, "jelsovce"},
    {308129, "kostolany-pod-tribecom"},
    {308145, "velky-lapas"},
    {308153, "lehota"},
    {308170, "lucnica-nad-zitavou"},
    {308285, "neverice"},
    {308315, "cechynce"},
    {308382, "pohranice"},
    {308404, "risnovce"},
    {308421, "skycov"},
    {308501, "tajna"},
    {308609, "velky-cetin"},
    {308668, "zbehy"},
    {308684, "zlatno-zm"},
    {308811, "branovo"},
    {308838, "cechy"},
    {308846, "cernik"},
    {309001, "komoca"},
    {309028, "kmetovo"},
    {309044, "lipova-nz"},
    {309087, "male-kosihy"},
    {309222, "rastislavice"},
    {309231, "ruban"},
    {309257, "semerovo"},
    {309290, "sarkan"},
    {310263, "brezolupy"},
    {310352, "dolne-nastice"},
    {310417, "velke-drzkovce"},
    {310433, "horne-nastice"},
    {310441, "horne-obdokovce"},
    {310468, "hradiste-pe"},
    {310751, "male-hoste"},
    {310760, "miezgovce"},
    {310832, "nitrianska-streda"},
    {310891, "ostratice"},
    {310972, "pravotice"},
    {311006, "prusy"},
    {311031, "ruskovce-bn"},
    {311138, "sisov"},
    {311201, "uhrovec"},
    {311308, "velky-kliz"},
    {311332, "vysocany"},
    {311367, "zlatniky"},
    {311375, "zabokreky-nad-nitrou"},
    {311383, "zitna-radisa"},
    {312258, "binovce"},
    {312363, "dechtice"},
    {312398, "dolna-krupa"},
    {312428, "dolne-otrokovce"},
    {312436, "dolne-trhoviste"},
    {312479, "dubovany"},
    {312525, "horne-dubove"},
    {312568, "horne-zelenice"},
    {312592, "jalsove"},
    {312631, "klacany"},
    {312665, "koplotovce"},
    {312771, "merasice"},
    {312851, "pastuchov"},
    {312967, "siladice"},
    {313033, "spacince"},
    {313262, "badin"},
    {313548, "kraliky"},
    {314269, "rudinka"},
    {314277, "rudinska"},
    {314501, "hrustin"},
    {315044, "zubrohlava"},
    {315095, "besenova"},
    {315176, "dubrava-lm"},
    {315451, "liptovske-klacany"},
    {315940, "abelova"},
    {315974, "budina"},
    {316059, "dobroc"},
    {316067, "kotmanova"},
    {316148, "latky"},
    {316156, "lehotka"},
    {316199, "lupoc"},
    {316229, "maskova"},
    {316270, "nove-hony"},
    {316300, "pila-lc"},
    {316318, "podkrivan"},
    {316407, "stara-halic"},
    {316466, "tocnica"},
    {316474, "tomasovce-lc"},
    {316482, "tuhar"},
    {317152, "dolna-marikova"},
    {317276, "horna-marikova"},
    {317349, "jasenica"},
    {317381, "kostolec"},
    {317608, "plevnik-drienove"},
    {317691, "precin"},
    {317721, "pruske"},
    {317896, "vrchtepla"},
    {318124, "chrenovec-brusno"},
    {318183, "klacno"},
    {318281, "malinova"},
    {318418, "poluvsie"},
    {318426, "poruba"},
    {318434, "pravenec"},
    {318523, "tuzina"},
    {318612, "belin"},
    {318787, "hrnciarska-ves"},
    {318884, "kruzno"},
    {318906, "lukovistia"},
    {319040, "rimavske-brezovo"},
    {319058, "rimavske-janovce"},
    {319252, "celare"},
    {319287, "dolinka"},
    {319333, "horna-strehova"},
    {319350, "ipelske-predmostie"},
    {319406, "kosihy-nad-iplom"},
    {319490, "opatovska-nova-ves"},
    {319520, "pribelce"},
    {319571, "stredne-plachtince"},
    {319589, "suchan"},
    {319643, "velke-zlievce"},
    {319660, "velky-lom"},
    {319686, "vrbovka"},
    {319694, "zahorce"},
    {319708, "zavada-vk"},
    {319716, "zelovce"},
    {319775, "cerovo"},
    {319813, "detvianska-huta"},
    {320102, "litava"},
    {320323, "terany"},
    {321036, "tekovska-breznica"},
    {321249, "dolna-tizina"},
    {321401, "krasnany"},
    {321451, "lutise"},
    {322351, "luzany-pri-topli"},
    {322431, "nizna-vola"},
    {326852, "bretejovce"},
    {327204, "janovik"},
    {327751, "seniakovce"},
    {327786, "sarisske-bohdanovce"},
    {327956, "varhanovce"},
    {328987, "buglovce"},
    {331376, "brehov"},
    {331538, "hran"},
    {587532, "ipelske-ulany"},
    {587583, "pastovce"},
    {587630, "vysne-nad-hronom"},
    {590746, "rumince"},
    {591611, "stupne"},
    {611174, "maly-lapas"},
    {611191, "svatoplukovo"},
    {623695, "horny-lieskov"},
    {647331, "jelsovec"},
    {647390, "kolare"},
    {647403, "mala-calomija"},
    {647501, "jalsovik"},
    {647586, "selany"},
    {648159, "kozi-vrbovok"},
    {648299, "ples"},
    {648311, "suche-brezovo"},
    {648574, "secianky"},
    {648591, "krna"},
    {648604, "hradiste-pt"},
    {648612, "rovnany"},
    {648833, "lipnik"},
    {649040, "chvojnica-pd"},
    {649236, "horne-mladonice"},
    {649333, "batorova"},
    {649392, "brusnik"},
    {649406, "slovenske-klacany"},
    {649503, "tomasovce-rs"},
    {649546, "dubno"},
    {649694, "kraskovo"},
    {649708, "kyjatice"},
    {649724, "studena"},
    {649741, "vecelkov"},
    {649970, "rakytnik"},
    {650421, "luboriecka"},
    {650749, "vieska-vk"},
    {653942, "dolne-zelenice"},
    {654868, "dubnicka"},
    {655911, "zemliare"},
    {682144, "pavlice"},
    {682152, "horne-trhoviste"},
    {682179, "tekoldany"},
    {682250, "ratkovce"},
    {686301, "dolne-lovcice"},
    {690520, "haniska-po"},
    {692263, "sverepec"},
    {692395, "male-lednice"},
    {692409, "celkova-lehota"},
    {692417, "sadocne"},
    {692476, "kliestina"},
    {692484, "hatne"},
    {692522, "bodina"},
    {699136, "cimenna"},
    {699292, "lutov"},
    {699306, "omastina"},
    {800074, "sipkov"},
    {800139, "vlkas"},
    {800236, "ulany-nad-zitavou"},
    {800333, "tekovsky-hradok"},
    {30233623, "pocarova"},
    {31197566, "stefanovicova"},
    {31823050, "borcany"},
    {31871224, "cenkovce"},
    {37869531, "stitare"},
};

// Fallback of fDcoDefaultHost, used when the environment gives no host of its own.
constexpr const char* kDefaultDcoHost = "dco.quarn.sk";

// The keys come as a vector of pairs, not a map, because the lines must keep the order the caller
// gave; a map would sort them. For example, {PE, 1} and {DcoUse, kox.ket} become "[OPTIONS]", CR
// LF, "PE=1", CR LF, "DcoUse=kox.ket". With no keys the header stands alone.
std::string settingsBlock(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "[OPTIONS]";
    // The line break is put before each key and not after it, which is what leaves the last line
    // without one. An empty value still writes its line, as "key=".
    for (const auto& [key, value] : keys) text += "\r\n" + key + "=" + value;
    // The trim works on the joined text, not on the single values. As the text starts with "[",
    // trimming at its ends can only reach the tail of the last value.
    return plat::trimControls(text);
}

// The id as a whole number the way the accounting application reads it: optional leading
// blanks, an optional sign and decimal digits filling the rest; anything else, or a value
// beyond 32 bits, counts as 0.
std::int64_t organisationNumber(const std::string& text) {
    // Only the space character is skipped, so a leading tab makes the result 0. Blanks are
    // accepted in front only: " 307190" gives 307190, while "307190 " gives 0 because the digit
    // loop meets the trailing blank.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // The index moves past either sign, but only a minus sets the flag. A second sign, as in
    // "+-5", is left for the digit loop, which answers 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text, blanks alone and a lone sign all end here, with no digit to read.
    if (i == text.size()) return 0;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative values, and bytes above 127
        // are negative where char is signed.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        value = value * 10 + (text[i] - '0');
        // Checking after every digit keeps the sum from overflowing however long the text is:
        // value is at most 2147483648 before a step, so one more digit gives at most 21474836489,
        // which 64 bits hold easily. The bound is one above the largest positive 32-bit number
        // because the sign is applied later and -2147483648 is still valid.
        if (value > 2147483648LL) return 0;
    }
    if (negative) value = -value;
    // Catches the one value the loop lets through that is valid only with a minus: "2147483648"
    // gives 0 here, "-2147483648" is returned as it is.
    if (value > 2147483647LL) return 0;
    return value;
}

}  // namespace

// Returns a view of the constant table, not a copy; it stays valid for the whole run. fDcoUserName
// searches through this view, so new rows must be inserted in their place by id, not appended.
std::span<const TDcoMunicipality> fDcoMunicipalities() { return kMunicipalities; }

// Keys are written in the order host settings are listed here, and the arguments are not checked:
// an empty DcoPor still ends the block with the line "DcoPor=".
std::string fDcoConnection(const std::string& DcoTen, const std::string& DcoHos, const std::string& DcoPor) {
    return settingsBlock({{"DcoTen", DcoTen}, {"DcoHos", DcoHos}, {"DcoPor", DcoPor}});
}

// Built the same way as the connection block, but kept as a separate one with its own header.
// DcoUse is written as passed; fDcoUserName is not called here, so the caller must bring the
// finished name.
std::string fDcoAccount(const std::string& PE, const std::string& DcoUse, const std::string& DcoPas) {
    return settingsBlock({{"PE", PE}, {"DcoUse", DcoUse}, {"DcoPas", DcoPas}});
}

// Comparing numbers instead of text lets ids padded with zeros match: "00307190" and "307190" both
// become 307190 and give "kox.ket". Text that is no valid number becomes 0, which no row carries,
// so it ends at the bare prefix like an unknown id.
std::string fDcoUserName(const std::string& Ico) {
    const std::int64_t id = organisationNumber(Ico);
    const auto rows = fDcoMunicipalities();
    // The search gives the first row whose id is not below the wanted one, which need not be a
    // match: for 307191 it stops at 307602. It relies on the ascending order of the table; a row
    // out of place could make existing ids unfindable.
    const auto row = std::lower_bound(rows.begin(), rows.end(), id,
                                      [](const TDcoMunicipality& m, std::int64_t v) { return m.Id < v; });
    // The end test must come first, because an id above the last row gives the end position, which
    // must not be read. The id is then compared to rule out a mere neighbour.
    if (row != rows.end() && row->Id == id) return std::string("kox.") + row->Name;
    // The prefix without a name tells the caller that no municipality was found; a match has text
    // after the dot.
    return "kox.";
}

// The environment is asked on every call and nothing is cached here. A variable that is set but
// empty counts as not set, so the result is never empty.
std::string fDcoDefaultHost() {
    const std::string host = plat::environmentValue("UCTO_DCO_HOST", "");
    return host.empty() ? kDefaultDcoHost : host;
}
