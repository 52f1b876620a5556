// The logo dialog on a picture device of the test's own: the loader of each file ending, the built-in
// logos on the slider, importing a picture (and the boxes of a file that does not read or resample),
// OK and Cancel with the logo picture they leave.
#include "dialogs/logo_dialog.h"

#include "dialogs/layouts.h"
#include "dialogs/logo_texture.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// A picture file of this device: width, height, then one colour; 0 as the width is no picture. The
// resampler refuses pictures wider than 200.
bool fake_decode(std::span<const uint8_t> bytes, PictureFormat, RgbPicture* picture)
{
    // The size is tested first, so no byte is read from a file that is too short. Both ways to
    // fail come before the picture is written to.
    if (bytes.size() < 5 || bytes[0] == 0 || bytes[1] == 0)
        return false;
    picture->width = bytes[0];
    picture->height = bytes[1];
    picture->pixels.clear();
    for (int i = 0; i < picture->width * picture->height; ++i)
        picture->pixels.insert(picture->pixels.end(), {bytes[2], bytes[3], bytes[4]});
    return true;
}

bool fake_resample(const RgbPicture& source, int32_t width, int32_t height, RgbPicture* target)
{
    if (source.width > 200)
        return false;
    target->width = width;
    target->height = height;
    // Three bytes for each pixel, with the width widened first so that the product is computed as
    // size_t.
    target->pixels.assign(static_cast<size_t>(width) * height * 3, 0);
    // The first source pixel fills the whole target, which is enough because a decoded picture has
    // one colour. The source must hold at least one pixel; the decoder refuses a zero width or
    // height.
    for (size_t i = 0; i < target->pixels.size(); i += 3)
        std::copy_n(source.pixels.begin(), 3, target->pixels.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

constexpr PlatformImages kFakeImages = {fake_decode, fake_resample};

std::string picture_file(uint8_t width, uint8_t red)
{
    // The casts are needed because braces do not accept a narrowing of values known only at run
    // time. Green and blue are fixed, so a red of 10 shows up as the pixel 0x0A2030.
    return std::string {static_cast<char>(width), 2, static_cast<char>(red), 0x20, 0x30};
}

class Logo : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gImages = &kFakeImages;
        // The red value is 10 plus the index, so a test can tell from one byte which logo was
        // loaded: index 3 gives 13.
        for (int i = 0; i < kBuiltInLogos; ++i)
            folder_.write("images/logo0" + std::to_string(i + 1) + ".jpg",
                picture_file(8, static_cast<uint8_t>(10 + i)));
        gLogoPicture.clear();
        gLogoIndex = 0;
    }
    void TearDown() override
    {
        // The picture device is a global pointer, so it goes back to the null one for the tests
        // that follow.
        gImages = &kNullImages;
        gLogoPicture.clear();
        gLogoIndex = 0;
        DialogTest::TearDown();
    }
    static std::vector<ScriptedStep> choose_file(const std::string& path)
    {
        // Steps for the file dialog, to be placed right after the click that opens it.
        return {DlgType(IDC_FILE_PATH, path), DlgClick(IDOK)};
    }
    static std::vector<ScriptedStep> join(std::initializer_list<std::vector<ScriptedStep>> parts)
    {
        std::vector<ScriptedStep> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    // An empty logo reads as 0, which no picture in these tests has as its red value.
    static uint8_t logo_red() { return gLogoPicture.empty() ? 0 : gLogoPicture[0]; }
    TempFolder folder_ {true};
};

TEST(LogoFiles, TheLoaderFollowsTheLastFourCharactersWhateverTheirCase)
{
    struct Case {
        const char* path;
        std::optional<PictureFormat> format;
    };
    // ".pcx" is just long enough to match, while "pcx" is too short. "a.jpeg" ends in "jpeg" and
    // "a.png " in "png ", neither of which is a known ending.
    const Case cases[] = {
        {"a.bmp", PictureFormat::Bmp},
        {"a.JPG", PictureFormat::Jpeg},
        {"a.Gif", PictureFormat::Gif},
        {"a.tif", PictureFormat::Tiff},
        {"b/c.PnG", PictureFormat::Png},
        {"a.tga", PictureFormat::Tga},
        {"a.pcx", PictureFormat::Pcx},
        {".pcx", PictureFormat::Pcx},
        {"pcx", std::nullopt},
        {"a.jpeg", std::nullopt},
        {"a.tiff", std::nullopt},
        {"a.png ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DLG_PictureFormatOf(c.path), c.format) << c.path;
    EXPECT_STREQ(DLG_BuiltInLogoFile(0), "images\\logo01.jpg");
    EXPECT_STREQ(DLG_BuiltInLogoFile(4), "images\\logo05.jpg");
    // The index counts from 0 to 4; outside that range there is no name.
    EXPECT_EQ(DLG_BuiltInLogoFile(5), nullptr);
    EXPECT_EQ(DLG_BuiltInLogoFile(-1), nullptr);
}

TEST_F(Logo, TheSliderShowsTheBuiltInLogosAndOkTakesTheOneShown)
{
    script({DlgLook(), DlgSlide(IDC_LOGO_SLIDER, 3), DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenLogoDialog(0), 1);
    const DialogItem* slider = seenItem(0, IDC_LOGO_SLIDER);
    EXPECT_EQ(slider->minimum, 0);
    EXPECT_EQ(slider->maximum, 4);
    EXPECT_EQ(slider->page, 1);
    // The import button is grey as long as a built-in logo is selected.
    EXPECT_FALSE(seenItem(0, IDC_LOGO_IMPORT)->enabled);
    EXPECT_EQ(seenItem(0, IDC_LOGO_PREVIEW)->pictureWidth, kLogoSide);
    EXPECT_EQ(seenItem(0, IDC_LOGO_PREVIEW)->pixels.at(0), 0x0A2030u);
    EXPECT_EQ(seenItem(1, IDC_LOGO_PREVIEW)->pixels.at(0), 0x0D2030u);
    EXPECT_EQ(gLogoIndex, 3);
    ASSERT_EQ(gLogoPicture.size(), static_cast<size_t>(kLogoBytes)); // resampled from 8 x 2
    EXPECT_EQ(logo_red(), 13);
}

TEST_F(Logo, AnImportedPictureBecomesTheLogoOnOk)
{
    folder_.write("mine.PnG", picture_file(40, 99));
    // Ticking the box opens the file dialog at once, so the path steps come directly after it.
    script(join({{DlgClick(IDC_LOGO_IMPORTED)}, choose_file("mine.PnG"), {DlgLook(), DlgClick(IDOK)}}));
    EXPECT_EQ(DLG_OpenLogoDialog(0), 1);
    // -1 marks an imported logo; the built-in ones have indexes from 0.
    EXPECT_EQ(gLogoIndex, -1);
    EXPECT_EQ(logo_red(), 99);
    const DialogView& seen = scripted_dialogs().seen.back();
    EXPECT_EQ(seen.title, "Personal logo");
    EXPECT_EQ(seenItem(0, IDC_LOGO_IMPORTED)->check, 1);
    EXPECT_FALSE(seenItem(0, IDC_LOGO_SLIDER)->enabled);
    EXPECT_TRUE(seenItem(0, IDC_LOGO_IMPORT)->enabled);
    EXPECT_EQ(seenItem(0, IDC_LOGO_PREVIEW)->pixels.at(0), 0x632030u);
}

TEST_F(Logo, AFileThatDoesNotReadOrResampleShowsItsBoxAndChangesNothing)
{
    folder_.write("broken.png", "x");
    folder_.write("wide.bmp", picture_file(250, 7));
    folder_.write("long.jpeg", picture_file(8, 7));
    // "x" is too short to decode. The 250 wide picture decodes but is refused by the resampler,
    // hence the other caption. The bytes of long.jpeg would decode, but its ending has no loader.
    const std::pair<const char*, const char*> cases[] = {
        {"broken.png", "Error loading image"}, {"wide.bmp", "Fatal"}, {"long.jpeg", "Error loading image"}};
    for (auto [file, caption] : cases) {
        scripted_dialogs_reset();
        gLogoPicture.assign(kLogoBytes, 5);
        // An imported logo has to be set beforehand, as the import button is enabled only then.
        gLogoIndex = -1;
        // The IDOK answers the error box, and IDCANCEL then ends the logo dialog itself.
        script(join({{DlgClick(IDC_LOGO_IMPORT)}, choose_file(file),
            {DlgLook(), DlgClick(IDOK), DlgClick(IDCANCEL)}}));
        EXPECT_EQ(DLG_OpenLogoDialog(0), 1);
        const auto& shown = scripted_dialogs().shown;
        EXPECT_NE(std::find(shown.begin(), shown.end(), caption), shown.end()) << file;
        EXPECT_EQ(logo_red(), 5) << file; // Cancel kept the logo
        EXPECT_EQ(gLogoIndex, -1) << file;
    }
}

TEST_F(Logo, OpeningWithAnImportedLogoShowsItAndCancelKeepsIt)
{
    gLogoPicture.assign(kLogoBytes, 77);
    gLogoIndex = -1;
    script({DlgLook(), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_OpenLogoDialog(0), 1);
    EXPECT_EQ(seenItem(0, IDC_LOGO_IMPORTED)->check, 1);
    EXPECT_FALSE(seenItem(0, IDC_LOGO_SLIDER)->enabled);
    // Each byte is 77, or 0x4D, so the preview pixel has that value in all three colours.
    EXPECT_EQ(seenItem(0, IDC_LOGO_PREVIEW)->pixels.at(0), 0x4D4D4Du);
    EXPECT_EQ(logo_red(), 77);
    EXPECT_EQ(gLogoIndex, -1);
}

TEST_F(Logo, UntickingTheImportSelectsBuiltInLogoOne)
{
    gLogoPicture.assign(kLogoBytes, 77);
    gLogoIndex = -1;
    script({DlgClick(IDC_LOGO_IMPORTED), DlgLook(), DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenLogoDialog(0), 1);
    // Position 1 is the second built-in logo, since the slider counts from 0. Its red value is
    // therefore 11.
    EXPECT_EQ(seenItem(0, IDC_LOGO_SLIDER)->position, 1);
    EXPECT_TRUE(seenItem(0, IDC_LOGO_SLIDER)->enabled);
    EXPECT_EQ(gLogoIndex, 1);
    EXPECT_EQ(logo_red(), 11);
}

TEST_F(Logo, CancelGivesBackTheIndexTheDialogOpenedWith)
{
    gLogoIndex = 2;
    script({DlgSlide(IDC_LOGO_SLIDER, 4), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_OpenLogoDialog(0), 1);
    EXPECT_EQ(gLogoIndex, 2);
    // Moving the slider only changes the preview; the logo picture is filled at OK.
    EXPECT_TRUE(gLogoPicture.empty());
}

TEST_F(Logo, ABuiltInLogoThatDoesNotLoadKeepsTheOldLogoAndTheDialogOpen)
{
    // Three bytes are too few for the decoder, so the logo at index 2 fails to load.
    folder_.write("images/logo03.jpg", "bad");
    gLogoPicture.assign(kLogoBytes, 5);
    // One of the two OK clicks in a row answers the error box. The later slide and OK can work
    // only if the dialog stayed open after the failure.
    script({DlgSlide(IDC_LOGO_SLIDER, 2), DlgClick(IDOK), DlgClick(IDOK), DlgSlide(IDC_LOGO_SLIDER, 0),
        DlgClick(IDOK)});
    EXPECT_EQ(DLG_OpenLogoDialog(0), 1);
    const auto& shown = scripted_dialogs().shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Error loading image"), 1);
    EXPECT_EQ(gLogoIndex, 0);
    EXPECT_EQ(logo_red(), 10);
}

TEST_F(Logo, WithoutTheThreeDEngineThePictureStaysInMemory)
{
    gLogoPicture.assign(kLogoBytes, 9);
    RBM_BuildLogoTexture();
    // The call leaves the picture at its full size, so it is still there for a later build.
    EXPECT_EQ(gLogoPicture.size(), static_cast<size_t>(kLogoBytes));
}

} // namespace
