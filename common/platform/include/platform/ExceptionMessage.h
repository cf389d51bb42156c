#pragma once
// The text of an exception for a protocol line, a dialog or standard error: what() of a standard
// exception, `unknown` for anything else.
#include <exception>
#include <string>

namespace plat {

std::string exceptionMessage(const std::exception_ptr& error, const std::string& unknown = "");

}  // namespace plat
