#include "FieldValue.h"
#include "engine/AdsEngine.h"
#include "platform/System.h"

// The administrator of every dictionary. The password is a setting with the historical default;
// it is compared with the dictionary's salted hash and never written anywhere in the clear.
std::string TAdsSettings::DefaultUsername() { return plat::environmentValue("UCTO_ENGINE_USER", "AdsSys"); }
std::string TAdsSettings::DefaultPassword() { return plat::environmentValue("UCTO_ENGINE_PASSWORD", "2619"); }

void TAdsSettings::Apply() const { adsimpl::setDateFormat(DateFormat); }
