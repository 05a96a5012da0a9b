#include "results/password.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/menu.hpp"
#include "manual/manual_file.hpp"
#include "platform/cp437.hpp"
#include "results/work_dir.hpp"
#include "screen/failure.hpp"
#include "screen/fields.hpp"
#include "screen/globals.hpp"
#include "screen/video.hpp"
#include "support/scenario.hpp"

namespace kal {
namespace {

using namespace kal::literals;
using test::Scenario;
using test::WorkDir;

const std::string kHead = "L\x84nge=  12345\r\n";
const std::string kText = "Handbuch Zeile 1\r\nZeile 2 \x84\x94\x81\r\n\x1a";

// Two calls with the same password give different forms, so a test must keep the result if it
// needs it again.
std::string storedFor(const std::string& password) {
    return encodePassword(padPassword(password));
}

void writeManual(const std::string& stored, const std::string& name = "kalviren.doc") {
    WorkDir::write(name, kHead + stored + "\r\n" + kText);
}

// Takes what lies between the first LF and the next CR, so it needs a file whose second line ends
// in CR LF.
std::string lineTwoOf(const std::string& bytes) {
    auto start = bytes.find('\n') + 1;
    return bytes.substr(start, bytes.find('\r', start) - start);
}

TEST(PadPassword, RepeatsTheEntryToTwelveCharacters) {
    // The entry is repeated and cut at twelve: "hello" gives two whole copies and "he", the eleven
    // letters of "abcdefghijk" get one more "a". So "abc" and "abcabc" are the same password.
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "abcabcabcabc"}, {"abcabc", "abcabcabcabc"},       {"hello", "hellohellohe"},
        {"x", "xxxxxxxxxxxx"},   {"exactly12chr", "exactly12chr"}, {"abcdefghijk", "abcdefghijka"},
    };
    for (auto [entry, padded] : cases) EXPECT_EQ(padPassword(entry), padded) << entry;
}

TEST(StoredForm, IsASaltedHashOfTwelvePrintableBytes) {
    std::string first = storedFor("lehrer"), second = storedFor("lehrer");
    for (const auto& form : {first, second}) {
        EXPECT_EQ(form.size(), 12u);
        EXPECT_EQ(form[0], '$');  // Argon2id, not a form of the earlier kind
        EXPECT_TRUE(isStoredPasswordForm(form));
        // The form stands as a line in a text file. A CR or LF would end that line early, and \x1a
        // would end the text.
        EXPECT_EQ(form.find_first_of("\r\n\x1a \""), std::string::npos) << form;
        EXPECT_EQ(form.find("lehrer"), std::string::npos);
    }
    EXPECT_NE(first, second);  // a fresh salt every time
    EXPECT_TRUE(passwordMatches(padPassword("lehrer"), first));
    EXPECT_TRUE(passwordMatches(padPassword("lehrer"), second));
}

TEST(StoredForm, MatchesOnlyTheSamePaddedPassword) {
    std::string stored = storedFor("abc");
    EXPECT_TRUE(passwordMatches(padPassword("abcabc"), stored));
    // Each of these pads to something else: "ab" becomes "abababababab", and "abcabcabcabd"
    // differs from the right one in its last character alone. "Esc" is also what a cancelled entry
    // returns.
    for (const char* other : {"Abc", "ab", "abcd", "abcabcabcabd", "Esc"})
        EXPECT_FALSE(passwordMatches(padPassword(other), stored)) << other;
    std::string tampered = stored;
    // The choice makes sure that the character really changes, even if it already is an 'a'.
    tampered[0] = tampered[0] == 'a' ? 'b' : 'a';  // another salt
    EXPECT_FALSE(passwordMatches(padPassword("abc"), tampered));
    // None of these is a valid form: empty, blank, too short, or the padded password itself in
    // plain text, which must not open anything either.
    for (const std::string& foreign : {std::string(), std::string(12, ' '),
                                       std::string("abcabcabcabc"), std::string("\x91\x92")})
        EXPECT_FALSE(passwordMatches(padPassword("abc"), foreign)) << foreign;
}

// ---------------------------------------------------------------------------
// The manual file.

class ManualFile : public ::testing::Test {
  protected:
    WorkDir dir;
    Scenario s;
};

TEST_F(ManualFile, IsFoundWhateverTheCaseOfItsName) {
    // On a file system that tells upper from lower case, this name is found only by a search that
    // ignores case.
    writeManual(storedFor("x"), "KALVIREN.DOC");
    EXPECT_TRUE(s.run([] { EXPECT_TRUE(manualFilePresent()); }));
    EXPECT_EQ(s.backend().bells(), 0);
}

TEST_F(ManualFile, MissingShowsTheAlarmNotice) {
    s.check([] {
        test::expectShown(20, 5, "  Die Datei KALVIREN.DOC fehlt ...  ---  Taste drücken  ---  ");
        EXPECT_EQ(Scenario::fg(20, 5), palette().palWhite);
        EXPECT_EQ(Scenario::bg(20, 5), palette().palRed);
    });
    s.type(" ");
    EXPECT_TRUE(s.run([] { EXPECT_FALSE(manualFilePresent()); }));
    EXPECT_EQ(s.backend().bells(), 1);
}

TEST_F(ManualFile, StoredPasswordIsLineTwo) {
    const std::pair<std::string, std::string> cases[] = {
        {kHead + "abcdefghijkl\r\nText\r\n", "abcdefghijkl"},
        {"L\x84nge= 1\nabcdefghijkl\nText\n", "abcdefghijkl"},
        {kHead + "\r\nText\r\n", ""},
        {kHead, ""},
        {kHead + "abc\x1a" + "def\r\n", "abc"},
    };
    for (const auto& [bytes, stored] : cases) {
        WorkDir::write("kalviren.doc", bytes);
        EXPECT_EQ(readStoredPassword(), stored);
    }
    EXPECT_EQ(s.backend().bells(), 0);
}

TEST_F(ManualFile, UnreadableGivesNoPasswordAfterTheMessage) {
    mkdir("kalviren.doc", 0755);
    s.type(" ");
    // A start value that cannot be the answer, so the empty string below must come from the call.
    std::string stored = "?";
    EXPECT_TRUE(s.run([&] { stored = readStoredPassword(); }));
    EXPECT_EQ(stored, "");
    EXPECT_EQ(screenState().noticeText, failureText(err::kAccessDenied));
    EXPECT_EQ(screenState().ioErrorFlag, 0);
}

// ---------------------------------------------------------------------------
// Entries.

struct MaskedCase {
    const char* keys;
    const char* result;
};

TEST(MaskedEntry, EditsLikeAFieldWithoutShowingIt) {
    // Enter on an empty field does not end the entry. Backspace takes one character, while Del
    // clears all of them, so "abc", Del, "d" leaves "d". Comma and full stop are not in nameChars
    // and are ignored. Of fourteen letters the first twelve stay. Escape throws the text away and
    // returns the word "Esc".
    const MaskedCase cases[] = {
        {"ab<BS>c<Enter>", "ac"},
        {"<Enter><BS>x<Enter>", "x"},
        {"abc<Del>d<Enter>", "d"},
        {"a,b.<Enter>", "ab"},
        {"abcdefghijklmn<Enter>", "abcdefghijkl"},
        {"ab<Esc>", "Esc"},
        {"ä ß<Enter>", "ä ß"},
    };
    for (auto c : cases) {
        Scenario s;
        s.type(c.keys);
        std::string result;
        ASSERT_TRUE(s.run([&] { result = maskedEntry(nameChars(), 12, 39, 24, ""); })) << c.keys;
        EXPECT_EQ(platform::cp437ToUtf8(result), c.result) << c.keys;
    }
}

TEST(MaskedEntry, ShowsOneStarPerCharacter) {
    Scenario s;
    s.type("geh").check([] {
        // The field starts at column 39, so after three stars the cursor stands at 42.
        EXPECT_EQ(Scenario::text(24, 39, 13), "***          ");
        EXPECT_EQ(cursorColumn(), 42);
        EXPECT_EQ(Scenario::fg(24, 39), palette().palBlue);
    });
    s.type("<Enter>");
    ASSERT_TRUE(s.run([] { EXPECT_EQ(maskedEntry(nameChars(), 12, 39, 24, ""), "geh"); }));
}

class AskPassword : public ::testing::Test {
  protected:
    void SetUp() override { stored = storedFor("lehrer"); }
    std::string ask(int row, int col) {
        std::string result;
        EXPECT_TRUE(s.run([&] { result = askValidPassword(stored, nameChars(), row, col); }));
        return result;
    }
    std::string stored;
    Scenario s;
};

TEST_F(AskPassword, TakesTheRightPasswordOnTheThirdAttempt) {
    s.type("falsch<Enter>").check([] { EXPECT_EQ(Scenario::text(24, 39, 6), "      "); });
    s.type("auch<Enter>lehrer<Enter>");
    EXPECT_EQ(ask(24, 4), "lehrerlehrer");
    EXPECT_EQ(s.backend().bells(), 2);
    EXPECT_EQ(inputContext().clickContext, "stat.esc");
}

TEST_F(AskPassword, GivesUpAfterThreeWrongEntries) {
    // The right password comes fourth and is not taken any more: the dialog has ended after three
    // wrong entries, each with one bell.
    s.type("a<Enter>b<Enter>c<Enter>lehrer<Enter>");
    EXPECT_EQ(ask(24, 4), "Esc");
    EXPECT_EQ(s.backend().bells(), 3);
}

TEST_F(AskPassword, EscEndsAtOnce) {
    s.type("x<Enter><Esc>");
    EXPECT_EQ(ask(24, 4), "Esc");
    EXPECT_EQ(s.backend().bells(), 1);
}

TEST_F(AskPassword, RowTwentyFourIsMaskedWithItsPromptAndEscCap) {
    s.check([] {
        EXPECT_EQ(Scenario::text(24, 4, 33), "Geben Sie das gültige Paßwort ein");
        EXPECT_EQ(Scenario::fg(24, 4), palette().palMagenta);
    });
    s.type("leh").check([] { EXPECT_EQ(Scenario::text(24, 39, 3), "***"); });
    s.click(24, 66);
    EXPECT_EQ(ask(24, 4), "Esc");
}

TEST_F(AskPassword, OtherRowsShowTheEntryAndTakeTheirEscZone) {
    // The entry begins two columns after the 33-character prompt: 15 + 33 + 2 = 50 here, 4 + 33 +
    // 2 = 39 on row 24. Here it is shown as typed, without stars.
    s.type("leh").check([] {
        EXPECT_EQ(Scenario::text(16, 15, 33), "Geben Sie das gültige Paßwort ein");
        EXPECT_EQ(Scenario::text(16, 50, 3), "leh");
        EXPECT_EQ(inputContext().clickContext, "pasw.esc");
    });
    s.click(24, 36);
    EXPECT_EQ(ask(16, 15), "Esc");
}

TEST_F(AskPassword, AnEmptyRecordNeverMatches) {
    stored.clear();
    // The first Enter meets an empty field and does not count as an attempt. That leaves three
    // entries and three bells, with even the usual password refused.
    s.type("<Enter>lehrer<Enter>x<Enter>y<Enter>");
    EXPECT_EQ(ask(24, 4), "Esc");
    EXPECT_EQ(s.backend().bells(), 3);
}

// After the right password, once per start, the teacher learns when others
// can change or replace kalviren.doc (the password then protects nothing).
struct SetUpCase {
    const char* name;
    mode_t directoryMode, manualMode;
    bool notice;
};

class UnsafeSetUp : public ::testing::TestWithParam<SetUpCase> {
  protected:
    WorkDir dir;
    Scenario s;
};

TEST_P(UnsafeSetUp, IsToldOnceAfterTheRightPassword) {
    const auto& c = GetParam();
    writeManual(storedFor("lehrer"));
    // Set with chmod because the umask could change the modes of newly made files. The directory
    // gets an ordinary mode again after the run, before an ASSERT can leave the test.
    chmod("kalviren.doc", c.manualMode);
    chmod(".", c.directoryMode);
    std::string shown;
    s.type("lehrer<Enter>");
    // The blank is queued only where a notice is expected. An unexpected notice would take its key
    // from the second password and so show up as a failure.
    if (c.notice) s.check([&] { shown = Scenario::text(20, 5, 74); }).type(" ");
    s.type("lehrer<Enter>");
    std::string first, second;
    bool ran = s.run([&] {
        first = askValidPassword(readStoredPassword(), nameChars(), 24, 4);
        second = askValidPassword(readStoredPassword(), nameChars(), 24, 4);
    });
    chmod(".", 0700);
    ASSERT_TRUE(ran);
    EXPECT_EQ(first, "lehrerlehrer");
    EXPECT_EQ(second, "lehrerlehrer");
    EXPECT_EQ(s.backend().bells(), c.notice ? 1 : 0);
    if (c.notice) {
        EXPECT_EQ(shown,
                  " Paßwort unsicher: andere können KALVIREN.DOC ändern  -- Taste drücken -- ");
    }
}

// In a directory with the sticky bit (01000) only the owner of a file, the owner of the directory
// or root can rename or delete it. So 03775 and 01777 give no notice although others may write
// there, while 02775 and 0777 do. A manual that group or others can write, 0664 or 0666, gives the
// notice under any directory mode tried here.
INSTANTIATE_TEST_SUITE_P(Modes, UnsafeSetUp,
                         ::testing::Values(SetUpCase{"ClassDirectory3775", 03775, 0644, false},
                                           SetUpCase{"OwnDirectory", 0755, 0644, false},
                                           SetUpCase{"StickyForAll", 01777, 0644, false},
                                           SetUpCase{"ManualWritableByTheGroup", 03775, 0664, true},
                                           SetUpCase{"ManualWritableByAll", 0755, 0666, true},
                                           SetUpCase{"DirectoryWritableByTheGroupWithoutSticky",
                                                     02775, 0644, true},
                                           SetUpCase{"DirectoryWritableByAll", 0777, 0644, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Changing the password.

class ChangePassword : public ::testing::Test {
  protected:
    void SetUp() override {
        old = storedFor("lehrer");
        // The old form also stands in line 3 inside the first 64 bytes, and once beyond them.
        manual = kHead + old + "\r\n" + old + " Text\r\n" + std::string(40, '-') + old + "\r\n\x1a";
        // The head has 15 bytes, the form 12 and the line end 2, so the second copy starts at 29.
        // After it come 12 + 7 + 40 bytes, which puts the third copy at 88, outside the first 64.
        ASSERT_LT(manual.find(old, kHead.size() + 14), 64u);
        WorkDir::write("kalviren.doc", manual);
    }
    bool change() {
        return s.run([] { changePassword(nameChars()); });
    }
    WorkDir dir;
    Scenario s;
    std::string old, manual;
};

TEST_F(ChangePassword, RewritesOnlyTheStoredFormInTheFirstBlock) {
    s.type("lehrer<Enter>geheim<Enter>");
    ASSERT_TRUE(change());
    std::string now = WorkDir::read("kalviren.doc");
    ASSERT_EQ(now.size(), manual.size());
    std::string fresh = lineTwoOf(now);
    EXPECT_TRUE(passwordMatches(padPassword("geheim"), fresh));
    EXPECT_FALSE(passwordMatches(padPassword("lehrer"), fresh));
    std::string expected = manual;
    // Replaces the copies at 15 and 29 and stops before the one at 88. The new form has the same
    // length, so later positions do not shift.
    for (std::size_t at = expected.find(old); at != std::string::npos && at < 64;
         at = expected.find(old, at + 12))
        expected.replace(at, 12, fresh);
    EXPECT_EQ(now, expected);
    EXPECT_NE(now.find(old, 64), std::string::npos);
}

TEST_F(ChangePassword, DrawsItsPromptsOverTheMenu) {
    s.check([] {
        EXPECT_EQ(Scenario::text(15, 20, 40), std::string(40, ' '));
        EXPECT_EQ(Scenario::text(24, 34, 5), " Esc ");
        EXPECT_EQ(Scenario::bg(24, 34), palette().palMagenta);
        EXPECT_EQ(Scenario::text(24, 40, 9), "- Abbruch");
    });
    s.type("lehrer<Enter>").check([] {
        EXPECT_EQ(Scenario::text(19, 15, 31), "Geben Sie das neue Passwort ein");
    });
    s.type("abcdef<Enter>");
    ASSERT_TRUE(change());
    // "abcdef" was typed, and its doubled form pads to the same twelve characters.
    EXPECT_TRUE(
        passwordMatches(padPassword("abcdefabcdef"), lineTwoOf(WorkDir::read("kalviren.doc"))));
}

// A new password needs six characters: a shorter one is refused with a
// notice and asked again; nothing is stored until one is long enough.
TEST_F(ChangePassword, ANewPasswordNeedsSixCharacters) {
    s.type("lehrer<Enter>ab<Enter>").check([&] {
        test::expectShown(20, 5,
                          "  Das neue Paßwort braucht mindestens 6 Zeichen  -- Taste drücken --  ");
        EXPECT_EQ(WorkDir::read("kalviren.doc"), manual);
    });
    // The blank in front closes the notice and is not part of the password. "fuenf" has five
    // characters and is refused too, hence two bells.
    s.type(" fuenf<Enter>").check([&] { EXPECT_EQ(WorkDir::read("kalviren.doc"), manual); });
    s.type(" sechs6<Enter>");
    ASSERT_TRUE(change());
    EXPECT_EQ(s.backend().bells(), 2);
    std::string fresh = lineTwoOf(WorkDir::read("kalviren.doc"));
    EXPECT_TRUE(passwordMatches(padPassword("sechs6"), fresh));
    EXPECT_FALSE(passwordMatches(padPassword("ab"), fresh));
}

// Line 1 so long that line 2 lies beyond byte 64: the change cannot be stored,
// and the failure notice says so instead of nothing.
TEST_F(ChangePassword, AChangeThatCannotBeStoredShowsTheFailureNotice) {
    std::string longHead = "L\x84nge=  12345" + std::string(50, ' ') + "\r\n";
    manual = longHead + old + "\r\nText\r\n\x1a";
    WorkDir::write("kalviren.doc", manual);
    bool noticed = false;
    s.type("lehrer<Enter>geheim<Enter>").check([&] {
        noticed = true;
        EXPECT_EQ(screenState().noticeText, failureText(err::kDeviceIo));
        test::expectShown(19, 6, " Hinweis ");
    });
    s.type(" ");
    ASSERT_TRUE(change());
    EXPECT_TRUE(noticed);
    EXPECT_EQ(WorkDir::read("kalviren.doc"), manual);
    EXPECT_EQ(screenState().ioErrorFlag, 0);
}

// A stored form written by an earlier version (PBKDF2) still opens; the next
// change replaces it with a form of the current kind.
TEST_F(ChangePassword, AFormOfTheEarlierKindWorksUntilTheNextChange) {
    // Fixed strings, because encodePassword now makes only forms that begin with '$'. The two
    // differ although both belong to the same password.
    for (const char* form : {"abcBkyBG7pGK", "Z./M8FcYA.A."}) {
        EXPECT_TRUE(isStoredPasswordForm(form));
        EXPECT_TRUE(passwordMatches(padPassword("lehrer"), form)) << form;
        EXPECT_FALSE(passwordMatches(padPassword("Lehrer"), form)) << form;
    }
    EXPECT_TRUE(passwordMatches(padPassword("Geheim"), "q9Qh3SQqZZHf"));
    manual = kHead + "abcBkyBG7pGK\r\nText\r\n\x1a";
    WorkDir::write("kalviren.doc", manual);
    s.type("lehrer<Enter>geheim<Enter>");
    ASSERT_TRUE(change());
    std::string fresh = lineTwoOf(WorkDir::read("kalviren.doc"));
    EXPECT_EQ(fresh[0], '$');
    EXPECT_TRUE(passwordMatches(padPassword("geheim"), fresh));
}

TEST_F(ChangePassword, WritesNothingWhenTheOldOneIsNotGiven) {
    // Three ways to stop: three wrong entries, Escape at the old password, and Escape at the new
    // one after the old was right. The file must stay the same byte for byte.
    const char* scripts[] = {"a<Enter>b<Enter>c<Enter>", "<Esc>", "lehrer<Enter><Esc>"};
    for (const char* keys : scripts) {
        s.type(keys);
        ASSERT_TRUE(change()) << keys;
        EXPECT_EQ(WorkDir::read("kalviren.doc"), manual) << keys;
    }
}

TEST_F(ChangePassword, EndsAtOnceWithoutAPasswordRecord) {
    WorkDir::write("kalviren.doc", kHead + "\r\nText\r\n");
    EXPECT_TRUE(change());  // waits for nothing
    EXPECT_EQ(s.backend().bells(), 0);
}

TEST_F(ChangePassword, EndsAfterTheNoticeWithoutAManual) {
    std::filesystem::remove("kalviren.doc");
    s.type(" ");
    EXPECT_TRUE(change());
    EXPECT_EQ(s.backend().bells(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ChangePassword, AfterAChangeTheOldPasswordFails) {
    s.type("lehrer<Enter>neu123<Enter>");
    ASSERT_TRUE(change());
    std::string result;
    s.type("lehrer<Enter><Esc>");
    ASSERT_TRUE(
        s.run([&] { result = askValidPassword(readStoredPassword(), nameChars(), 24, 4); }));
    EXPECT_EQ(result, "Esc");
    s.type("neu123<Enter>");
    ASSERT_TRUE(
        s.run([&] { result = askValidPassword(readStoredPassword(), nameChars(), 24, 4); }));
    EXPECT_EQ(result, "neu123neu123");
}

// ---------------------------------------------------------------------------
// The build step that writes the manual file.

class ManualBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        tool = std::string(KAL_BINARY_DIR) + "/tools/mkmanual";
        if (!std::filesystem::exists(tool)) GTEST_SKIP() << "mkmanual not built";
        // The input has LF line ends and UTF-8 text; the result is expected with CR LF, code page
        // 437 and a closing \x1a.
        WorkDir::write("text.txt", "Zeile eins\nÄrger\n");
        WorkDir::write("prog", std::string(4321, 'p'));
    }
    std::string build() {
        std::string command = tool + " text.txt prog out.doc";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return WorkDir::read("out.doc");
    }
    WorkDir dir;
    std::string tool;
};

// The build writes a form at the shipped cost, which verifies only at that cost.
TEST_F(ManualBuild, WritesTheInitialPasswordAndKeepsATeachersOne) {
    usePasswordTestCost(false);
    // The destructor switches the test cost on again however the test is left, so later tests do
    // not run at the shipped cost.
    struct LowCostAgain {
        ~LowCostAgain() { usePasswordTestCost(true); }
    } lowCostAgain;
    std::string first = build();
    EXPECT_TRUE(first.starts_with("L\x84nge=   4321\r\n"));
    EXPECT_TRUE(first.ends_with("\r\nZeile eins\r\n\x8erger\r\n\x1a"));
    std::string initial = lineTwoOf(first);
    EXPECT_TRUE(passwordMatches(padPassword("lehrer"), initial));

    std::string teacher = storedFor("geheim");
    std::string changed = first;
    changed.replace(changed.find(initial), 12, teacher);
    WorkDir::write("out.doc", changed);
    WorkDir::write("prog", std::string(99, 'p'));
    std::string rebuilt = build();
    EXPECT_TRUE(rebuilt.starts_with("L\x84nge=     99\r\n" + teacher + "\r\n"));

    // "kaputt" is no stored form, so the build puts the initial password back instead of keeping
    // it.
    WorkDir::write("out.doc", "L\x84nge=     99\r\nkaputt\r\n");
    EXPECT_TRUE(passwordMatches(padPassword("lehrer"), lineTwoOf(build())));
}

}  // namespace
}  // namespace kal
