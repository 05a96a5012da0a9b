// The manual viewer through a real terminal.
#include <gtest/gtest.h>

#include "pty_session.hpp"

namespace kal::e2e {
namespace {

bool menuShown(const PtySession& s) {
    return s.text(15, 28, 29) == "- P R O Z E N T R E C H N E N";
}

bool viewerShown(const PtySession& s) {
    return s.text(1, 46, 12) == "Das HANDBUCH";
}

TEST(ManualViewer, PagesWithKeysAndClicksAndReturnsToTheMenu) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    s->key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    ASSERT_TRUE(s->waitFor([&] { return viewerShown(*s); })) << s->screenDump();
    std::string firstPage = s->rowText(2);
    EXPECT_NE(firstPage.find("H A N D B U C H"), std::string::npos) << firstPage;
    EXPECT_EQ(s->text(25, 20, 7), " Bild↓ ");
    EXPECT_EQ(s->text(25, 55, 12), " Esc  = Ende");

    s->key(VTERM_KEY_PAGEDOWN);
    ASSERT_TRUE(s->waitForText(25, 10, " Bild↑ ")) << s->screenDump();
    EXPECT_NE(s->rowText(2), firstPage);
    s->click(25, 12);  // Bild↑ on the bar
    ASSERT_TRUE(s->waitFor([&] { return s->rowText(2) == firstPage; })) << s->screenDump();
    EXPECT_EQ(s->text(25, 10, 7), "       ");

    s->key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    EXPECT_EQ(s->text(24, 18, 4), " F1 ");
}

}  // namespace
}  // namespace kal::e2e
