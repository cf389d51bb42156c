// Messages name the paths the way the person typed them, not in the Windows form the engine
// works with.
#include <gtest/gtest.h>

#include "TypedPaths.h"

namespace {

TEST(TypedPaths, WrittenAsTyped) {
    const std::vector<dbtools::TypedPath> typed{{"Z:\\tmp\\r", "r"}, {"Z:\\tmp\\r\\UCTO", "/tmp/r/UCTO/"}};
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"a sample installation already exists under Z:\\tmp\\r", "a sample installation already exists under r"},
        {"cannot write Z:\\tmp\\r\\QUARN\\MIRTEK\\ucto.ini: full", "cannot write r/QUARN/MIRTEK/ucto.ini: full"},
        // The longer typed path wins where both fit.
        {"table Z:\\tmp\\r\\UCTO\\UCTO-D14\\COMMON\\cis_ban.adt is damaged",
         "table /tmp/r/UCTO/UCTO-D14/COMMON/cis_ban.adt is damaged"},
        {"\"Z:\\tmp\\r\\a b\" missing", "\"r/a b\" missing"},
        // Not a whole name: another folder that only begins the same way stays as it was.
        {"Z:\\tmp\\root is missing", "Z:\\tmp\\root is missing"},
        {"no path here", "no path here"},
        {"Z:\\tmp\\r\\x, Z:\\tmp\\r\\y", "r/x, r/y"},
    };
    for (const auto& c : cases) EXPECT_EQ(dbtools::withTypedPaths(c.message, typed), c.shown) << c.message;
}

}  // namespace
