#include "engine/CollationOrder.h"

#include <unicode/ucol.h>

#include <cstring>
#include <stdexcept>

namespace adsimpl {
namespace {

// One collator for the process. ICU's compare functions are safe to call from several threads
// on one collator as long as nobody changes its attributes, and nobody does.
UCollator* slovakCollator() {
    static UCollator* coll = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("sk", &status);
        if (U_FAILURE(status)) throw std::runtime_error("Slovenské triedenie ICU nie je k dispozícii");
        return c;
    }();
    return coll;
}

int trimmedLength(const char* s, int n) {
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

}  // namespace

int collate(const char* a, int na, const char* b, int nb) {
    na = trimmedLength(a, na);
    nb = trimmedLength(b, nb);
    if (na == nb && std::memcmp(a, b, size_t(na)) == 0) return 0;
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(slovakCollator(), a, na, b, nb, &status);
    if (U_FAILURE(status)) {
        int c = std::memcmp(a, b, size_t(na < nb ? na : nb));
        return c != 0 ? c : na - nb;
    }
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::string collationIdentity() {
    // The one collator of the process never changes, and neither does its version: every table
    // open asks for it.
    static const std::string identity = [] {
        UVersionInfo v;
        ucol_getVersion(slovakCollator(), v);
        char text[U_MAX_VERSION_STRING_LENGTH];
        u_versionToString(v, text);
        return std::string(kCollationName) + " icu-collator " + text;
    }();
    return identity;
}

}  // namespace adsimpl
