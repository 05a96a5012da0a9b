// The manual viewer through a real terminal.
#include <gtest/gtest.h>

#include <set>

#include "pty_session.hpp"

namespace kal::e2e {
namespace {

// Pages through the manual by key, by click and with a held mouse button. Both tests wait for the
// menu, open the viewer with F1 and then tell pages apart by the text of screen row 2.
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
    // Column 12 lies inside the seven cells of " Bild↑ ", which start at column 10. The first page
    // has blanks there, so the button's appearance above showed that the page had turned.
    s->click(25, 12);  // Bild↑ on the bar
    ASSERT_TRUE(s->waitFor([&] { return s->rowText(2) == firstPage; })) << s->screenDump();
    EXPECT_EQ(s->text(25, 10, 7), "       ");

    s->key(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    EXPECT_EQ(s->text(24, 18, 4), " F1 ");
}

TEST(ManualViewer, AButtonHeldOnBildDownKeepsPaging) {
    auto s = PtySession::startProgram();
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->screenDump();
    s->key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
    ASSERT_TRUE(s->waitFor([&] { return viewerShown(*s); })) << s->screenDump();
    // Holds distinct row 2 texts, starting with the first page, so a size of 4 means three further
    // pages were seen.
    std::set<std::string> pages = {s->rowText(2)};
    s->mouseButton(25, 22, true);
    EXPECT_TRUE(s->waitFor(
        [&] {
            // The condition also collects: each check adds the page now on screen.
            pages.insert(s->rowText(2));
            return pages.size() >= 4;
        },
        5))
        << "pages seen while held: " << pages.size();
    s->mouseButton(25, 22, false);
    // A page asked for before the release may still come; then nothing more.
    while (s->readOutput(0.4)) {
    }
    // Read only after the output has gone quiet; taken right at the release, it could be a page
    // that a late repaint still replaces.
    std::string stopped = s->rowText(2);
    EXPECT_FALSE(s->readOutput(0.6)) << "still paging after the release";
    EXPECT_EQ(s->rowText(2), stopped);
}

}  // namespace
}  // namespace kal::e2e
