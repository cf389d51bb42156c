/*
 * Checks the titles, default buttons and answers of message boxes that run with nobody at the
 * screen. The answer comes either from the list in UCTO_DIALOGS or from an installed handler, and
 * the tests drive both through showMessage. The variable and the handler are process-wide, so the
 * fixture clears the handler before each test and puts both back afterwards.
 */
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

class UnattendedDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because a later setenv may invalidate the pointer from getenv.
        if (const char* v = std::getenv("UCTO_DIALOGS")) old_ = v;
        plat::setDialogHandler(nullptr);
    }
    void TearDown() override {
        // An empty optional means the variable was not set at all, so it is unset again rather
        // than left as an empty string.
        if (old_) setenv("UCTO_DIALOGS", old_->c_str(), 1);
        else unsetenv("UCTO_DIALOGS");
        plat::setDialogHandler(nullptr);
    }
    std::optional<std::string> old_;
};

TEST(Dialogs, TitlesAndDefaultButtons) {
    EXPECT_EQ(plat::dialogTitle(plat::DialogKind::Warning), "Upozornenie");
    EXPECT_EQ(plat::dialogTitle(plat::DialogKind::Error), "Chyba");
    EXPECT_EQ(plat::dialogTitle(plat::DialogKind::Information), "Informácia");
    plat::setApplicationTitle("Reinštalácia");
    EXPECT_EQ(plat::dialogTitle(plat::DialogKind::Plain), "Reinštalácia");
    struct Case {
        unsigned buttons;
        plat::DialogButton first;
    };
    // The flags form a set without order, so the first button follows a fixed rank: Cancel, Retry
    // and Abort together give Abort, and No comes before Cancel. An empty set gives btnNone.
    const Case cases[] = {{plat::btnOk, plat::btnOk},
                          {plat::btnYes | plat::btnNo, plat::btnYes},
                          {plat::btnCancel | plat::btnRetry | plat::btnAbort, plat::btnAbort},
                          {plat::btnNo | plat::btnCancel, plat::btnNo},
                          {0, plat::btnNone}};
    for (const auto& c : cases) EXPECT_EQ(plat::defaultButton(c.buttons), c.first) << c.buttons;
}

TEST_F(UnattendedDialogs, AnswerFromTheListThenTheDefault) {
    // Blanks, letter case and both separators are mixed on purpose: the list reads as Retry,
    // Retry, Abort, No.
    setenv("UCTO_DIALOGS", " retry ,RETRY;Abort,No", 1);
    EXPECT_TRUE(plat::unattendedDialogs());
    const unsigned ari = plat::btnAbort | plat::btnRetry | plat::btnCancel;
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::showMessage(plat::DialogKind::Error, "Tabuľka\rje poškodená", ari), plat::btnRetry);
    EXPECT_EQ(plat::showMessage(plat::DialogKind::Error, "2", ari), plat::btnRetry);
    EXPECT_EQ(plat::showMessage(plat::DialogKind::Warning, "3", ari), plat::btnAbort);
    EXPECT_EQ(plat::showMessage(plat::DialogKind::Warning, "4", ari), plat::btnAbort);  // "No" not offered
    // The refused "No" was used up by the call before. Had it stayed in the list, it would answer
    // here, since No is offered; the list is empty, so the default Yes comes back.
    EXPECT_EQ(plat::showMessage(plat::DialogKind::Information, "5", plat::btnYes | plat::btnNo), plat::btnYes);
    const std::string err = testing::internal::GetCapturedStderr();
    // The carriage return in the message arrives on stderr as a line feed.
    EXPECT_NE(err.find("Error \"Chyba\": Tabuľka\nje poškodená"), std::string::npos) << err;
    EXPECT_NE(err.find("Warning \"Upozornenie\": 3\n  answer: Abort"), std::string::npos) << err;
    EXPECT_NE(err.find("Information \"Informácia\": 5\n  answer: Yes"), std::string::npos) << err;
    // A new list starts again from its first answer.
    setenv("UCTO_DIALOGS", "Cancel", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::showMessage(plat::DialogKind::Error, "x", ari), plat::btnCancel);
    // The single answer is spent, so the default of the three buttons follows.
    EXPECT_EQ(plat::showMessage(plat::DialogKind::Error, "x", ari), plat::btnAbort);
    testing::internal::GetCapturedStderr();
}

TEST_F(UnattendedDialogs, AnInstalledHandlerAnswers) {
    unsetenv("UCTO_DIALOGS");
    EXPECT_FALSE(plat::unattendedDialogs());
    std::vector<plat::DialogRequest> seen;
    // The handler writes into a local vector by reference, so it may be called only while this
    // test body runs; TearDown removes it.
    plat::setDialogHandler([&](const plat::DialogRequest& r) {
        seen.push_back(r);
        return plat::btnNo;
    });
    plat::setApplicationTitle("Reindexácia");
    EXPECT_EQ(plat::showMessage(plat::DialogKind::Warning, "Pokračovať?", plat::btnYes | plat::btnNo), plat::btnNo);
    EXPECT_EQ(plat::showPlainMessage("Hotovo"), plat::btnNo);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, plat::DialogKind::Warning);
    EXPECT_EQ(seen[0].text, "Pokračovať?");
    EXPECT_EQ(seen[0].buttons, unsigned(plat::btnYes | plat::btnNo));
    EXPECT_EQ(seen[1].kind, plat::DialogKind::Plain);
    EXPECT_EQ(seen[1].title, "Reindexácia");
}

}  // namespace
