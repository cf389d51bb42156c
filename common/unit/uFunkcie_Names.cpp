#include "platform/CodePage.h"
#include "uFunkcie.h"

bool fIsIcoDirName(const std::string& Name) {
    // Byte order of UTF-8 is code-point order, so a plain comparison is the character order.
    return plat::utf8Length(Name) == 8 && Name >= "00000000" && Name <= "99999999";
}
