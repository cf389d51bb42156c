/*
 * Rethrows a stored exception to read its what() text, with the caller's fallback for a null
 * pointer or foreign type.
 */
#include "platform/ExceptionMessage.h"

#include <stdexcept>

namespace plat {

std::string exceptionMessage(const std::exception_ptr& error, const std::string& unknown) {
    if (!error) return unknown;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return unknown;
    }
}

}  // namespace plat
