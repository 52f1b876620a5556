// The capture folder dialog: the folder shown from the pattern, the pattern made from the folder, and
// the folder created on request.
#include "dialogs/capture_folder_dialog.h"

#include <sys/stat.h>

#include "dialogs/layouts.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks the conversion between a folder and a printf-style capture pattern, first as plain text
// and then through the dialog. In the dialog, OK takes an existing folder at once and asks before
// making a missing one; Yes makes it, No goes back to the dialog. The pattern changes only when a
// folder has been accepted. The dialog tests work in a temporary folder, so relative names such as
// "shots/" are looked up there.
TEST(CaptureFolderText, TheFolderOfAPattern)
{
    const std::pair<const char*, const char*> cases[] = {
        {"c:\\kcaps\\%06d.tga", "c:\\kcaps\\"},
        {"shots/%06d.tga", "shots/"},
        {"a\\b/c\\%d.tga", "a\\b/"}, // the last '/' wins over a later '\'
        {"100%%/%06d.tga", "100%/"},
        {"plain%d.tga", "plain%d.tga"},
        {"", ""},
    };
    for (auto [pattern, folder] : cases)
        EXPECT_EQ(DLG_CaptureFolderOf(pattern), folder) << pattern;
}

TEST(CaptureFolderText, ThePatternOfAFolder)
{
    // Backslashes become '/', one trailing separator is dropped and "/%06d.tga" is added, so
    // "shots//" keeps one of its two. Percent signs are doubled, which leaves %06d as the only
    // conversion when the pattern is used as a format: "%s%n" must not read arguments.
    const std::pair<const char*, const char*> cases[] = {
        {"c:\\kcaps\\", "c:/kcaps/%06d.tga"},
        {"shots/", "shots/%06d.tga"},
        {"shots//", "shots//%06d.tga"}, // one trailing separator goes
        {"shots", "shots/%06d.tga"},
        {"100%", "100%%/%06d.tga"},
        {"%s%n", "%%s%%n/%06d.tga"},
    };
    for (auto [folder, pattern] : cases) {
        EXPECT_EQ(DLG_CapturePatternFor(folder), pattern) << folder;
        EXPECT_TRUE(SYS_IsSafeCapturePattern(DLG_CapturePatternFor(folder).c_str())) << folder;
    }
}

class CaptureFolder : public DialogTest {
protected:
    TempFolder folder {true};
    std::string pattern() const { return gSystemBase->description->patterns[PAT_CAPTURE]; }
    bool isFolder(const std::string& path) const
    {
        struct stat st = {};
        // A plain file of the same name does not count as a folder.
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
};

TEST_F(CaptureFolder, TheDefaultShowsItsFolderAndOkMakesItOnRequest)
{
    ASSERT_EQ(pattern(), "c:\\kcaps\\%06d.tga");
    // The first look sees the folder dialog, the second the question box that OK opens on top of
    // it.
    script({DlgLook(), DlgClick(IDOK), DlgLook(), DlgClick(IDYES)});
    EXPECT_EQ(DLG_OpenCaptureFolder(0), 1);
    EXPECT_EQ(seenItem(0, IDC_CAPTURE_FOLDER)->text, "c:\\kcaps\\");
    EXPECT_EQ(scripted_dialogs().seen.at(1).title, "Warning!");
    // The pattern is rebuilt on OK even when the text was not edited, hence the '/' in place of
    // the backslashes.
    EXPECT_EQ(pattern(), "c:/kcaps/%06d.tga");
    EXPECT_TRUE(isFolder(PLAT_MapPath("c:/kcaps")));
}

TEST_F(CaptureFolder, AnExistingFolderIsTakenWithoutAsking)
{
    // Writing a file inside is what makes the folder exist before the dialog checks for it.
    folder.write("shots/keep", "");
    script({DlgType(IDC_CAPTURE_FOLDER, "shots/"), DlgClick(IDOK)});
    DLG_OpenCaptureFolder(0);
    // Just the folder dialog was shown, so no question came up.
    EXPECT_EQ(scripted_dialogs().shown.size(), 1u);
    EXPECT_EQ(pattern(), "shots/%06d.tga");
}

TEST_F(CaptureFolder, NoKeepsTheDialogOpen)
{
    // No closes only the question, so the script still needs Cancel to end the folder dialog.
    script({DlgType(IDC_CAPTURE_FOLDER, "new"), DlgClick(IDOK), DlgClick(IDNO), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_OpenCaptureFolder(0), 1);
    EXPECT_FALSE(isFolder(folder.file("new")));
    EXPECT_EQ(pattern(), "c:\\kcaps\\%06d.tga");
}

TEST_F(CaptureFolder, AFolderThatCannotBeMadeSaysSo)
{
    // The parent "two" does not exist and only one level is made, so the creation fails after Yes.
    // The look then records the error box, OK closes it and Cancel ends the folder dialog.
    script({DlgType(IDC_CAPTURE_FOLDER, "two/levels"), DlgClick(IDOK), DlgClick(IDYES), DlgLook(),
        DlgClick(IDOK), DlgClick(IDCANCEL)});
    DLG_OpenCaptureFolder(0);
    EXPECT_EQ(scripted_dialogs().seen.at(0).title, "Error!");
    EXPECT_EQ(pattern(), "c:\\kcaps\\%06d.tga");
}

TEST_F(CaptureFolder, APercentSignIsKeptAsText)
{
    folder.write("100%/keep", "");
    script({DlgType(IDC_CAPTURE_FOLDER, "100%"), DlgClick(IDOK)});
    DLG_OpenCaptureFolder(0);
    EXPECT_EQ(pattern(), "100%%/%06d.tga");
}

TEST_F(CaptureFolder, AnEmptyFolderChangesNothing)
{
    // The script holds no answer to a question: with empty text, OK must close the dialog
    // directly.
    script({DlgType(IDC_CAPTURE_FOLDER, ""), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenCaptureFolder(0), 1);
    EXPECT_EQ(pattern(), "c:\\kcaps\\%06d.tga");
}

TEST_F(CaptureFolder, TheGermanBoxesAreGerman)
{
    // The language has to be set before the dialog opens, as the boxes are chosen by it.
    gSystemBase->language = kLanguageGerman;
    script(
        {DlgType(IDC_CAPTURE_FOLDER, "neu"), DlgClick(IDOK), DlgLook(), DlgClick(IDNO), DlgClick(IDCANCEL)});
    DLG_OpenCaptureFolder(0);
    EXPECT_EQ(scripted_dialogs().seen.at(0).title, "Achtung!");
}

} // namespace
