// Sample files: the WAV, Creative Voice and IFF 8SVX readers, the name search, buffer sets and
// streaming of long WAV files.
#include "tests/sound/sound_fixture.h"
#include "tests/support/raw_bytes.h"

namespace {

// Builds sample files byte by byte, loads them and compares the resulting record, its device
// buffer and the error code with what the bytes should give. Most tests run a table of cases
// through one loop, rewriting the same file for each case, with error 0 meaning that the file
// loads. The later tests go through the numbered effects and their cache, where playing, freeing
// and streaming meet. Sound is opened before each test, and samples loaded by file name are freed
// before the base fixture is torn down.
class Samples : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        openSound();
    }
    // Failed loads return null and are not recorded, so an index into loaded counts the successful
    // loads of a test, not its cases.
    SFXSample* load(const std::string& name, uint32_t flags = 0)
    {
        SFXSample* s = SFX_LoadSampleFile(name.c_str(), flags);
        if (s)
            loaded.push_back(s);
        return s;
    }
    void TearDown() override
    {
        for (SFXSample* s : loaded)
            SFX_FreeSampleRecord(s);
        SoundTest::TearDown();
    }
    // The bytes of the device buffer of a sample.
    static const std::vector<uint8_t>& bytesOf(const SFXSample* s)
    {
        // Looks at the first voice's buffer and needs a sample with a buffer set; a sample without
        // data has a null data pointer.
        return *recorded_buffer(s->data->buffers[0])->data;
    }
    std::vector<SFXSample*> loaded;
};

// A WAV header as the reader wants it, with fields to break.
RawBytes wav_header(uint32_t dataSize, uint16_t bits = 8, uint16_t channels = 1, uint16_t format = 1,
    uint32_t rate = 11025, const char* dataTag = "data")
{
    RawBytes b;
    // The RIFF size leaves out its own tag and size field: the header of 44 bytes less 8 is 36,
    // plus the data.
    b.text("RIFF").le32(36 + dataSize).text("WAVEfmt ").le32(16).le16(format).le16(channels).le32(rate);
    // Whole-number division lets odd widths through: 12 bits give a block size of 12 / 8 = 1 byte.
    b.le32(rate * bits / 8).le16(bits / 8).le16(bits).text(dataTag).le32(dataSize);
    return b;
}

// The header is 20 + 2 + 2 + 2 = 26 bytes long, so the default first block lies right behind it.
// Another value sends the reader elsewhere in the file.
RawBytes voc_header(uint16_t firstBlock = 26)
{
    RawBytes b;
    b.text(std::string("Creative Voice File\x1a", 20)).le16(firstBlock).le16(0x10a).le16(0x1129);
    return b;
}

} // namespace

TEST_F(Samples, AWavLoadsIntoABufferSet)
{
    folder.write("a.wav", wav_header(6, 8).fill(6, 200).str());
    SFXSample* s = load("a.wav");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rate, 11025u);
    EXPECT_EQ(s->volume, 255);
    EXPECT_EQ(s->pan, 0);
    EXPECT_EQ(s->bytesPerSample, 1);
    EXPECT_EQ(s->flags, uint32_t(SMPF_WAVE));
    EXPECT_EQ(s->length, 6);
    EXPECT_EQ(s->totalLength, 6u);
    EXPECT_EQ(bytesOf(s), std::vector<uint8_t>(6, 200));
    // The data counts once towards the total, although the set has kBufferSetVoices voices.
    EXPECT_EQ(gSoundBufferBytes, 6u);
    const RecordedBuffer* b = recorded_buffer(s->data->buffers[0]);
    EXPECT_EQ(b->desc.flags, 0xeau);
    EXPECT_EQ(b->desc.bits, 8);
    // A fresh set has each voice free: -1 is no channel.
    for (int k = 0; k < kBufferSetVoices; ++k) {
        EXPECT_EQ(s->data->channel[k], -1);
        EXPECT_EQ(s->data->state[k], 0);
    }
}

TEST_F(Samples, WavHeadersAreCheckedField_by_field)
{
    // Each case departs from a good header in one respect, so the expected error belongs to that
    // field. Contents that contradict the format give SMPE_FORMAT, while missing bytes give
    // SMPE_READ, except for the oversized RIFF size, which counts as a format error.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t error; // 0 loads
    } cases[] = {
        {"16 bits", wav_header(4, 16).fill(4, 1).str(), 0},
        {"12 bits read as 8", wav_header(4, 12).fill(4, 1).str(), 0},
        {"stereo", wav_header(4, 8, 2).fill(4, 1).str(), SMPE_FORMAT},
        {"compressed", wav_header(4, 8, 1, 2).fill(4, 1).str(), SMPE_FORMAT},
        {"a LIST chunk before data", wav_header(4, 8, 1, 1, 11025, "LIST").fill(4, 1).str(), SMPE_FORMAT},
        {"no RIFF", "RIFX" + wav_header(4).fill(4, 1).str().substr(4), SMPE_FORMAT},
        {"43 header bytes", wav_header(0).str().substr(0, 43), SMPE_READ},
        {"data size past the end",
            [] {
                std::string b = wav_header(4).fill(4, 1).str();
                // Offset 40 is the low byte of the data size. It now promises 5 bytes where 4
                // follow, while the RIFF size still fits the file.
                b[40] = 5;
                return b;
            }(),
            SMPE_READ},
        {"RIFF size past the end",
            RawBytes().text("RIFF").le32(0xffffffff).str() + wav_header(0).str().substr(8), SMPE_FORMAT},
        {"no data", wav_header(0).str(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("b.wav", c.bytes);
        // Cleared for each case so that an error left by the case before cannot satisfy the check.
        gSampleError = 0;
        SFXSample* s = load("b.wav");
        EXPECT_EQ(s != nullptr, c.error == 0);
        if (c.error) {
            EXPECT_EQ(gSampleError, c.error);
        }
    }
    // Three cases load, in table order: 16 bits, 12 bits and no data, hence the indices 0 to 2.
    EXPECT_EQ(loaded[0]->bytesPerSample, 2);
    EXPECT_EQ(recorded_buffer(loaded[0]->data->buffers[0])->desc.bits, 16);
    EXPECT_EQ(loaded[1]->bytesPerSample, 1);
    EXPECT_EQ(loaded[2]->data, nullptr); // no data: a wave without buffer set
    EXPECT_EQ(loaded[2]->length, 0);
}

TEST_F(Samples, OtherWidthsLoseThePositionalFlag)
{
    folder.write("c.wav", wav_header(4, 12).fill(4, 1).str());
    SFXSample* s = load("c.wav", LOADF_3D);
    ASSERT_NE(s, nullptr);
    // Asking for LOADF_3D is not enough: at 12 bits the sample loads but the flag is dropped,
    // while the 16-bit file below keeps it in both the wave and the buffer state.
    EXPECT_EQ(s->wave->flags, 0);
    folder.write("d.wav", wav_header(4, 16).fill(4, 1).str());
    s = load("d.wav", LOADF_3D);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->wave->flags, WAVF_3D | WAVF_16BIT);
    EXPECT_EQ(s->data->state[0], SFXB_3D | SFXB_16BIT);
    EXPECT_EQ(recorded_buffer(s->data->buffers[0])->desc.flags, 0x92u);
}

TEST_F(Samples, TheNameChoosesTheReaderAndTheSearchOrderIsWavIffVoc)
{
    folder.write("x.wav", wav_header(2).fill(2, 1).str());
    folder.write("x.iff", samples::Write8svx(std::string(3, '\x10'), 8000));
    folder.write("x.voc", samples::WriteVoc(std::string(5, '\x80'), 156));
    folder.write("y.iff", samples::Write8svx(std::string(3, '\x10'), 8000));
    folder.write("y.voc", samples::WriteVoc(std::string(5, '\x80'), 156));
    folder.write("z.voc", samples::WriteVoc(std::string(5, '\x80'), 156));
    folder.write("upper.WAV", wav_header(2).fill(2, 1).str());
    folder.write("plain.raw", wav_header(2).fill(2, 1).str());
    // The lengths tell which reader ran: 2 for WAV, 4 for IFF, whose 3 bytes are padded to an even
    // count, and 5 for VOC. A name without extension goes through the search; one with an
    // extension picks its reader directly, and the upper-case .WAV is not accepted as one.
    struct Case {
        const char* name;
        int32_t length; // -1 does not load
        uint32_t rate;
    } cases[] = {{"x", 2, 11025}, {"y", 4, 8000}, {"z", 5, 10000}, {"x.voc", 5, 10000}, {"x.iff", 4, 8000},
        {"upper.WAV", -1, 0}, {"plain.raw", -1, 0}, {"missing", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SFXSample* s = load(c.name);
        ASSERT_EQ(s != nullptr, c.length >= 0);
        if (s) {
            EXPECT_EQ(s->length, c.length);
            EXPECT_EQ(s->rate, c.rate);
        }
    }
    // Loaded again because the loop ended on the missing name and left that error behind.
    EXPECT_EQ(load("upper.WAV"), nullptr);
    EXPECT_EQ(gSampleError, SMPE_FORMAT);
    EXPECT_EQ(load("missing"), nullptr);
    EXPECT_EQ(gSampleError, SMPE_NOT_FOUND);
}

TEST_F(Samples, CreativeVoiceFiles)
{
    // A block is a type byte, a 24-bit length with the low byte first, and its contents. In a
    // sound block the length includes the rate and packing bytes, so length 7 leaves 5 bytes of
    // sound and length 2 leaves none but still loads. The rate is 1000000 / (256 - tc): tc 156
    // gives 10000, and tc 0 gives 3906 after rounding down. For tc 255 the 1000000 wraps to
    // 1000000 - 15 * 65536 = 16960.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t error;
        uint32_t rate;
        int32_t length;
    } cases[] = {
        {"tc 156", voc_header().u8(1).u8(7).u8(0).u8(0).u8(156).u8(0).fill(5, 9).str(), 0, 10000, 5},
        {"tc 0", voc_header().u8(1).u8(3).u8(0).u8(0).u8(0).u8(0).fill(1, 9).str(), 0, 3906, 1},
        // 1000000 Hz kept in 16 bits, as the wave holds its rate.
        {"tc 255", voc_header().u8(1).u8(3).u8(0).u8(0).u8(255).u8(0).fill(1, 9).str(), 0, 16960, 1},
        {"blocks before the sound",
            voc_header()
                .u8(5)
                .u8(2)
                .u8(0)
                .u8(0)
                .text("ab")
                .u8(8)
                .u8(4)
                .u8(0)
                .u8(0)
                .le16(0)
                .u8(0)
                .u8(0)
                .u8(1)
                .u8(4)
                .u8(0)
                .u8(0)
                .u8(131)
                .u8(0)
                .fill(2, 7)
                .str(),
            0, 8000, 2},
        {"a type-8 block longer than 4",
            voc_header()
                .u8(8)
                .u8(6)
                .u8(0)
                .u8(0)
                .le16(0)
                .u8(0)
                .u8(0)
                .text("zz")
                .u8(1)
                .u8(3)
                .u8(0)
                .u8(0)
                .u8(6)
                .u8(0)
                .u8(1)
                .str(),
            0, 4000, 1},
        {"stereo extension", voc_header().u8(8).u8(4).u8(0).u8(0).le16(0).u8(0).u8(1).str(), SMPE_FORMAT, 0,
            0},
        {"a type-8 block shorter than 4", voc_header().u8(8).u8(2).u8(0).u8(0).le16(0).str(), SMPE_FORMAT, 0,
            0},
        {"packed", voc_header().u8(1).u8(3).u8(0).u8(0).u8(156).u8(1).u8(0).str(), SMPE_FORMAT, 0, 0},
        {"length 1", voc_header().u8(1).u8(1).u8(0).u8(0).u8(156).str(), SMPE_FORMAT, 0, 0},
        {"length 2", voc_header().u8(1).u8(2).u8(0).u8(0).u8(156).u8(0).str(), 0, 10000, 0},
        {"data past the end", voc_header().u8(1).u8(9).u8(0).u8(0).u8(156).u8(0).fill(5, 1).str(), SMPE_READ,
            0, 0},
        {"the end before a sound", voc_header().u8(5).u8(2).u8(0).u8(0).text("ab").str(), SMPE_READ, 0, 0},
        {"a skip past the end", voc_header().u8(5).u8(0xff).u8(0xff).u8(0xff).str(), SMPE_READ, 0, 0},
        {"a first block past the end", voc_header(0xffff).str(), SMPE_READ, 0, 0},
        {"wrong signature", "Creative Voice Filf" + voc_header().str().substr(19), SMPE_FORMAT, 0, 0},
        {"short", voc_header().str().substr(0, 21), SMPE_READ, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("v.voc", c.bytes);
        SFXSample* s = load("v.voc");
        ASSERT_EQ(s != nullptr, c.error == 0) << gSampleError;
        if (!s) {
            EXPECT_EQ(gSampleError, c.error);
            continue;
        }
        EXPECT_EQ(s->rate, c.rate);
        EXPECT_EQ(s->length, c.length);
        // Holds for each voice file that loads, even the one with no sound bytes.
        EXPECT_EQ(s->wave->defaultPan, 64);
    }
}

TEST_F(Samples, Iff8svxFiles)
{
    // The form size covers the 8SVX tag and the chunks, high byte first. A non-zero extra makes
    // the form claim bytes that the file does not have.
    auto form = [](const std::string& chunks, uint32_t extra = 0) {
        return RawBytes()
                   .text("FORM")
                   .be32(static_cast<uint32_t>(4 + chunks.size() + extra))
                   .text("8SVX")
                   .str()
            + chunks;
    };
    // The contents stay at 20 bytes whatever size says, so passing 21 spoils just the size field,
    // which the reader refuses.
    auto vhdr = [](uint16_t rate, uint8_t compression = 0, uint32_t size = 20) {
        RawBytes b;
        b.text("VHDR").be32(size).be32(0).be32(0).be32(0).be16(rate).u8(1).u8(compression).be32(0x10000);
        return b.str();
    };
    auto chan = [](uint32_t v) { return RawBytes().text("CHAN").be32(4).be32(v).str(); };
    // Writes no pad byte; a case with an odd length adds it by hand or leaves it out on purpose.
    auto body = [](const std::string& data) {
        return RawBytes().text("BODY").be32(static_cast<uint32_t>(data.size())).str() + data;
    };
    // Without a VHDR the rate falls back to 8363, and a rate of 0 is raised to 1024. An odd BODY
    // is read with its pad byte, so 3 bytes give length 4, and a missing pad byte is a read error.
    // CHAN 2 and 8 load as one channel; 6 has two bits set and is refused.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t error;
        uint32_t rate;
        int32_t length;
    } cases[] = {
        {"plain", form(vhdr(16000) + chan(2) + body("\x01\x02")), 0, 16000, 2},
        {"no VHDR", form(body("\x01\x02")), 0, 8363, 2},
        {"odd BODY with its pad byte", form(body("\x01\x02\x03") + std::string(1, '\0')), 0, 8363, 4},
        {"other chunks skipped",
            form(RawBytes().text("NAME").be32(3).text("abc").u8(0).str() + body("\x05")
                + std::string(1, '\0')),
            0, 8363, 2},
        {"odd BODY without its pad byte", form(body("\x05")), SMPE_READ, 0, 0},
        {"rate 0", form(vhdr(0) + body("\x01\x02")), 0, 1024, 2},
        {"VHDR of 21", form(vhdr(16000, 0, 21) + body("\x01")), SMPE_FORMAT, 0, 0},
        {"compressed", form(vhdr(16000, 1) + body("\x01")), SMPE_FORMAT, 0, 0},
        {"CHAN of two channels", form(chan(6) + body("\x01")), SMPE_FORMAT, 0, 0},
        {"CHAN of none", form(chan(0x10) + body("\x01")), SMPE_FORMAT, 0, 0},
        {"CHAN 8", form(chan(8) + body("\x01\x02")), 0, 8363, 2},
        {"no BODY", form(vhdr(16000)), SMPE_FORMAT, 0, 0},
        {"BODY past the end", form(RawBytes().text("BODY").be32(10).text("ab").str()), SMPE_READ, 0, 0},
        {"a form longer than the file", form(vhdr(16000), 100), SMPE_READ, 0, 0},
        {"a chunk skip past the end", form(RawBytes().text("ANNO").be32(0xffffffff).str()), SMPE_READ, 0, 0},
        {"not 8SVX", RawBytes().text("FORM").be32(4).text("AIFF").str(), SMPE_FORMAT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("s.iff", c.bytes);
        SFXSample* s = load("s.iff");
        ASSERT_EQ(s != nullptr, c.error == 0) << gSampleError;
        if (!s) {
            EXPECT_EQ(gSampleError, c.error);
            continue;
        }
        EXPECT_EQ(s->rate, c.rate);
        EXPECT_EQ(s->length, c.length);
    }
    // Signed data becomes unsigned in the buffer.
    folder.write("t.iff", form(body(std::string("\x00\x7f\x80\xff", 4))));
    SFXSample* s = load("t.iff");
    ASSERT_NE(s, nullptr);
    // Each byte moves up by 128, wrapping at 256: 0x00 becomes 0x80, 0x7f becomes 0xff, 0x80
    // becomes 0x00 and 0xff becomes 0x7f.
    EXPECT_EQ(bytesOf(s), (std::vector<uint8_t> {0x80, 0xff, 0x00, 0x7f}));
}

TEST_F(Samples, ADeviceWithoutBuffersFreesIdleSamplesAndTriesOnce)
{
    writeEffect(1, 100);
    writeEffect(2, 100);
    writeEffect(3, 100);
    SFX_LoadSample(0, 0, 1, 0);
    SFX_LoadSample(0, 0, 2, 0);
    // Sample 2 has to be playing before the shortage, as that is what sets it apart from the idle
    // sample 1.
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, 2, 0, 0, 0, 10, 0), 0);
    // One refused buffer: freeing the idle sample is followed by a second attempt, which succeeds,
    // so sample 3 ends up cached.
    recording_sound().failCreates = 1;
    SFX_LoadSample(0, 0, 3, 0);
    EXPECT_EQ(SFX_FindCachedSample(1), nullptr); // idle: freed
    EXPECT_NE(SFX_FindCachedSample(2), nullptr); // playing: kept
    EXPECT_NE(SFX_FindCachedSample(3), nullptr);
    // Now the second attempt is refused as well; the load gives up and leaves no cache entry for
    // sample 1.
    recording_sound().failCreates = 2;
    SFX_LoadSample(0, 0, 1, 0);
    EXPECT_EQ(SFX_FindCachedSample(1), nullptr);
    EXPECT_EQ(gSampleError, SMPE_BUFFER);
}

TEST_F(Samples, EffectsOffLoadNothing)
{
    folder.write("a.wav", wav_header(2).fill(2, 1).str());
    // The device is reopened with other flags: first without AUDF_EFFECTS, then with it but
    // switched off by AUDF_EFFECTS_OFF. The file exists both times, so the null comes from the
    // flags.
    closeSound();
    openSound(AUDF_MUSIC);
    EXPECT_EQ(load("a.wav"), nullptr);
    closeSound();
    openSound(AUDF_EFFECTS | AUDF_EFFECTS_OFF);
    EXPECT_EQ(load("a.wav"), nullptr);
}

TEST_F(Samples, ASampleFromACatalogueMemberIsReadInsideTheMember)
{
    // The plain file stands for the member here; the member reads go through the same file layer.
    std::string file = wav_header(3).fill(3, 77).str() + "trailing bytes of another member";
    // The header's sizes end the sample after 3 bytes; what follows in the file must neither fail
    // the load nor reach the buffer.
    folder.write("m.wav", file);
    SFXSample* s = load("m.wav");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bytesOf(s), std::vector<uint8_t>(3, 77));
}

TEST_F(Samples, WavDataOfMoreThanOneBlockStreams)
{
    // The limit is inclusive: exactly 524288 bytes still load whole, and one byte more makes a
    // stream whose second block holds that single byte.
    struct Case {
        uint32_t bytes;
        bool streamed;
        std::vector<int32_t> blocks;
    } cases[] = {{524287, false, {524287}}, {524288, false, {524288}}, {524289, true, {524288, 1}},
        {1048577, true, {524288, 524288, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string data(c.bytes, '\0');
        // Each byte carries its block number counted from 1, so the first and last byte of the
        // buffer show which block was read.
        for (uint32_t i = 0; i < c.bytes; ++i)
            data[i] = static_cast<char>(i / kStreamBlockBytes + 1);
        folder.write("long.wav", wav_header(c.bytes).str() + data);
        SFXSample* s = load("long.wav");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((s->flags & SMPF_STREAMED) != 0, c.streamed);
        EXPECT_EQ(s->totalLength, c.bytes);
        for (size_t k = 0; k < c.blocks.size(); ++k) {
            SCOPED_TRACE(k);
            if (k > 0) {
                // A return of 1 means that the next block has replaced the one in the buffer. The
                // name works without its extension here and with it below.
                ASSERT_EQ(SFX_ContinueStream(s, "long"), 1);
            }
            // The length follows the current block, while totalLength stays at the size of the
            // whole file.
            EXPECT_EQ(s->length, c.blocks[k]);
            const std::vector<uint8_t>& bytes = bytesOf(s);
            // The buffer keeps the size of the first block, even when a shorter one is loaded into
            // it.
            ASSERT_EQ(bytes.size(), std::min(c.bytes, kStreamBlockBytes));
            EXPECT_EQ(bytes[0], k + 1);
            EXPECT_EQ(bytes[c.blocks[k] - 1], k + 1);
            // Behind a shorter last block: silence, not the bytes of the block before.
            if (c.blocks[k] < int32_t(bytes.size())) {
                EXPECT_EQ(bytes[c.blocks[k]], 0);
            }
        }
        // Nothing is left to read, and a sample that was not streamed gives the same 0.
        EXPECT_EQ(SFX_ContinueStream(s, "long.wav"), 0);
    }
}

TEST_F(Samples, AStreamedSamplePlaysBlockAfterBlockOnItsChannel)
{
    // One full block and then 22050 bytes, which is one second of 8-bit sound at 22050 Hz.
    const uint32_t bytes = kStreamBlockBytes + 22050;
    writeWav("S/005.wav", bytes, 8);
    setClock(100, 0);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 9, 5, 0, 0, 0, 10, 0), 0);
    // 524288 * 1000 / 22050 is 23777 ms, so the first block ends in second 100 + 23 = 123.
    const int32_t firstMs = int32_t(int64_t(kStreamBlockBytes) * 1000 / 22050);
    EXPECT_EQ(channel(0)->endSecond, 100 + firstMs / 1000);
    // Second 124 is past the end of the first block, so the update has to fetch the next one
    // instead of finishing the channel.
    setClock(100 + firstMs / 1000 + 1, 0);
    SFX_UpdateChannels();
    // The second block: one second more, same channel and requester.
    EXPECT_EQ(channel(0)->priority, 10);
    EXPECT_EQ(channel(0)->requesterHandle, 9);
    EXPECT_EQ(SFX_FindCachedSample(5)->sample->length, 22050);
    EXPECT_TRUE(recorded_buffer(bufferOf(0))->playing);
    // The requester hears nothing between blocks; its answer waits for the end of the whole
    // stream.
    EXPECT_TRUE(answers().empty());
    // Second 126 lies beyond the one-second block started at 124.
    setClock(static_cast<int16_t>(100 + firstMs / 1000 + 3), 0);
    SFX_UpdateChannels();
    // The stream ended: the channel finishes and the sample is freed.
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], std::make_pair(9, 1));
    EXPECT_EQ(SFX_FindCachedSample(5), nullptr);
}
